// Friends: loading their snapshots (with the cached fall-back), the list with
// its visit and remove buttons, the target select, adding and removing.
import { api, loadAuth, loadFriendsCache, saveFriendsCache, type FriendSnapshot } from '../../shared';
import { appendBoldThenText, byId, takeCodeInput, textElement } from '../dom';
import { reportLoadFailure, reportLoadSuccess } from '../loadReports';
import { announceRunChange, cancelReloadRetry, scheduleReloadRetry } from '../reload';
import { bindSendButton, onSend } from '../sending';
import { hubState } from '../state';
import { errorMessage, isSignInRefused, toast } from '../toast';
import { sendVisit, updateVisitControls, VISIT_SEND_KEY } from './visits';

const NAMELESS = 'Namenloses Pet';
const DEFAULT_GUEST_LIMIT = 5;
const SNAPSHOT_RELOAD_MS = 5500;

function friendName(friend: FriendSnapshot): string {
  return friend.pet_name || NAMELESS;
}

function cacheRunId(): string | null {
  return hubState.currentRun?.run_id || loadAuth()?.runId || null;
}

/** Loads the friends and shows them; returns how many are shown, never fails. */
export async function loadFriends(): Promise<number> {
  if (!byId('friendList')) return 0;
  try {
    const reply = await api.getFriendSnapshots();
    const guests = Array.isArray(reply.guests) ? reply.guests : [];
    cancelReloadRetry();
    hubState.friendsLoadedAt = Date.now();
    saveFriendsCache(guests, cacheRunId());
    reportLoadSuccess('friends');
    return renderFriendList(guests);
  } catch (err) {
    if (!isSignInRefused(err)) {
      scheduleReloadRetry();
      const cached = loadFriendsCache(cacheRunId());
      if (cached.length > 0) return renderFriendList(cached, true);
    }
    reportLoadFailure('friends', err);
    return 0;
  }
}

export function fillTargetSelect(list: FriendSnapshot[]): void {
  const select = byId<HTMLSelectElement>('friendTargetSelect');
  if (!select) return;
  const remembered = select.value;
  select.replaceChildren();
  const addOption = (value: string, text: string): void => {
    const option = document.createElement('option');
    option.value = value;
    option.textContent = text;
    select.append(option);
  };
  if (list.length === 0) {
    addOption('', 'Keine Freunde');
    return;
  }
  if (list.length > 1) addOption('all', `Alle Freunde (${list.length})`);
  for (const friend of list) addOption(String(friend.run_id), `${friendName(friend)} (Lv.${friend.level})`);
  const values = Array.from(select.options).map((o) => o.value);
  select.value = values.includes(remembered) ? remembered : values[0];
}

/** The marker of an entry whose visits the own guest limit holds back; empty when none. */
function pauseMarker(index: number): string {
  const limit = hubState.currentRun?.privacy?.max_guests ?? DEFAULT_GUEST_LIMIT;
  if (limit === 0) return ' [Besuche pausiert: max=0]';
  return index >= limit ? ` [Besuche pausiert: max=${limit}]` : '';
}

function friendEntry(friend: FriendSnapshot, index: number, fromCache: boolean): HTMLLIElement {
  const li = document.createElement('li');
  li.style.cssText = 'display:flex;flex-wrap:wrap;align-items:center;justify-content:space-between;gap:0.5rem';
  const info = document.createElement('span');
  const details = ` (${friend.pack_id} · ${friend.color_variant}) — Lv.${friend.level} · ${friend.status}`;
  appendBoldThenText(info, friendName(friend), details + pauseMarker(index) + (fromCache ? ' [Offline-Cache]' : ''));
  const buttons = document.createElement('span');
  buttons.style.cssText = 'display:inline-flex;gap:0.35rem';
  const visit = textElement('button', 'Pet hinschicken', 'btn-sm btn-visit-friend');
  visit.type = 'button';
  bindSendButton(visit, VISIT_SEND_KEY, () => sendVisit(String(friend.run_id)));
  const remove = textElement('button', 'Entfernen', 'btn-sm');
  remove.type = 'button';
  remove.style.background = '#334155';
  bindSendButton(remove, `removeFriend:${String(friend.run_id)}`, () => removeFriendEntry(friend));
  buttons.append(visit, remove);
  li.append(info, buttons);
  return li;
}

export function renderFriendList(list: FriendSnapshot[], fromCache = false): number {
  hubState.friends = list;
  fillTargetSelect(list);
  const ul = byId('friendList');
  if (!ul) return list.length;
  ul.replaceChildren();
  if (list.length === 0) {
    ul.append(
      textElement('li', 'Noch keine aktiven Desktop-Freunde (Snapshot aktualisiert sich alle paar Sekunden).', 'muted'),
    );
    updateVisitControls();
    return 0;
  }
  list.forEach((friend, index) => ul.append(friendEntry(friend, index, fromCache)));
  updateVisitControls();
  return list.length;
}

export async function addFriend(): Promise<void> {
  const code = takeCodeInput('friendCodeInput');
  if (!code) return;
  if (code.startsWith('PUB-')) {
    toast('Das ist ein öffentlicher PUB-Code – für Desktop-Freunde wird ein FRD-…-Code benötigt.');
    return;
  }
  try {
    await api.connectFriend(code);
    const input = byId<HTMLInputElement>('friendCodeInput');
    if (input) input.value = '';
    await announceRunChange();
    const count = hubState.friends.length;
    if (count > 0) {
      toast(`Freund verbunden! (${count} Desktop-Gast/Gäste aktiv)`);
    } else {
      toast('Freund verbunden! Snapshot lädt in wenigen Sekunden…');
      setTimeout(() => void announceRunChange().catch(() => undefined), SNAPSHOT_RELOAD_MS);
    }
  } catch (err) {
    toast(errorMessage(err));
  }
}

export async function removeFriendEntry(friend: FriendSnapshot): Promise<void> {
  try {
    await api.removeFriend(String(friend.run_id));
    await announceRunChange();
    toast(`„${friendName(friend)}“ aus der Freundesliste entfernt.`);
  } catch (err) {
    toast(errorMessage(err));
  }
}

export function bindFriendButtons(): void {
  onSend('btnAddFriend', 'addFriend', addFriend);
}
