// The own pet's speech bubble and floating symbols on the browser source.
//   spawnTriggerSymbols('hatch');
import { keepBubbleInView, sayFor, timedBubble } from '../shared/bubble';
import { triggerParticles } from '../shared/careActions';
import { centredParticleLeft, spawnParticles } from '../shared/particles';
import { obsBubble, obsParticles } from './dom';

const BUBBLE_MS = 4200;

const ownBubble = timedBubble(obsBubble);

/** Shows the own pet's bubble with `text`; it hides 4200 ms after the last call. */
export function showObsBubble(text: string): void {
  sayFor(ownBubble, text, BUBBLE_MS);
}

/** Keeps the own pet's bubble whole inside the source where the pet stands near an edge. */
export function keepOwnBubbleInView(): void {
  keepBubbleInView(obsBubble);
}

/** A symbol that floats up over the own pet for a second. */
export function spawnParticle(symbol: string, colour: string): void {
  spawnParticles(obsParticles, [{ text: symbol, colour, delayMs: 0 }], centredParticleLeft);
}

/** The symbols of an own trigger: an action's, the hatch's four, or none for another name. */
export function spawnTriggerSymbols(trigger: string): void {
  spawnParticles(obsParticles, triggerParticles(trigger), centredParticleLeft);
}
