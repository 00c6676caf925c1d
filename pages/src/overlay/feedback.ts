// What the user sees and the log hears from the overlay: the own pet's speech
// bubble, floating particles and diagnostic lines. Text always goes in as text.
//   showBubble('Ein neues Ei ist erschienen!');
import { invoke, randomParticleLeft, sayFor, spawnParticles, timedBubble, type Particle } from '../shared';
import { dom } from './dom';

export const DEFAULT_BUBBLE_MS = 2600;

const petBubble = timedBubble(dom.speechBubble);

/** Sends one diagnostic line; does not wait and ignores failures. */
export function diagLog(msg: string): void {
  invoke('append_diag_log', { msg }).catch(() => undefined);
}

/** Shows the text in the speech bubble for `durationMs`; a newer bubble replaces it. */
export function showBubble(text: string, durationMs: number = DEFAULT_BUBBLE_MS): void {
  sayFor(petBubble, text, durationMs);
}

/** A floating text over the pet for one second. */
export function spawnParticle(text: string, colour: string): void {
  spawnParticles(dom.particleLayer, [{ text, colour, delayMs: 0 }], randomParticleLeft);
}

/** Several floating texts over the pet, each at its delay. */
export function spawnParticleGroup(particles: readonly Particle[]): void {
  spawnParticles(dom.particleLayer, particles, randomParticleLeft);
}
