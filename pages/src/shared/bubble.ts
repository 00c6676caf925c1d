// Speech bubbles of every page and every pet: the own pet's on the overlay
// and on the browser source, and each guest's. A bubble is an element of the
// page with the class "hidden" while it says nothing. Text goes in as text.
//   const said = timedBubble(dom.speechBubble); sayFor(said, 'Hallo!', 2600);

/** Puts `text` in the bubble and shows it; an empty text hides it. */
export function setBubbleText(el: HTMLElement, text: string): void {
  if (text === '') {
    el.classList.add('hidden');
    return;
  }
  el.textContent = text;
  el.classList.remove('hidden');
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
