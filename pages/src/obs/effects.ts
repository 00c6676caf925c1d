// Speech bubble, floating symbols and one-shot animation classes of the
// browser-source page.
import { obsBubble, obsParticles } from './dom';

const BUBBLE_MS = 4200;
const PARTICLE_MS = 1000;

let bubbleTimer: ReturnType<typeof setTimeout> | null = null;

/** Shows the own pet's bubble with `text`; it hides 4200 ms after the last call. */
export function showObsBubble(text: string): void {
  obsBubble.textContent = text;
  obsBubble.classList.remove('hidden');
  if (bubbleTimer !== null) clearTimeout(bubbleTimer);
  bubbleTimer = setTimeout(() => {
    bubbleTimer = null;
    obsBubble.classList.add('hidden');
  }, BUBBLE_MS);
}

/** A symbol that floats up over the own pet for a second. */
export function spawnParticle(symbol: string, colour: string): void {
  const particle = document.createElement('span');
  particle.className = 'particle';
  particle.textContent = symbol;
  particle.style.color = colour;
  obsParticles.appendChild(particle);
  setTimeout(() => particle.remove(), PARTICLE_MS);
}

// The symbols of the own pet's triggers, each with its delay in ms.
const TRIGGER_SYMBOLS: Record<string, Array<[string, string, number]>> = {
  pat: [['✨ +10', '#c4b5fd', 0]],
  eat_like: [['♥ +25', '#fb7185', 0]],
  eat_sub: [['★ +150', '#fbbf24', 0]],
  hatch: [
    ['✨', '#c4b5fd', 0],
    ['★', '#22d3ee', 120],
    ['♥', '#fb7185', 240],
    ['🎉', '#fbbf24', 340],
  ],
};

export function spawnTriggerSymbols(trigger: string): void {
  const symbols = Object.prototype.hasOwnProperty.call(TRIGGER_SYMBOLS, trigger) ? TRIGGER_SYMBOLS[trigger] : [];
  for (const [symbol, colour, delayMs] of symbols) {
    if (delayMs === 0) spawnParticle(symbol, colour);
    else setTimeout(() => spawnParticle(symbol, colour), delayMs);
  }
}
