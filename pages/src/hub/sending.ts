// Buttons that send something (to the game server or the native side): one
// request per press. While a button's request is under way, further presses
// of it do nothing (a double click, key repeat, an impatient click while the
// reply is late), and so does the second click of a double click after a
// quick reply. Buttons that send the same thing share one key, so a button
// drawn anew during the request (a friend list entry) is held back too. The
// held buttons carry aria-busy for their look.
//   onSend('btnSendLike', 'like', sendLike);
//   bindSendButton(button, 'visit', () => sendVisit(runId));
import { byId } from './dom';

const underWay = new Set<string>();

function markBusy(key: string, busy: boolean): void {
  for (const button of document.querySelectorAll<HTMLElement>('[data-send-key]')) {
    if (button.dataset.sendKey !== key) continue;
    if (busy) button.setAttribute('aria-busy', 'true');
    else button.removeAttribute('aria-busy');
  }
}

/** Runs `send` unless a request of this key is under way; the key is held until it has finished. */
export async function sendOnce(key: string, send: () => unknown): Promise<void> {
  if (underWay.has(key)) return;
  underWay.add(key);
  markBusy(key, true);
  try {
    await send();
  } finally {
    underWay.delete(key);
    markBusy(key, false);
  }
}

/** Wires a button that sends: a click sends once, the further clicks of a multiple click never. */
export function bindSendButton(button: HTMLElement, key: string, send: () => unknown): void {
  button.dataset.sendKey = key;
  if (underWay.has(key)) button.setAttribute('aria-busy', 'true');
  button.addEventListener('click', (event) => {
    // `detail` counts the clicks of one multiple click: 2 is the second click
    // of a double click. Clicks from the keyboard count 0.
    if (event.detail > 1) return;
    void sendOnce(key, send);
  });
}

/** `bindSendButton` for the element with this id, when it exists. */
export function onSend(id: string, key: string, send: () => unknown): void {
  const button = byId(id);
  if (button) bindSendButton(button, key, send);
}
