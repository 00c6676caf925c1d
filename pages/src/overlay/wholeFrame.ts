// One whole frame after content leaves the overlay. The engine composites
// only what it counts as changed, and under load it now and then misses
// content that goes away (a bubble hiding, a particle or a guest taken out):
// its old pixels would stay on the window for good. So after any element
// leaves or changes its classes, a cover over the whole window, too faint
// to change a pixel, moves by a hundredth of a pixel in the next frame,
// which counts the whole window as changed. A blink or a breath (a picture
// or a style changing) does not ask for one.
//   watchLeavingContent(dom.overlayRoot, dom.wholeFrameCover);

/** The cover's other place; moving there and back changes no pixel. */
const COVER_SHIFTED = 'translateY(0.01px)';

function contentLeft(records: MutationRecord[]): boolean {
  return records.some(
    (r) => r.type === 'attributes' || Array.from(r.removedNodes).some((node) => node instanceof Element),
  );
}

/** Asks for a whole frame, at most once a frame, after an element under `root` leaves or changes its classes. */
export function watchLeavingContent(root: HTMLElement, cover: HTMLElement): void {
  let pending = false;
  const wholeFrame = (): void => {
    pending = false;
    cover.style.transform = cover.style.transform === COVER_SHIFTED ? 'none' : COVER_SHIFTED;
  };
  new MutationObserver((records) => {
    if (pending || !contentLeft(records)) return;
    pending = true;
    requestAnimationFrame(wholeFrame);
  }).observe(root, { subtree: true, childList: true, attributes: true, attributeFilter: ['class'] });
}
