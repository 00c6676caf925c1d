// What the user sees and the log hears from the overlay: the speech bubble,
// floating particles and diagnostic lines. Text always goes in as text.
//   showBubble('Ein neues Ei ist erschienen!');
import { invoke } from '../shared';
import { dom } from './dom';
import { overlay } from './state';

export const DEFAULT_BUBBLE_MS = 2600;
const PARTICLE_MS = 1000;

/** Sends one diagnostic line; does not wait and ignores failures. */
export function diagLog(msg: string): void {
  invoke('append_diag_log', { msg }).catch(() => undefined);
}

/** Shows the text in the speech bubble for `durationMs`; a newer bubble replaces it. */
export function showBubble(text: string, durationMs: number = DEFAULT_BUBBLE_MS): void {
  dom.speechBubble.textContent = text;
  dom.speechBubble.classList.remove('hidden');
  if (overlay.petBubbleTimer !== null) clearTimeout(overlay.petBubbleTimer);
  overlay.petBubbleTimer = setTimeout(() => {
    overlay.petBubbleTimer = null;
    dom.speechBubble.classList.add('hidden');
  }, durationMs);
}

/** A floating text over the pet for one second. */
export function spawnParticle(text: string, color: string): void {
  const span = document.createElement('span');
  span.className = 'particle';
  span.textContent = text;
  span.style.color = color;
  span.style.left = `${40 + Math.random() * 20}%`;
  dom.particleLayer.appendChild(span);
  setTimeout(() => span.remove(), PARTICLE_MS);
}
