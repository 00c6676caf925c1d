// renderPet: applies the configuration to the page (the pet dock, the guests
// and the layout push that tells the native side where the overlay window
// belongs), draws the own pet and its badge, keeps the LastRunCache, and
// pushes the browser-source document and the hit rectangles.
//   await renderPet(LayoutPush.IfChanged);
import { invoke, loadConfig, saveLastRun, type AppConfig, type Run } from '../shared';
import { dom, petRenderer } from './dom';
import { petDisplayState } from './displayState';
import { relayoutGuests } from './guests';
import { HitPush, pushHitRects } from './hitRects';
import { pushObsState } from './obsState';
import { layoutKey, layoutTarget, LayoutPush, pixelRatio, placePetDock } from './placement';
import { overlay, travelState } from './state';

/** Whole seconds (rounded up) until the egg hatches; 0 when passed or unparsable. */
export function hatchSecondsLeft(run: Run): number {
  const at = Date.parse(run.hatch_at);
  if (!Number.isFinite(at)) return 0;
  const left = at - Date.now();
  return left > 0 ? Math.ceil(left / 1000) : 0;
}

function renderBadge(run: Run | null): void {
  const prefix = run?.pet_name ? `${run.pet_name} · ` : '';
  if (!run || run.status === 'egg') {
    dom.levelBadge.textContent = `${prefix}Ei`;
    if (!run) {
      dom.xpMini.textContent = 'Lokal';
    } else {
      const seconds = hatchSecondsLeft(run);
      dom.xpMini.textContent = seconds > 0 ? `${seconds}s` : 'Schlüpft!';
    }
    return;
  }
  dom.levelBadge.textContent = `${prefix}Lv.${run.level}`;
  const percent = run.xp_for_next > 0 ? Math.min(99, Math.floor((run.xp_in_level / run.xp_for_next) * 100)) : 0;
  dom.xpMini.textContent = `${percent}%`;
}

/** Sends the layout when its key differs from the last one the native side accepted. */
function pushLayout(config: AppConfig): void {
  const key = layoutKey(config);
  if (key === overlay.lastLayoutKey) return;
  const sent = invoke('set_overlay_layout', {
    dockEdge: config.dockEdge,
    offsetY: config.offsetY,
    dpr: pixelRatio(),
    targetMonitor: layoutTarget(config),
  });
  // The memo moves only once the call succeeded, so a refused layout is sent
  // again on the next push. A refusal stays unhandled and reaches the
  // unhandled-rejection log line.
  void sent.then(() => {
    overlay.lastLayoutKey = key;
  });
}

/** Applies the configuration to the page; with `LayoutPush.IfChanged` also sends the layout. */
export function applyConfig(config: AppConfig, push: LayoutPush = LayoutPush.None): void {
  dom.overlayRoot.classList.toggle('dock-top', config.dockEdge === 'top');
  const opacity = String(config.ghostMode ? config.ghostOpacity : config.opacity);
  const trip = travelState();
  if (trip !== 'away') dom.petDock.style.opacity = opacity;
  dom.guestsLayer.style.opacity = opacity;
  dom.guestsLayer.classList.toggle('guests-hidden', config.hideGuests === true);
  const percent = overlay.wandering || overlay.dragActive ? overlay.livePosXPercent : config.posXPercent;
  overlay.livePosXPercent = percent;
  if (trip === null) placePetDock(percent, config.scale);
  petRenderer.setOrientation(overlay.petFacing, config.upsideDown === true);
  relayoutGuests(config);
  if (push === LayoutPush.IfChanged) pushLayout(config);
}

function runKey(run: Run): string {
  return [
    run.run_id,
    run.status,
    run.xp,
    run.level,
    run.pet_name ?? '',
    JSON.stringify(run.equipped_items ?? []),
    run.pack_id,
    run.color_variant,
    run.away_until ?? '',
    run.visit_cooldown_until ?? '',
  ].join('|');
}

export async function renderPet(push: LayoutPush = LayoutPush.None): Promise<void> {
  const config = loadConfig();
  applyConfig(config, push);
  const run = overlay.currentRun;
  const pack = run?.pack_id || config.defaultPackId;
  const variant = run?.color_variant || 'alpha-violet';
  petRenderer.setItems(run?.equipped_items ?? []);
  await petRenderer.render(pack, variant, petDisplayState());
  renderBadge(run);
  if (run) {
    const key = runKey(run);
    if (key !== overlay.lastRunKey) {
      overlay.lastRunKey = key;
      saveLastRun(run);
    }
  }
  await pushObsState();
  await pushHitRects(HitPush.Throttled);
}
