"""What the overlay page shows at one moment, as the page itself says it: the
boxes of its visible elements in window pixels, and whether anything in it
still moves apart from the endless idle loops (breathing, dozing, the egg's
wobble). The drawing journey holds the window's pixels against these boxes.

    shown = page_content(page)
    shown["settled"], shown["pet"], shown["boxes"], shown["hover"]
"""
import json

from inspector import PageInspector

# Padding in CSS pixels beyond an element's box that its drawing may cover:
# shadows, and the idle loops that move it between reading the box and
# reading the window.
_ELEMENTS = [
    ("#avatarContainer .prop-suitcase", 8),
    ("#avatarContainer .prop-item", 4),
    ("#speechBubble", 26),
    ("#hoverControls", 3),
    (".particle", 6),
    (".guest-dock", 6),
    (".guest-dock .avatar-stage", 6),
    (".guest-bubble", 22),
]
_PET_PAD = 4

_EXPRESSION = """(() => {
  const ratio = window.devicePixelRatio || 1;
  const idleLoops = new Set(['chibi-breathe', 'chibi-sleep', 'egg-idle']);
  const moving = document.getAnimations().filter((a) =>
    (a.playState === 'running' || a.pending) && !idleLoops.has(a.animationName));
  const shown = (el) => {
    for (let e = el; e; e = e.parentElement) {
      const s = getComputedStyle(e);
      if (s.display === 'none' || s.visibility === 'hidden' || Number(s.opacity) === 0) return false;
    }
    return true;
  };
  const box = (el, pad) => {
    const b = el && el.getBoundingClientRect();
    if (!b || !b.width || !b.height) return null;
    return [Math.floor((b.left - pad) * ratio), Math.floor((b.top - pad) * ratio),
            Math.ceil((b.right + pad) * ratio), Math.ceil((b.bottom + pad) * ratio)];
  };
  const union = (a, b) => !a ? b : !b ? a :
    [Math.min(a[0], b[0]), Math.min(a[1], b[1]), Math.max(a[2], b[2]), Math.max(a[3], b[3])];
  const avatar = document.getElementById('avatarContainer');
  const pet = shown(avatar) ? union(box(avatar, PET_PAD), box(avatar.querySelector('.avatar-stage'), PET_PAD)) : null;
  const boxes = [];
  for (const [selector, pad] of ELEMENTS) {
    for (const el of document.querySelectorAll(selector)) {
      const b = shown(el) && box(el, pad);
      if (b) boxes.push(b);
    }
  }
  const hoverControls = document.getElementById('hoverControls');
  const hoverOpacity = Number(getComputedStyle(hoverControls).opacity);
  return {
    settled: moving.length === 0 && !document.querySelector('[class*="trigger-"]') && !document.querySelector('.particle'),
    pet, boxes,
    hover: hoverOpacity === 1 ? box(hoverControls, 0) : null,
    hovered: document.getElementById('petDock').matches(':hover'),
    bubble: document.getElementById('speechBubble').classList.contains('hidden') ? '' :
      document.getElementById('speechBubble').textContent,
  };
})()""".replace("PET_PAD", str(_PET_PAD)).replace("ELEMENTS", json.dumps(_ELEMENTS))


def page_content(page: PageInspector) -> dict:
    """settled: nothing moves but the idle loops (no transition, animation, trigger or particle);
    pet: the pet's box (None while it is away); boxes: every other visible element's box;
    hover: the hover controls' box while they show fully (None otherwise); hovered: the pointer
    is over the pet's dock; bubble: the speech bubble's text while it shows."""
    return page.evaluate(_EXPRESSION)


def union_box(a: list[int] | None, b: list[int] | None) -> list[int] | None:
    if not a or not b:
        return a or b
    return [min(a[0], b[0]), min(a[1], b[1]), max(a[2], b[2]), max(a[3], b[3])]
