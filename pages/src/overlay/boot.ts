// The overlay's start-up: listeners, the first drawing, the run, the native
// events and the periodic loops, in this order.
//   void bootOverlay();
import { invoke, listen, loadAuth, loadConfig, loadLastRun, syncLocalStore } from '../shared';
import { actionTooltip, performAction } from './actions';
import { onConfigUpdated } from './configUpdate';
import { dom, petRenderer } from './dom';
import { diagLog } from './feedback';
import { pollIncomingVisits, refreshGuests } from './guests';
import { hatchTick, runHeartbeat } from './heartbeat';
import { HitPush, pushHitRects } from './hitRects';
import { ensureRun } from './lifecycle';
import { onMailboxCollected, pollMailbox } from './mailbox';
import { LayoutPush } from './placement';
import { applyConfig, renderPet } from './render';
import { setPetPainter } from './repaint';
import { overlay } from './state';
import { onFriendVisitSent, syncTravel } from './travel';
import { setupDragging } from './dragging';
import { overlayUpdateCheck } from './updateCheck';
import { watchForWholeFrames } from './wholeFrame';
import { refreshVisitTexts } from './visitTexts';
import { scheduleWander } from './wander';

const FIRST_REAPPLY_MS = 400;
const HIT_RECT_INTERVAL_MS = 500;
const MAILBOX_POLL_MS = 12000;
const HATCH_TICK_MS = 1000;
const VISIT_TEXTS_MS = 900_000;
const FIRST_UPDATE_CHECK_MS = 8000;
const UPDATE_CHECK_MS = 360 * 60_000;

function viewport(): string {
  return `inner=${window.innerWidth}x${window.innerHeight}`;
}

function onResize(): void {
  diagLog(`resize event ${viewport()} dpr=${window.devicePixelRatio}`);
  applyConfig(loadConfig(), LayoutPush.IfChanged);
  void pushHitRects(HitPush.Forced);
}

function watchSizes(): void {
  const force = (): void => void pushHitRects(HitPush.Forced);
  if (typeof ResizeObserver !== 'undefined') {
    const observer = new ResizeObserver(force);
    for (const el of [dom.petDock, dom.avatarContainer, dom.hoverControls]) observer.observe(el);
  }
  dom.hoverControls.addEventListener('transitionend', force);
}

async function firstDrawing(): Promise<void> {
  const config = loadConfig();
  const run = overlay.currentRun;
  if (run) {
    syncTravel();
    await renderPet(LayoutPush.IfChanged);
    diagLog(
      `rendered cached=${run.status} lv=${run.level} xp=${run.xp} petDock.left=${dom.petDock.style.left} ${viewport()}`,
    );
    return;
  }
  applyConfig(config, LayoutPush.IfChanged);
  await petRenderer.render(config.defaultPackId, 'alpha-violet', 'egg');
  diagLog(`rendered egg, petDock.left=${dom.petDock.style.left} ${viewport()}`);
  await pushHitRects(HitPush.Forced);
}

function installClicks(): void {
  dom.btnPat.title = actionTooltip('pat');
  dom.btnLike.title = actionTooltip('like');
  dom.btnSub.title = actionTooltip('sub');
  dom.avatarContainer.addEventListener('click', () => {
    diagLog('avatarContainer click');
    if (overlay.suppressNextClick) {
      overlay.suppressNextClick = false;
      return;
    }
    void performAction('pat');
  });
  dom.btnPat.addEventListener('click', () => void performAction('pat'));
  dom.btnLike.addEventListener('click', () => void performAction('like'));
  dom.btnSub.addEventListener('click', () => void performAction('sub'));
  // Not caught: a refusal reaches the unhandled-rejection log line.
  dom.btnHub.addEventListener('click', () => void invoke('open_hub_window'));
}

export async function bootOverlay(): Promise<void> {
  setPetPainter(renderPet);
  diagLog(`boot start ${viewport()} dpr=${window.devicePixelRatio}`);
  window.addEventListener('resize', onResize);
  watchSizes();
  watchForWholeFrames(dom.overlayRoot, dom.wholeFrameCover);
  await syncLocalStore();
  const config = loadConfig();
  const auth = loadAuth();
  if (auth?.runToken) overlay.currentRun = loadLastRun(auth.runId);
  overlay.livePosXPercent = config.posXPercent;
  overlay.lastLayoutKey = '';
  await firstDrawing();

  setTimeout(() => {
    applyConfig(loadConfig());
    void pushHitRects(HitPush.Forced);
  }, FIRST_REAPPLY_MS);
  setInterval(() => void pushHitRects(HitPush.Throttled), HIT_RECT_INTERVAL_MS);
  setupDragging();
  dom.petDock.addEventListener('mouseenter', () => {
    diagLog('petDock mouseenter');
    void pushHitRects(HitPush.Forced);
  });
  dom.petDock.addEventListener('mouseleave', () => {
    diagLog('petDock mouseleave');
    void pushHitRects(HitPush.Forced);
  });
  void ensureRun();
  installClicks();

  await listen('config-updated', (payload) => void onConfigUpdated(payload));
  await listen('run-changed', () => {
    void syncLocalStore().then(() => ensureRun());
  });
  await listen('friend-visit-sent', (payload) => onFriendVisitSent(payload));
  await listen('mailbox-collected', (payload) => onMailboxCollected(payload));

  setInterval(() => void runHeartbeat(), config.heartbeatIntervalMs);
  setInterval(() => void refreshGuests(), config.friendsRefreshMs);
  setInterval(() => void pollIncomingVisits(), config.visitPollMs);
  setInterval(() => void pollMailbox(), MAILBOX_POLL_MS);
  setInterval(hatchTick, HATCH_TICK_MS);

  scheduleWander();
  void refreshVisitTexts();
  void refreshGuests();
  void pollMailbox();
  setInterval(() => void refreshVisitTexts(), VISIT_TEXTS_MS);
  // Both counted from here: the first check after 8 s, then every 360 minutes.
  setTimeout(() => void overlayUpdateCheck(), FIRST_UPDATE_CHECK_MS);
  setInterval(() => void overlayUpdateCheck(), UPDATE_CHECK_MS);
}
