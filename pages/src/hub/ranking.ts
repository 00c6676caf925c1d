// The ranking tab: the community ranking and the hall of fame, both public.
import { api, type HallOfFameEntry, type RankingEntry } from '../shared';
import { appendBoldThenText, byId, onClick, textElement } from './dom';
import { reportLoadFailure, reportLoadSuccess, type LoadName } from './loadReports';

async function fillList<T>(
  name: LoadName,
  listId: string,
  load: () => Promise<{ entries: T[] }>,
  emptyText: string,
  addEntry: (li: HTMLLIElement, entry: T) => void,
): Promise<void> {
  let entries: T[];
  try {
    const reply = await load();
    entries = Array.isArray(reply.entries) ? reply.entries : [];
  } catch (err) {
    reportLoadFailure(name, err);
    return;
  }
  reportLoadSuccess(name);
  const list = byId(listId);
  if (!list) return;
  list.replaceChildren();
  if (entries.length === 0) list.append(textElement('li', emptyText, 'muted'));
  for (const entry of entries) {
    const li = document.createElement('li');
    addEntry(li, entry);
    list.append(li);
  }
}

export function loadRanking(): Promise<void> {
  const empty = 'Noch keine Einträge im Cache.';
  return fillList<RankingEntry>('ranking', 'rankingList', api.getRanking, empty, (li, e) => {
    li.textContent = `${e.display_name} · ${e.color_variant} — Lv.${e.level} (${e.xp} XP)`;
  });
}

export function loadHallOfFame(): Promise<void> {
  const empty = 'Hall of Fame ist noch leer.';
  return fillList<HallOfFameEntry>('hallOfFame', 'hofList', api.getHallOfFame, empty, (li, e) => {
    const rest = ` (${e.pack_id} · ${e.color_variant}) — Lv.${e.final_level} (${e.final_xp} XP)`;
    appendBoldThenText(li, e.pet_name || 'Namenloses Pet', rest);
  });
}

export function bindRankingButtons(): void {
  onClick('btnRefreshRanking', loadRanking);
  onClick('btnRefreshHof', loadHallOfFame);
}
