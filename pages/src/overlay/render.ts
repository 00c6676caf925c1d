// renderPet: draws the own pet and its badge, keeps the LastRunCache, and
// pushes the browser-source document and the hit rectangles.
//   await renderPet(LayoutPush.IfChanged);
import { loadConfig, saveLastRun, type Run } from '../shared';
import { dom, petRenderer } from './dom';
import { petDisplayState } from './displayState';
import { HitPush, pushHitRects } from './hitRects';
import { pushObsState } from './obsState';
import { applyConfig, LayoutPush } from './placement';
import { overlay } from './state';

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
