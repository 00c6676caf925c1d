// The own pet's trips to friends: walking off when the hub sent it, staying
// out of sight while the run's `away_until` lies ahead, and walking back in to
// its configured place. After a reload the trip comes back from the run.
//   if (travelState() === 'away') ...
import { loadConfig, playSound, type AppConfig } from '../shared';
import { dom, petRenderer } from './dom';
import { showBubble, spawnParticle } from './feedback';
import { HitPush } from './hitRects';
import { dockLeftPx, dockWidthPx, setPetDockLeft } from './placement';
import { repaintHitRects, repaintPet } from './repaint';
import { awaySecondsLeft, awayUntilMs, overlay } from './state';
import { pickVisitText } from './visitTextCatalog';
import { scheduleWander, SavePosition, stopWandering } from './wander';

const WALK_PX_PER_S = 260;
const MIN_WALK_MS = 1400;
const MAX_WALK_MS = 4200;
const MIN_TRIP_MS = 8000;
const MIN_RETURN_DELAY_MS = 600;
const MAX_RETURN_DELAY_MS = 2_000_000_000;
const TRAVEL_BUBBLE_MS = 3600;
const UNKNOWN_FRIEND = 'Ausflug';

let travelAnimFrame: number | null = null;
let returnTimer: ReturnType<typeof setTimeout> | null = null;

function cancelTravelTimers(): void {
  if (travelAnimFrame !== null) cancelAnimationFrame(travelAnimFrame);
  travelAnimFrame = null;
  if (returnTimer !== null) clearTimeout(returnTimer);
  returnTimer = null;
}

function walkMs(distancePx: number): number {
  return Math.min(MAX_WALK_MS, Math.max(MIN_WALK_MS, Math.round((distancePx / WALK_PX_PER_S) * 1000)));
}

function showDock(config: AppConfig): void {
  dom.petDock.classList.remove('travel-away');
  dom.petDock.style.opacity = String(config.ghostMode ? config.ghostOpacity : config.opacity);
}

/** Moves the pet dock linearly from `from` to `to`, then calls `done`. */
function walkDock(from: number, to: number, done: () => void): void {
  const durationMs = walkMs(Math.abs(to - from));
  const startedAt = performance.now();
  const step = (): void => {
    const k = Math.min(1, (performance.now() - startedAt) / durationMs);
    setPetDockLeft(from + (to - from) * k);
    void repaintHitRects(HitPush.Throttled);
    if (k < 1) {
      travelAnimFrame = requestAnimationFrame(step);
      return;
    }
    travelAnimFrame = null;
    done();
  };
  travelAnimFrame = requestAnimationFrame(step);
}

/** A readable date as epoch ms, else null. */
function dateMs(text: unknown): number | null {
  if (typeof text !== 'string' || text === '') return null;
  const ms = Date.parse(text);
  return Number.isFinite(ms) ? ms : null;
}

/**
 * The moment the pet is back: the given return time, else now plus the trip
 * length (at least 8 s). A length that is no number counts as none, so the
 * minimum applies instead of a timer that fires at once.
 */
export function returnTimeMs(awayUntil: unknown, tripSeconds: unknown, nowMs: number): number {
  const given = dateMs(awayUntil);
  if (given !== null) return given;
  const seconds = Number(tripSeconds);
  const tripMs = Number.isFinite(seconds) ? seconds * 1000 : 0;
  return nowMs + Math.max(MIN_TRIP_MS, tripMs);
}

