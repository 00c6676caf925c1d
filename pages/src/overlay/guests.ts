// Friends' pets visiting the overlay: claiming incoming visits on a poll, the
// guest docks with their bubbles and particles, the arrival walk, the visit
// timeline, strolls, dismissing and leaving, and the friends' snapshots.
// Everything runs on the page's one script thread.
//   setInterval(() => void pollIncomingVisits(), config.visitPollMs);
import '../../styles/guests.css';
import {
  api,
  AvatarRenderer,
  CARE_ACTIONS,
  keepBubbleInView,
  loadAuth,
  loadConfig,
  playSound,
  randomParticleLeft,
  resumeAudio,
  saveFriendsCache,
  setBubbleText,
  spawnParticles,
  type AppConfig,
  type AvatarState,
  type FriendSnapshot,
  type GuestTrigger,
  type IncomingVisit,
  type PetTrigger,
} from '../shared';
import { dom, petRenderer } from './dom';
import { diagLog, showBubble, spawnParticle } from './feedback';
import { guestState, type ActiveGuest } from './guestState';
import { HitPush } from './hitRects';
import { repaintHitRects, repaintObsState, repaintPet } from './repaint';
import {
  awaySecondsLeft,
  copyLevelProgress,
  overlay,
  recordOwnTrigger,
  travelState,
} from './state';
import { pickVisitText, type VisitTextCategory, type VisitTextValues } from './visitTextCatalog';

export const CLAIM_FOLLOW_UP_MS = 900;
const MIN_VISIT_MS = 15_000;
const MAX_VISIT_MS = 900_000;
/** A visit without a usable length lasts as long as the server's shortest preset. */
export const FALLBACK_VISIT_SECONDS = 60;
const ARRIVAL_PX_PER_S = 260;
const STROLL_PX_PER_S = 85;
const LEAVE_MS = 1500;

const activeGuests = guestState.active;
let guestCounter = 0;
let claimingVisit = false;
let claimRetryTimer: ReturnType<typeof setTimeout> | null = null;

// ---- small helpers -----------------------------------------------------------

function guestLimit(): number {
  const max = Number(overlay.currentRun?.privacy?.max_guests ?? 0);
  return Number.isFinite(max) ? Math.max(0, max) : 0;
}

function hostName(): string {
  return overlay.currentRun?.pet_name || 'du';
}

function guestName(g: FriendSnapshot): string {
  return g.pet_name || 'Gast';
}

function isEgg(g: ActiveGuest): boolean {
  return g.guest.status === 'egg';
}

function restState(g: ActiveGuest, config: AppConfig): AvatarState {
  if (isEgg(g)) return 'egg';
  return config.sleepMode ? 'sleep' : 'idle';
}

function renderGuest(g: ActiveGuest, state: AvatarState): void {
  void g.renderer.render(g.guest.pack_id, g.guest.color_variant, state);
}

function dockHovered(g: ActiveGuest): boolean {
  return g.dock.matches(':hover');
}

/** Visit length in ms: the reply's seconds clamped to 15 .. 900 s. */
export function visitLengthMs(durationSeconds: unknown): number {
  const seconds = Number(durationSeconds);
  const usable = typeof durationSeconds === 'number' && Number.isFinite(seconds) ? seconds : FALLBACK_VISIT_SECONDS;
  return Math.min(MAX_VISIT_MS, Math.max(MIN_VISIT_MS, usable * 1000));
}

export function guestAvatarPx(scale: number): number {
  return Math.round(144 * scale);
}

export function guestDockWidth(scale: number): number {
  return Math.max(120, guestAvatarPx(scale) + 12);
}

export function placeGuest(g: ActiveGuest, leftPx: number, scale: number): void {
  g.dock.style.width = `${guestDockWidth(scale)}px`;
  g.renderer.setSize(guestAvatarPx(scale));
  g.leftPx = leftPx;
  g.dock.style.left = `${Math.round(leftPx)}px`;
  keepBubbleInView(g.bubbleEl);
}

export function pickGuestTargetX(config: AppConfig): number {
  const width = guestDockWidth(config.scale);
  const rightLimit = Math.max(16, window.innerWidth - width - 16);
  const staying = activeGuests.filter((g) => !g.exiting);
  if (config.walkEnabled) {
    for (let i = 0; i < 6; i += 1) {
      const candidate = 16 + Math.random() * Math.max(0, rightLimit - 16);
      if (staying.every((g) => Math.abs(candidate - g.leftPx) >= 0.75 * width)) return candidate;
    }
  }
  const spacing = Math.min(width + 8, Math.max(85, Math.floor((rightLimit - 16) / 5)));
  return Math.min(rightLimit, Math.max(16, 16 + staying.length * spacing));
}

