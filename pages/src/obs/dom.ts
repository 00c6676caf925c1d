// The browser-source page's elements, and the renderer of the own pet, whose
// stage is the page's obsStage.
import { AvatarRenderer } from '../shared/avatar';

function byId(id: string): HTMLElement {
  const element = document.getElementById(id);
  if (!element) throw new Error(`#${id} fehlt`);
  return element;
}

export const obsGuests = byId('obsGuests');
export const obsBubble = byId('obsBubble');
export const obsNamePill = byId('obsNamePill');
export const obsBox = byId('obsBox');
export const obsParticles = byId('obsParticles');

/** Draws the own pet into obsBox; its blink loop runs from the start. */
export const petRenderer = new AvatarRenderer(obsBox);
petRenderer.stage.id = 'obsStage';
