// The overlay's one entry for showing a change. Feature modules say what
// changed and never draw or push themselves: the own pet is drawn by the
// painter that start-up hands in (drawing it also applies the configuration,
// places the guests and sends the browser-source document and the hit
// rectangles); the document and the rectangles alone go out from here.
//   void repaintPet();
//   void repaintHitRects(HitPush.Forced);
import { HitPush, pushHitRects } from './hitRects';
import { pushObsState } from './obsState';
import { LayoutPush } from './placement';

export type PetPainter = (push: LayoutPush) => Promise<void>;

let paintPet: PetPainter | null = null;

/** Hands in the drawing of the own pet; start-up does this before anything changes. */
export function setPetPainter(painter: PetPainter): void {
  paintPet = painter;
}

/** The run, the trip, the walk or the configuration changed: draws the own pet again. */
export function repaintPet(push: LayoutPush = LayoutPush.None): Promise<void> {
  return paintPet ? paintPet(push) : Promise.resolve();
}

/** Something only the browser source shows changed (a bubble, a trigger, a guest). */
export function repaintObsState(): Promise<void> {
  return pushObsState();
}

/** Something that catches the mouse moved: throttled on every frame, forced when a move ends. */
export function repaintHitRects(mode: HitPush = HitPush.Throttled): Promise<void> {
  return pushHitRects(mode);
}
