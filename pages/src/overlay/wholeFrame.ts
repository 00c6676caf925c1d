// Whole frames for the overlay. The engine composites only the part of each
// frame it counts as changed, and the shell keeps the rest from the frames
// before. Its count misses some changes: an animation that the compositor runs
// by itself (the hover buttons fading and sliding away, a pat, a particle, the
// dock fading to its opacity) is counted where the element is in each frame,
// not where it was, and not at all in the frame where it ends or turns
// invisible; a layer taken out of the page can leave its place uncounted.
// Whatever it missed would stay on the window. So the page asks for a whole
// frame
//  - when a transition or an animation ends or is cancelled, a drag ends, an
//    element leaves or an element's classes change, and
//  - while anything else changes (the inline places of a drag, a walk or a
//    guest's stroll, elements that come), as a healing frame,
// at most one every HEAL_GAP_MS: a request within that time after a whole
// frame is served at its end. The idle loops (breathing, dozing, the egg's
// wobble), blinking and text changes ask for none.
//
// A whole frame: the cover over the whole window, invisible in between, shows
// for one frame, too faint to change a pixel, and moves by a hundredth of a
// pixel, which counts the whole window as changed; the frame after, it is
// invisible again and costs the compositor nothing.
//   watchForWholeFrames(dom.overlayRoot, dom.wholeFrameCover);
//   requestWholeFrame();

export const HEAL_GAP_MS = 330;

/** The cover's other place; moving there and back changes no pixel. */
const COVER_SHIFTED = 'translateY(0.01px)';
/** Enough for the engine to draw the cover: its one line of black at 4 % then is about 0.2 of 255. */
const COVER_SHOWN_OPACITY = '0.02';
const COVER_HIDDEN_OPACITY = '0';

const FRAME_END_EVENTS = ['transitionend', 'transitioncancel', 'animationend', 'animationcancel'];

let cover: HTMLElement | null = null;
let lastWholeFrameMs = -Infinity;
let frameRequested = false;
let healTimer: ReturnType<typeof setTimeout> | null = null;

function showCoverMoved(): void {
  frameRequested = false;
  lastWholeFrameMs = performance.now();
  const el = cover;
  if (!el) return;
  el.style.opacity = COVER_SHOWN_OPACITY;
  el.style.transform = el.style.transform === COVER_SHIFTED ? 'none' : COVER_SHIFTED;
  requestAnimationFrame(() => {
    el.style.opacity = COVER_HIDDEN_OPACITY;
  });
}

/** Asks for a whole frame: in the next frame, or at the end of HEAL_GAP_MS after the last one. */
export function requestWholeFrame(): void {
  if (frameRequested || healTimer !== null) return;
  const waitMs = lastWholeFrameMs + HEAL_GAP_MS - performance.now();
  if (waitMs > 0) {
    healTimer = setTimeout(() => {
      healTimer = null;
      requestWholeFrame();
    }, waitMs);
    return;
  }
  frameRequested = true;
  requestAnimationFrame(showCoverMoved);
}

const isElement = (node: Node): boolean => node instanceof Element;

/**
 * Whether the changes under the root can leave pixels the engine does not
 * count: an element that came or went, or classes or an inline style that end
 * up other than they were (a renderer setting the same state again, a text
 * written anew change nothing).
 */
function asksForWholeFrame(records: MutationRecord[]): boolean {
  const firstValues = new Map<Element, Map<string, string | null>>();
  for (const record of records) {
    if (record.type === 'childList') {
      if (Array.from(record.removedNodes).some(isElement) || Array.from(record.addedNodes).some(isElement)) return true;
      continue;
    }
    const el = record.target as Element;
    const values = firstValues.get(el) ?? new Map<string, string | null>();
    firstValues.set(el, values);
    if (record.attributeName !== null && !values.has(record.attributeName))
      values.set(record.attributeName, record.oldValue);
  }
  for (const [el, values] of firstValues) {
    for (const [name, before] of values) if (el.getAttribute(name) !== before) return true;
  }
  return false;
}

/**
 * Asks for whole frames after the changes under `root` that the engine can
 * miss, drawn by moving `cover`; once, at start-up.
 */
export function watchForWholeFrames(root: HTMLElement, coverEl: HTMLElement): void {
  cover = coverEl;
  cover.style.opacity = COVER_HIDDEN_OPACITY;
  new MutationObserver((records) => {
    if (asksForWholeFrame(records)) requestWholeFrame();
  }).observe(root, {
    subtree: true,
    childList: true,
    attributes: true,
    attributeOldValue: true,
    attributeFilter: ['class', 'style'],
  });
  for (const type of FRAME_END_EVENTS) document.addEventListener(type, requestWholeFrame, true);
}
