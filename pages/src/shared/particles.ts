// Symbols floating up over a pet for a second: a span of class "particle" in
// the pet's particle layer, animated by pet.css. Every page and every pet
// (the own one, a guest) spawns them here. Text goes in as text.
//   spawnParticle(layer, '♥ +25', '#fb7185', randomParticleLeft());
import type { Particle } from './careActions';

const PARTICLE_MS = 1000;
const RANDOM_LEFT_BASE_PERCENT = 40;
const RANDOM_LEFT_SPREAD_PERCENT = 20;

/** Where a particle starts across its layer, in percent; null keeps the stylesheet's place. */
export type ParticleLeft = () => number | null;

/** A start between 40 and 60 percent across, so that quick symbols do not cover each other. */
export const randomParticleLeft: ParticleLeft = () =>
  RANDOM_LEFT_BASE_PERCENT + Math.random() * RANDOM_LEFT_SPREAD_PERCENT;

/** The stylesheet's place: the middle of the layer. */
export const centredParticleLeft: ParticleLeft = () => null;

/** One symbol in `layer`, removed after a second. */
export function spawnParticle(layer: HTMLElement, text: string, colour: string, leftPercent: number | null): void {
  const span = document.createElement('span');
  span.className = 'particle';
  span.textContent = text;
  span.style.color = colour;
  if (leftPercent !== null) span.style.left = `${leftPercent}%`;
  layer.appendChild(span);
  setTimeout(() => span.remove(), PARTICLE_MS);
}

/** A group of symbols, each at its delay (the first at once). */
export function spawnParticles(layer: HTMLElement, particles: readonly Particle[], left: ParticleLeft): void {
  for (const particle of particles) {
    const spawn = (): void => spawnParticle(layer, particle.text, particle.colour, left());
    if (particle.delayMs === 0) spawn();
    else setTimeout(spawn, particle.delayMs);
  }
}
