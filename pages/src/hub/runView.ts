// Showing a run: subtitle, details, progress, milestones and the fields of
// other tabs that follow the run.
import type { Run } from '../shared';
import { appendBoldThenText, byId, setText, textElement } from './dom';
import { formatDuration, secondsUntil } from './format';
import { adoptRunItems } from './itemStudio';
import { updateVisitControls } from './social/visits';

function subtitle(run: Run, fromCache: boolean): string {
  const name = run.pet_name ? `„${run.pet_name}“ · ` : '';
  const cache = fromCache ? ' · Offline-Cache' : '';
  return `Run ${String(run.run_id).slice(0, 8)}… · ${name}${run.pack_id} (${run.color_variant})${cache}`;
}

export function progressPercent(run: Run): number {
  if (!(run.xp_for_next > 0)) return 0;
  return Math.min(100, Math.round((run.xp_in_level / run.xp_for_next) * 100));
}

function statusText(run: Run, fromCache: boolean): string {
  const away = secondsUntil(run.away_until);
  let text = away > 0 ? `${run.status} (auf Reisen: ${formatDuration(away)})` : String(run.status);
  if (fromCache) text += ' (Offline-Cache)';
  return text;
}

function renderDetails(run: Run, fromCache: boolean, percent: number): void {
  const list = byId('statusDetails');
  if (!list) return;
  const rows: [string, string][] = [
    ['Name', run.pet_name || 'Noch namenlos'],
    ['Status', statusText(run, fromCache)],
    ['Level', `${run.level} (${run.xp} XP gesamt)`],
    ['Fortschritt', `${run.xp_in_level} / ${run.xp_for_next} XP (${percent} %)`],
    ['Lumos / Likes / Subs', `${run.pats_given} / ${run.likes_given} / ${run.subs_given}`],
  ];
  list.replaceChildren();
  for (const [label, value] of rows) {
    const row = document.createElement('div');
    appendBoldThenText(row, label, `: ${value}`);
    list.append(row);
  }
}

function renderMilestones(run: Run): void {
  const list = byId('milestoneList');
  if (!list) return;
  list.replaceChildren();
  const milestones = Array.isArray(run.milestones) ? run.milestones : [];
  if (milestones.length === 0) list.append(textElement('li', 'Noch keine Meilensteine'));
  for (const text of milestones) list.append(textElement('li', String(text)));
}

/** What the hub last wrote into each field from a run, and the run it came from. */
const written = new Map<string, string>();
let writtenForRun: string | null = null;

/**
 * Fills a field from the run, unless the user changed it since the hub last
 * filled it: a newer load of the same run keeps an edit not saved yet.
 */
function fillField(id: string, value: unknown): void {
  const field = byId<HTMLInputElement | HTMLSelectElement>(id);
  if (!field || value === undefined || value === null) return;
  const before = written.get(id);
  if (before !== undefined && field.value !== before) return;
  field.value = String(value);
  written.set(id, field.value);
}

/** The user's edits of these fields were saved: the next run shown fills them again. */
export function fieldEditsSaved(...ids: string[]): void {
  for (const id of ids) {
    const field = byId<HTMLInputElement | HTMLSelectElement>(id);
    if (field) written.set(id, field.value);
  }
}

function renderOtherTabs(run: Run): void {
  const privacy = run.privacy;
  if (!privacy) return;
  setText('pubCodeVal', String(privacy.pub_code ?? ''));
  setText('friendCodeVal', String(privacy.friend_code ?? ''));
  fillField('privacyRanking', privacy.ranking_visibility);
  fillField('privacyMailbox', privacy.mailbox_mode);
  fillField('privacyMaxGuests', privacy.max_guests);
}

export function renderRunStatus(run: Run, fromCache = false): void {
  setText('hubSubtitle', subtitle(run, fromCache));
  // Another run (a recovery, a new egg) takes every field, edited or not.
  if (String(run.run_id) !== writtenForRun) written.clear();
  writtenForRun = String(run.run_id);
  fillField('petNameInput', run.pet_name ?? '');
  const percent = progressPercent(run);
  renderDetails(run, fromCache, percent);
  const fill = byId('hubXpFill');
  if (fill) fill.style.width = `${percent}%`;
  renderMilestones(run);
  renderOtherTabs(run);
  updateVisitControls();
  adoptRunItems(run);
}
