// Speech bubbles of every page and every pet: the own pet's on the overlay
// and on the browser source, and each guest's. A bubble is an element of the
// page with the class "hidden" while it says nothing. Text goes in as text.
// A shown bubble stays whole inside the page's width: the overlay window
// spans its monitor and the browser source is what the stream shows, so a
// bubble reaching past the edge would be cut off. Where its speaker stands
// near an edge it moves inward, by the page's stylesheet reading the
// `--bubble-shift` the bubble is given here.
//   const said = timedBubble(dom.speechBubble); sayFor(said, 'Hallo!', 2600);
//   keepBubbleInView(dom.speechBubble);   // after its speaker moved

/** Room kept between a bubble and the page's edge. */
export const BUBBLE_EDGE_MARGIN_PX = 4;
const SHIFT_PROPERTY = '--bubble-shift';

/**
 * How far a box from `leftPx` to `rightPx` has to move across a page
 * `widthPx` wide to keep `marginPx` from both edges: 0 when it does, else the
 * least move that does. A box wider than the room keeps its left side in view.
 */
export function inwardShiftPx(leftPx: number, rightPx: number, widthPx: number, marginPx: number): number {
  const toRight = marginPx - leftPx;
  if (toRight > 0) return toRight;
  const toLeft = widthPx - marginPx - rightPx;
  if (toLeft < 0) return Math.max(toLeft, toRight);
  return 0;
}

/**
 * Moves a shown bubble as far inward as it has to go to lie wholly inside
 * the page's width, or back over its speaker when it no longer has to. Call
 * it when the bubble's text changed or its speaker moved.
 */
export function keepBubbleInView(el: HTMLElement): void {
  const applied = parseFloat(el.style.getPropertyValue(SHIFT_PROPERTY)) || 0;
  const box = el.getBoundingClientRect();
  // Hidden, or on a page part that is not shown: nothing to keep in view.
  if (box.width === 0) return;
  const leftPx = box.left - applied;
  const shift = Math.round(
    inwardShiftPx(leftPx, leftPx + box.width, document.documentElement.clientWidth, BUBBLE_EDGE_MARGIN_PX),
  );
  if (shift !== applied) el.style.setProperty(SHIFT_PROPERTY, `${shift}px`);
}

/** Puts `text` in the bubble and shows it, inside the page's width; an empty text hides it. */
export function setBubbleText(el: HTMLElement, text: string): void {
  if (text === '') {
    el.classList.add('hidden');
    return;
  }
  el.textContent = text;
  el.classList.remove('hidden');
  keepBubbleInView(el);
}

/** A bubble that hides itself a while after it last spoke. */
export interface TimedBubble {
  readonly el: HTMLElement;
  hideTimer: ReturnType<typeof setTimeout> | null;
}

export function timedBubble(el: HTMLElement): TimedBubble {
  return { el, hideTimer: null };
}

/** Shows `text` for `durationMs`; a newer text replaces it at once and starts its own time. */
export function sayFor(bubble: TimedBubble, text: string, durationMs: number): void {
  setBubbleText(bubble.el, text);
  if (bubble.hideTimer !== null) clearTimeout(bubble.hideTimer);
  bubble.hideTimer = setTimeout(() => {
    bubble.hideTimer = null;
    setBubbleText(bubble.el, '');
  }, durationMs);
}