export function setGuestBubble(g: ActiveGuest, text: string, durationMs = 0): void {
  g.bubbleText = text;
  if (g.bubbleTimer !== null) clearTimeout(g.bubbleTimer);
  g.bubbleTimer = null;
  setBubbleText(g.bubbleEl, text);
  if (text !== '' && durationMs > 0) {
    g.bubbleTimer = setTimeout(() => {
      g.bubbleTimer = null;
      if (!g.exiting) setGuestBubble(g, '');
    }, durationMs);
  }
  void repaintObsState();
}

export function spawnGuestParticle(g: ActiveGuest, text: string, colour: string): void {
  if (loadConfig().hideGuests) return;
  spawnParticles(g.particleLayer, [{ text, colour, delayMs: 0 }], randomParticleLeft);
}

function triggerGuest(g: ActiveGuest, name: GuestTrigger): void {
  g.renderer.trigger(name);
  g.trigger = name;
  g.triggerSeq += 1;
}

function triggerOwn(name: PetTrigger): void {
  petRenderer.trigger(name);
  recordOwnTrigger(name);
}

// ---- walking -----------------------------------------------------------------

export function stopGuestWalk(g: ActiveGuest, rerender = true): void {
  if (g.walkAnimFrame !== null) cancelAnimationFrame(g.walkAnimFrame);
  g.walkAnimFrame = null;
  if (g.walkIdleTimer !== null) clearTimeout(g.walkIdleTimer);
  g.walkIdleTimer = null;
  if (!g.walking) return;
  g.walking = false;
  if (rerender && !g.exiting) {
    renderGuest(g, restState(g, loadConfig()));
    void repaintObsState();
  }
}

function strollTarget(from: number, rightLimit: number): number {
  let target = 12 + Math.random() * Math.max(0, rightLimit - 12);
  if (Math.abs(target - from) < 90 && rightLimit > 140) {
    target = from > rightLimit / 2 ? Math.max(12, from - 160) : Math.min(rightLimit, from + 160);
  }
  return target;
}

function startStroll(g: ActiveGuest): void {
  g.walkIdleTimer = null;
  if (g.exiting) return;
  const config = loadConfig();
  if (!config.walkEnabled || config.sleepMode || isEgg(g) || dockHovered(g)) {
    scheduleGuestWander(g);
    return;
  }
  const width = guestDockWidth(config.scale);
  const rightLimit = Math.max(12, window.innerWidth - width - 12);
  const from = Math.min(rightLimit, Math.max(12, g.leftPx));
  const target = strollTarget(from, rightLimit);
  g.facing = target < from ? 'left' : 'right';
  g.walking = true;
  g.renderer.setOrientation(g.facing, config.upsideDown === true);
  renderGuest(g, 'walk');
  void repaintObsState();
  const durationMs = Math.max(1000, (Math.abs(target - from) / STROLL_PX_PER_S) * 1000);
  const startedAt = performance.now();
  const step = (): void => {
    g.walkAnimFrame = null;
    if (g.exiting) return;
    const now = loadConfig();
    if (!now.walkEnabled || now.sleepMode || dockHovered(g)) {
      stopGuestWalk(g, true);
      scheduleGuestWander(g);
      return;
    }
    const k = Math.min(1, (performance.now() - startedAt) / durationMs);
    placeGuest(g, from + (target - from) * k, now.scale);
    void repaintHitRects(HitPush.Throttled);
    if (k < 1) {
      g.walkAnimFrame = requestAnimationFrame(step);
      return;
    }
    g.walking = false;
    renderGuest(g, now.sleepMode ? 'sleep' : 'idle');
    void repaintHitRects(HitPush.Forced);
    void repaintObsState();
    scheduleGuestWander(g);
  };
  g.walkAnimFrame = requestAnimationFrame(step);
}

export function scheduleGuestWander(g: ActiveGuest): void {
  if (g.exiting) return;
  if (g.walkIdleTimer !== null) clearTimeout(g.walkIdleTimer);
  g.walkIdleTimer = setTimeout(() => startStroll(g), 5500 + Math.random() * 8500);
}