export function departOnVisit(friendName: string, tripSeconds: unknown, awayUntil?: unknown): void {
  cancelTravelTimers();
  stopWandering(SavePosition.No);
  const config = loadConfig();
  const width = dockWidthPx(config.scale);
  const start = dockLeftPx(overlay.livePosXPercent, config.scale);
  const toRight = overlay.livePosXPercent >= 45;
  const end = toRight ? window.innerWidth + 40 : -(width + 40);
  const returnAt = returnTimeMs(awayUntil, tripSeconds, Date.now());
  if (overlay.currentRun) overlay.currentRun.away_until = new Date(returnAt).toISOString();

  overlay.trip = 'departing';
  showDock(config);
  overlay.petFacing = toRight ? 'right' : 'left';
  petRenderer.setSuitcase(true);
  petRenderer.setOrientation(overlay.petFacing, config.upsideDown === true);
  playSound('pat');
  spawnParticle('🧳', '#fbbf24');
  showBubble(pickVisitText('outbound_departures', { guest: friendName }), TRAVEL_BUBBLE_MS);
  void repaintPet();

  walkDock(start, end, () => {
    overlay.trip = 'away';
    dom.petDock.classList.add('travel-away');
    void repaintPet();
    void repaintHitRects(HitPush.Forced);
    scheduleReturn(returnAt, friendName, end);
  });
}

export function scheduleReturn(returnAtMs: number, friendName: string, walkInStart?: number): void {
  if (returnTimer !== null) clearTimeout(returnTimer);
  const delay = Math.min(MAX_RETURN_DELAY_MS, Math.max(MIN_RETURN_DELAY_MS, returnAtMs - Date.now()));
  returnTimer = setTimeout(() => {
    returnTimer = null;
    if (awaySecondsLeft() > 1) scheduleReturn(awayUntilMs(), friendName, walkInStart);
    else returnHome(friendName, walkInStart);
  }, delay);
}

export function returnHome(friendName: string, walkInStart?: number): void {
  cancelTravelTimers();
  const config = loadConfig();
  const percent = Math.min(100, Math.max(0, config.posXPercent));
  const home = dockLeftPx(percent, config.scale);
  overlay.livePosXPercent = percent;
  const fromRight = walkInStart !== undefined ? walkInStart > home : percent >= 45;
  const start = walkInStart ?? (fromRight ? window.innerWidth + 40 : -(dockWidthPx(config.scale) + 40));

  overlay.trip = 'returning';
  showDock(config);
  setPetDockLeft(start);
  overlay.petFacing = fromRight ? 'left' : 'right';
  petRenderer.setSuitcase(true);
  petRenderer.setOrientation(overlay.petFacing, config.upsideDown === true);
  void repaintPet();

  walkDock(start, home, () => {
    overlay.trip = null;
    if (overlay.currentRun) overlay.currentRun.away_until = null;
    petRenderer.setSuitcase(false);
    // Only the own renderer plays it: the browser source does not replay a homecoming.
    petRenderer.trigger('pat');
    playSound('pat');
    spawnParticle('✨', '#22d3ee');
    showBubble(pickVisitText('outbound_returns', { guest: friendName }), TRAVEL_BUBBLE_MS);
    void repaintPet();
    scheduleWander();
  });
}

/** Starts or ends the away state according to the current run's `away_until`. */
export function syncTravel(): void {
  if (awayUntilMs() > Date.now()) {
    if (overlay.trip !== null) return;
    stopWandering(SavePosition.No);
    overlay.trip = 'away';
    dom.petDock.classList.add('travel-away');
    scheduleReturn(awayUntilMs(), UNKNOWN_FRIEND);
    void repaintHitRects(HitPush.Forced);
    return;
  }
  if (overlay.trip === 'away' && returnTimer === null) returnHome(UNKNOWN_FRIEND);
}

/** The `friend-visit-sent` event: takes over away and cooldown times and sends the pet off. */
export function onFriendVisitSent(payload: unknown): void {
  const result = (typeof payload === 'object' && payload !== null ? payload : {}) as Record<string, unknown>;
  const name = typeof result.target_name === 'string' && result.target_name !== '' ? result.target_name : 'Freund';
  const run = overlay.currentRun;
  if (run) {
    run.away_until = typeof result.away_until === 'string' ? result.away_until : null;
    run.visit_cooldown_until = typeof result.visit_cooldown_until === 'string' ? result.visit_cooldown_until : null;
  }
  departOnVisit(name, result.duration_seconds, result.away_until);
}
