// Sending the own pet on a visit, and the once-a-second refresh of
// everything that depends on the pet being away or on the visit cooldown.
import { api, emit, saveLastRun, type FriendVisitResult } from '../../shared';
import { byId, onChange, setText } from '../dom';
import { endSentence, formatClock, formatDuration, secondsUntil } from '../format';
import { reload } from '../reload';
import { onSend } from '../sending';
import { hubState } from '../state';
import { bodyNumber, errorMessage, errorStatus, toast } from '../toast';

export interface DurationPreset {
  label: string;
  boostText: string;
}

export const DURATION_PRESETS: Record<string, DurationPreset> = {
  quick: { label: 'Kurz', boostText: 'Basis-Boost' },
  coffee: { label: 'Auf einen Kaffee', boostText: 'Mittlerer Zeit-Boost' },
  cozy: { label: 'Gemütlich', boostText: 'Hoher Zeit-Boost' },
  long: { label: 'Lang', boostText: 'Starker Zeit-Boost' },
  marathon: { label: 'Extra lang', boostText: 'Maximaler Zeit-Boost' },
};

const DEFAULT_COOLDOWN_BASE_SECONDS = 300;
const VISIT_BUTTON_TEXT = 'Pet auf Besuch schicken';
/** The one key of every button that sends the pet on a visit. */
export const VISIT_SEND_KEY = 'visit';

export function selectedDurationPreset(): string {
  const value = byId<HTMLSelectElement>('friendDurationSelect')?.value ?? '';
  return Object.prototype.hasOwnProperty.call(DURATION_PRESETS, value) ? value : 'quick';
}

function targetValue(): string {
  return byId<HTMLSelectElement>('friendTargetSelect')?.value ?? '';
}

/** The cooldown a visit to `count` friends starts at least, in seconds. */
export function cooldownEstimateSeconds(count: number): number {
  const run = hubState.currentRun;
  const base = run?.visit_cooldown_base_seconds ?? DEFAULT_COOLDOWN_BASE_SECONDS;
  const perFriend = run?.visit_cooldown_per_friend_seconds ?? Math.max(1, Math.floor(base / 2));
  return base + count * perFriend;
}

function previewText(): string {
  const friends = hubState.friends;
  const target = targetValue();
  let count = 1;
  let label: string;
  if (target === 'all') {
    count = friends.length;
    label = `Alle ${count} Freunde`;
  } else {
    const friend = friends.find((f) => f.run_id === target) ?? friends[0];
    label = friend?.pet_name || 'Namenloses Pet';
  }
  const preset = DURATION_PRESETS[selectedDurationPreset()];
  return (
    `Ziel: ${label} · Dauer: ${preset.label} (${preset.boostText} für Sender & Gastgeber · keine lokalen XP) · ` +
    `Basis-Cooldown: mind. ${formatDuration(cooldownEstimateSeconds(count))} (bzw. bis Rückkehr)`
  );
}

export function updateVisitControls(): void {
  const run = hubState.currentRun;
  const away = secondsUntil(run?.away_until);
  const cooldown = secondsUntil(run?.visit_cooldown_until);
  const wait = Math.max(away, cooldown);

  const banner = byId('hubAwayBanner');
  if (banner) {
    if (away > 0) {
      banner.textContent = `🧳 Dein Pet ist noch auf Besuchsreise (${formatClock(away)}) – unterwegs werden keine lokalen XP gesammelt.`;
    }
    banner.classList.toggle('hidden', !(away > 0));
  }
  for (const id of ['hubPatBtn', 'hubLikeBtn', 'hubSubBtn']) {
    const button = byId<HTMLButtonElement>(id);
    if (button) button.disabled = away > 0;
  }

  const hasFriends = hubState.friends.length > 0;
  for (const id of ['friendTargetSelect', 'friendDurationSelect']) {
    const select = byId<HTMLSelectElement>(id);
    if (select) select.disabled = !hasFriends;
  }
  const trigger = byId<HTMLButtonElement>('btnTriggerVisit');
  if (trigger) {
    trigger.disabled = !hasFriends || wait > 0;
    trigger.textContent = wait > 0 ? `Warten (${formatClock(wait)})` : VISIT_BUTTON_TEXT;
  }
  for (const button of document.querySelectorAll<HTMLButtonElement>('.btn-visit-friend')) {
    button.disabled = wait > 0;
  }

  if (!hasFriends) {
    setText('visitPreviewInfo', 'Verbinde zuerst mindestens einen Freund über seinen FRD-…-Code.');
    return;
  }
  const preview = previewText();
  if (away > 0) {
    setText('visitPreviewInfo', `🧳 Unterwegs: noch ${formatClock(away)} · Cooldown: noch ${formatClock(wait)} | ${preview}`);
  } else if (wait > 0) {
    setText('visitPreviewInfo', `⏳ Besuchs-Cooldown aktiv: noch ${formatClock(wait)} | ${preview}`);
  } else {
    setText('visitPreviewInfo', preview);
  }
}

/** The status line after the pet set off. */
export function visitSentText(reply: FriendVisitResult): string {
  const target = reply.target_name || 'deinem Freund';
  const message = reply.message ? ` · Nachricht: „${reply.message}“` : '';
  // The duration ends in an abbreviation's point, which also ends the sentence.
  const cooldown = reply.cooldown_seconds ? ` Cooldown: ${endSentence(formatDuration(reply.cooldown_seconds))}` : '';
  const subs = reply.travel_bonus_subs > 0 ? ` + ${reply.travel_bonus_subs} Abo` : '';
  return (
    `Pet bricht zu „${target}“ auf (${formatDuration(reply.duration_seconds)})!${message}${cooldown}` +
    ` Reisebonus (+${reply.travel_bonus_likes} Likes${subs} = +${reply.travel_bonus_xp} XP) wartet im Briefkasten.`
  );
}

/** Sends the pet to a friend's run id or to "all"; never fails. */
export async function sendVisit(target: string): Promise<void> {
  const messageInput = byId<HTMLInputElement>('friendVisitMsgInput');
  const message = (messageInput?.value ?? '').trim();
  try {
    const reply = await api.sendFriendVisit(target, message || undefined, selectedDurationPreset());
    if (messageInput) messageInput.value = '';
    const run = hubState.currentRun;
    if (run) {
      run.away_until = reply.away_until || null;
      run.visit_cooldown_until = reply.visit_cooldown_until || null;
      saveLastRun(run);
    }
    updateVisitControls();
    await emit('friend-visit-sent', reply);
    await reload('mailbox');
    toast(visitSentText(reply));
  } catch (err) {
    const retryAfter = bodyNumber(err, 'retry_after_seconds');
    if (errorStatus(err) === 429 && retryAfter !== 0) {
      toast(`Besuchs-Cooldown aktiv: noch ${formatDuration(retryAfter)} warten.`);
      await reload('run');
      return;
    }
    toast(errorMessage(err));
  }
}

export async function triggerVisit(): Promise<void> {
  const target = targetValue();
  if (!target) {
    toast('Bitte zuerst einen Freund verbinden.');
    return;
  }
  await sendVisit(target);
}

export function bindVisitControls(): void {
  onSend('btnTriggerVisit', VISIT_SEND_KEY, triggerVisit);
  onChange('friendTargetSelect', updateVisitControls);
  onChange('friendDurationSelect', updateVisitControls);
}