function arrive(g: ActiveGuest, start: number, spot: number): void {
  const durationMs = Math.min(2600, Math.max(1200, Math.round((Math.abs(spot - start) / ARRIVAL_PX_PER_S) * 1000)));
  const startedAt = performance.now();
  const step = (): void => {
    if (g.exiting) return;
    const config = loadConfig();
    const k = Math.min(1, (performance.now() - startedAt) / durationMs);
    const eased = 1 - (1 - k) * (1 - k);
    placeGuest(g, start + (spot - start) * eased, config.scale);
    void repaintHitRects(HitPush.Throttled);
    if (k < 1) {
      requestAnimationFrame(step);
      return;
    }
    g.walking = false;
    renderGuest(g, restState(g, config));
    g.renderer.setSuitcase(false);
    void repaintHitRects(HitPush.Forced);
    void repaintObsState();
    if (config.walkEnabled && !config.sleepMode) scheduleGuestWander(g);
  };
  requestAnimationFrame(step);
}

// ---- leaving -----------------------------------------------------------------

export function removeGuest(uid: string): void {
  const index = activeGuests.findIndex((g) => g.uid === uid);
  if (index < 0) return;
  const [g] = activeGuests.splice(index, 1);
  for (const timer of g.timers) clearTimeout(timer);
  g.timers = [];
  stopGuestWalk(g, false);
  if (g.bubbleTimer !== null) clearTimeout(g.bubbleTimer);
  g.bubbleTimer = null;
  g.renderer.destroy();
  g.dock.remove();
  namesByUid.delete(uid);
  void repaintHitRects(HitPush.Forced);
  void repaintObsState();
}

export function guestLeave(g: ActiveGuest, reason: 'dismiss' | 'timeout'): void {
  if (g.exiting) return;
  g.exiting = true;
  for (const timer of g.timers) clearTimeout(timer);
  g.timers = [];
  stopGuestWalk(g, false);
  namesByUid.set(g.uid, { host: hostName(), guest: guestName(g.guest) });
  const config = loadConfig();
  const width = guestDockWidth(config.scale);
  const toLeft = g.leftPx <= window.innerWidth / 2;
  const end = toLeft ? -(width + 40) : window.innerWidth + 40;
  g.facing = toLeft ? 'left' : 'right';
  g.renderer.setSuitcase(true);
  g.renderer.setOrientation(g.facing, config.upsideDown === true);
  renderGuest(g, isEgg(g) ? 'egg' : 'walk');
  setGuestBubble(g, reason === 'dismiss' ? `Bis bald, ${hostName()}!` : speak(g, 'departures'));
  const from = g.leftPx;
  const startedAt = performance.now();
  const step = (): void => {
    const k = Math.min(1, (performance.now() - startedAt) / LEAVE_MS);
    placeGuest(g, from + (end - from) * k, loadConfig().scale);
    void repaintHitRects(HitPush.Throttled);
    if (k < 1) requestAnimationFrame(step);
    else removeGuest(g.uid);
  };
  requestAnimationFrame(step);
}

// ---- the visit timeline ------------------------------------------------------

interface VisitNames {
  host: string;
  guest: string;
}

const namesByUid = new Map<string, VisitNames>();

function speak(g: ActiveGuest, category: VisitTextCategory, extra: VisitTextValues = {}): string {
  const names = namesByUid.get(g.uid) ?? { host: hostName(), guest: guestName(g.guest) };
  return pickVisitText(category, { ...names, ...extra });
}

function at(g: ActiveGuest, ms: number, step: () => void): void {
  g.timers.push(
    setTimeout(() => {
      if (!g.exiting) step();
    }, ms),
  );
}

function subsStep(g: ActiveGuest, visit: IncomingVisit): void {
  const subs = Number(visit.subs_exchanged) || 0;
  if (subs > 0) {
    const sub = CARE_ACTIONS.sub;
    triggerOwn(sub.trigger);
    triggerGuest(g, sub.trigger);
    playSound(sub.sound);
    const label = subs === 1 ? 'ABO!' : `${subs}× ABO!`;
    spawnParticle(`${sub.symbol} +${subs * sub.xp} XP ${label}`, sub.colour);
    spawnGuestParticle(g, `${sub.symbol} ${label}`, sub.colour);
    setGuestBubble(g, speak(g, 'guest_subs', { subs }), 6500);
    showBubble(speak(g, 'host_subs', { subs }), 3200);
  } else {
    playSound('pat');
    spawnGuestParticle(g, '✨ Reisebonus', '#a78bfa');
    showBubble(speak(g, 'host_no_subs_bye'), 2800);
    setGuestBubble(g, speak(g, 'guest_no_subs_bye'), 5500);
  }
  const milestones = Array.isArray(visit.new_milestones) ? visit.new_milestones : [];
  if (milestones.length > 0) showBubble(`Meilenstein: ${milestones.join(', ')}!`, 3500);
  void repaintObsState();
}

function likesStep(g: ActiveGuest, visit: IncomingVisit): void {
  const likes = Number(visit.likes_exchanged) || 0;
  const like = CARE_ACTIONS.like;
  triggerOwn(like.trigger);
  triggerGuest(g, like.trigger);
  playSound(like.sound);
  spawnParticle(`${like.symbol} +${likes * like.xp} XP`, like.colour);
  spawnGuestParticle(g, `♥ +${likes} Likes`, '#22d3ee');
  setGuestBubble(g, speak(g, 'guest_likes', { likes }));
  if (overlay.currentRun) {
    copyLevelProgress(visit);
    void repaintPet();
  }
}

function armTimeline(g: ActiveGuest, visit: IncomingVisit, lengthMs: number): void {
  at(g, Math.round(Math.min(0.22 * lengthMs, 5000)), () => {
    triggerOwn('pat');
    showBubble(speak(g, 'host_greetings'), 3000);
    const message = typeof visit.message === 'string' ? visit.message.trim() : '';
    setGuestBubble(g, message !== '' ? speak(g, 'guest_custom_message', { message }) : speak(g, 'guest_smalltalk'));
  });
  at(g, Math.round(Math.min(0.48 * lengthMs, 11000)), () => likesStep(g, visit));
  at(g, Math.round(Math.min(0.74 * lengthMs, 17000)), () => subsStep(g, visit));
  if (lengthMs > 45000) {
    for (let t = 55000; t < lengthMs - 10000; t += 60000 + Math.round(Math.random() * 30000)) {
      at(g, t, () => setGuestBubble(g, speak(g, 'guest_smalltalk'), 6500));
    }
  }
  at(g, Math.max(2200, lengthMs - 2200), () => {
    g.renderer.setSuitcase(true);
    setGuestBubble(g, speak(g, 'departures'));
  });
  at(g, lengthMs, () => guestLeave(g, 'timeout'));
}

// ---- spawning ----------------------------------------------------------------

function buildDock(g: FriendSnapshot): { dock: HTMLElement; bubble: HTMLElement; particles: HTMLElement; box: HTMLElement; dismiss: HTMLButtonElement } {
  const dock = document.createElement('div');
  dock.className = 'guest-dock';
  dock.dataset.hit = 'true';
  const bubble = document.createElement('div');
  bubble.className = 'guest-bubble hidden';
  const tag = document.createElement('div');
  tag.className = 'guest-tag';
  const label = document.createElement('span');
  label.textContent = g.pet_name ? `${g.pet_name} · Lv.${g.level}` : `Gast Lv.${g.level}`;
  const dismiss = document.createElement('button');
  dismiss.type = 'button';
  dismiss.className = 'guest-dismiss';
  dismiss.title = 'Diesen Gast nach Hause schicken';
  dismiss.textContent = '×';
  tag.append(label, dismiss);
  const box = document.createElement('div');
  box.className = 'avatar-box';
  const particles = document.createElement('div');
  particles.className = 'particle-layer';
  box.appendChild(particles);
  dock.append(bubble, tag, box);
  return { dock, bubble, particles, box, dismiss };
}

function wireGuest(g: ActiveGuest, box: HTMLElement, dismiss: HTMLButtonElement): void {
  box.addEventListener('click', () => {
    if (g.exiting) return;
    resumeAudio();
    triggerGuest(g, 'pat');
    playSound('pat');
    spawnGuestParticle(g, '♥', '#22d3ee');
    setGuestBubble(g, speak(g, 'guest_pat_reactions'), 5500);
  });
  dismiss.addEventListener('click', (ev) => {
    ev.stopPropagation();
    guestLeave(g, 'dismiss');
  });
  g.dock.addEventListener('mouseenter', () => void repaintHitRects(HitPush.Forced));
  g.dock.addEventListener('mouseleave', () => {
    void repaintHitRects(HitPush.Forced);
    const config = loadConfig();
    if (!g.exiting && config.walkEnabled && !config.sleepMode && g.walkIdleTimer === null && !g.walking) {
      scheduleGuestWander(g);
    }
  });
}

export function spawnGuest(visit: IncomingVisit): void {
  const config = loadConfig();
  const snapshot = visit.guest;
  const avatarPx = guestAvatarPx(config.scale);
  const names = { host: hostName(), guest: guestName(snapshot) };
  const spot = pickGuestTargetX(config);
  const start = -(guestDockWidth(config.scale) + 30);

  const parts = buildDock(snapshot);
  dom.guestsLayer.appendChild(parts.dock);
  const renderer = new AvatarRenderer(parts.box);
  renderer.setSize(avatarPx);
  renderer.setSuitcase(true);
  renderer.setItems(Array.isArray(snapshot.equipped_items) ? snapshot.equipped_items : []);
  renderer.setOrientation('right', config.upsideDown === true);
  void renderer.render(snapshot.pack_id, snapshot.color_variant, snapshot.status === 'egg' ? 'egg' : 'walk');

  guestCounter += 1;
  const g: ActiveGuest = {
    uid: `${snapshot.run_id}-${guestCounter}`,
    guest: snapshot,
    dock: parts.dock,
    bubbleEl: parts.bubble,
    particleLayer: parts.particles,
    renderer,
    timers: [],
    leftPx: start,
    facing: 'right',
    walking: true,
    walkIdleTimer: null,
    walkAnimFrame: null,
    exiting: false,
    bubbleTimer: null,
    bubbleText: '',
    trigger: null,
    triggerSeq: 0,
  };
  namesByUid.set(g.uid, names);
  placeGuest(g, start, config.scale);
  activeGuests.push(g);
  wireGuest(g, parts.box, parts.dismiss);

  if (!overlay.wandering && travelState() === null) {
    const box = dom.petDock.getBoundingClientRect();
    overlay.petFacing = spot < box.left + box.width / 2 ? 'left' : 'right';
    petRenderer.setOrientation(overlay.petFacing, config.upsideDown === true);
  }
  arrive(g, start, spot);

  const lengthMs = visitLengthMs(visit.duration_seconds);
  triggerGuest(g, 'pat');
  playSound('pat');
  setGuestBubble(g, speak(g, 'arrivals'));
  void repaintHitRects(HitPush.Forced);
  armTimeline(g, visit, lengthMs);
  diagLog(
    `visit started: guest=${names.guest} dur=${visit.duration_seconds}s active=${activeGuests.length} likes=${visit.likes_exchanged} subs=${visit.subs_exchanged} hostXP=${visit.xp_gained}`,
  );
}

// ---- relayout ----------------------------------------------------------------

/** Places the guest docks for a configuration (called by applyConfig). */
export function relayoutGuests(config: AppConfig): void {
  const width = guestDockWidth(config.scale);
  const rightLimit = Math.max(12, window.innerWidth - width - 12);
  for (const g of activeGuests) {
    if (g.exiting) continue;
    placeGuest(g, Math.min(rightLimit, Math.max(12, g.leftPx)), config.scale);
    g.renderer.setOrientation(g.facing, config.upsideDown === true);
    if (!config.walkEnabled || config.sleepMode) stopGuestWalk(g, true);
    else if (g.walkIdleTimer === null && g.walkAnimFrame === null && !g.walking) scheduleGuestWander(g);
    if (!g.walking && !isEgg(g)) renderGuest(g, config.sleepMode ? 'sleep' : 'idle');
  }
}

// ---- the two loops -----------------------------------------------------------

/** Reloads the friends' snapshots and the permanent guests. */
export async function refreshGuests(): Promise<void> {
  const run = overlay.currentRun;
  if (!loadAuth()?.runToken || !run) return;
  let reply;
  try {
    reply = await api.getFriendSnapshots();
  } catch {
    return;
  }
  guestState.candidates = Array.isArray(reply.guests) ? reply.guests : [];
  saveFriendsCache(guestState.candidates, run.run_id);
  diagLog(`refreshGuests: candidates=${guestState.candidates.length} max=${run.privacy?.max_guests}`);
  if (guestLimit() === 0 && activeGuests.length > 0) {
    for (const g of [...activeGuests]) guestLeave(g, 'dismiss');
  }
  await repaintObsState();
}

/** Claims an incoming visit and lets the guest arrive. */
export async function pollIncomingVisits(): Promise<void> {
  if (claimRetryTimer !== null) clearTimeout(claimRetryTimer);
  claimRetryTimer = null;
  const run = overlay.currentRun;
  if (claimingVisit || travelState() !== null || awaySecondsLeft() > 0 || loadConfig().sleepMode) return;
  if (!run || run.status === 'killed') return;
  const limit = guestLimit();
  if (limit === 0 || activeGuests.length >= limit || !loadAuth()?.runToken) return;
  claimingVisit = true;
  let followUp = false;
  try {
    const reply = await api.claimIncomingVisit();
    if (reply.visit) {
      spawnGuest(reply.visit);
      followUp = activeGuests.length < limit;
    }
  } catch {
    // the next regular poll tries again
  } finally {
    claimingVisit = false;
  }
  if (followUp) claimRetryTimer = setTimeout(() => void pollIncomingVisits(), CLAIM_FOLLOW_UP_MS);
}
