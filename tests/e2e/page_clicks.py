"""Real clicks on the elements of an app page, as a user gives them: the element
brought into view clear of anything drawn over it, the pointer moved onto it,
and the press only once the page itself saw the pointer there, over the
element. Where something else would take the click, the journey fails saying
what lies there. The page is read through the inspector (inspector.py).

    click_in_page(hub_window, hub, "#btnTriggerVisit")
"""

import json

from desktop import window_geometry, xdotool
from waiting import JourneyFailed, wait_for

# Probes (0.1 s apart) after which the pointer is moved onto the element again
# when the page has not seen it there yet.
POINTER_RETRY_PROBES = 10

# How far (page px) from the aimed point the page may see the pointer: the
# screen has whole device pixels.
POINTER_SLACK_PX = 1.5

# The page side of element_spot. The listener records where the page last saw
# the pointer; it is added by the first call, before the pointer moves.
_SPOT_SCRIPT = r"""(selector, atX) => {
  const w = window;
  if (!w.__journeyPointer) {
    w.__journeyPointer = { at: null };
    addEventListener('mousemove', (e) => { w.__journeyPointer.at = [e.clientX, e.clientY]; }, true);
  }
  const name = (n) => !n ? 'nothing' : n.nodeName.toLowerCase() + (n.id ? '#' + n.id : '')
    + (typeof n.className === 'string' && n.className.trim() ? '.' + n.className.trim().split(/\s+/).join('.') : '');
  const el = document.querySelector(selector);
  if (!el) return null;
  const lying = (x, y) => {
    if (x < 0 || y < 0 || x >= innerWidth || y >= innerHeight) return { over: 'nothing: outside the view', on: false };
    const hit = document.elementFromPoint(x, y);
    return { over: name(hit), on: !!hit && (hit === el || el.contains(hit)) };
  };
  const point = () => {
    const r = el.getBoundingClientRect();
    return r.width > 0 && r.height > 0 ? { r, x: r.left + r.width * atX, y: r.top + r.height / 2 } : null;
  };
  // Whether a user could scroll the element's way: the page, or a box around it that scrolls.
  const hidden = (n) => /hidden|clip/.test(getComputedStyle(n).overflowY);
  const root = document.scrollingElement;
  let scrolls = !!root && root.scrollHeight > root.clientHeight && !hidden(document.documentElement) && !hidden(document.body);
  for (let n = el.parentElement; n && !scrolls; n = n.parentElement) {
    scrolls = /auto|scroll/.test(getComputedStyle(n).overflowY) && n.scrollHeight > n.clientHeight;
  }
  let p = point();
  if (p && scrolls && !lying(p.x, p.y).on) {
    el.scrollIntoView({ block: 'center', inline: 'nearest', behavior: 'instant' });
    p = point();
  }
  if (!p) return null;
  const there = lying(p.x, p.y);
  const seen = w.__journeyPointer.at;
  const under = seen ? lying(seen[0], seen[1]) : { over: 'nothing', on: false };
  return { box: [p.r.left, p.r.top, p.r.width, p.r.height], x: p.x, y: p.y, ratio: devicePixelRatio || 1,
           over: there.over, clear: there.on, pointer: seen, pointer_over: under.over, pointer_on: under.on };
}"""


def element_spot(page, selector: str, at_x: float = 0.5) -> dict | None:
    """Where a click on an element of `page` (a PageInspector) would land: the point `at_x`
    along its width (0.5 = its middle), halfway down, and what lies there. When something
    else lies there (the element is out of view, or the hub's status line at the window's
    foot covers it) and the user could scroll the page, it is scrolled first so that the
    element stands in the middle of the view, as a user turns the mouse wheel.

    None while the element is not shown; otherwise {"box": [left, top, width, height],
    "x", "y" (the point in page px), "ratio" (device pixels per page px), "over" (what lies
    at the point), "clear" (the element or one of its children lies there), "pointer"
    (where the page last saw the pointer, or None), "pointer_over" and "pointer_on" (what
    lies there, and whether that is the element or inside it)}."""
    return page.evaluate(f"({_SPOT_SCRIPT})({json.dumps(selector)}, {json.dumps(at_x)})")


def move_pointer(x: int, y: int) -> None:
    """Moves the pointer to (x, y) by way of the pixel beside it, so that the window there
    gets a motion even when the pointer already stood at (x, y)."""
    xdotool("mousemove", str(x + 1), str(y))
    xdotool("mousemove", str(x), str(y))


def describe_miss(selector: str, found: dict | None) -> str:
    """What stood in the way of a click on `selector`, from its last spot."""
    if not found:
        return f"{selector} is not shown"
    where = f"{found['x']:.0f},{found['y']:.0f} of the page"
    if not found["clear"]:
        return f"{selector} lies under {found['over']} at {where}: a click there would land on that"
    seen = found["pointer"]
    if seen is None:
        return f"the page saw no pointer move towards {selector} at {where}"
    return (f"the page last saw the pointer at {seen[0]:.0f},{seen[1]:.0f} over {found['pointer_over']},"
            f" not on {selector} at {where}")


def click_in_page(window: str, page, selector: str, at_x: float = 0.5, clicks: int = 1) -> None:
    """A real click on an element of `page` (a PageInspector) shown in `window`: brought into
    view (see element_spot), pointed at, pressed once the page saw the pointer on it. `at_x`
    is where along the element's width to press (0.5 = its middle); several `clicks` are one
    multiple click (80 ms apart). Fails saying what lies where the click would land."""
    aim: dict = {"at": None, "probes": 0}
    last: list = [None]

    def pointer_on_element():
        found = element_spot(page, selector, at_x)
        last[0] = found
        if not found or not found["clear"]:
            return None
        wx, wy, _, _ = window_geometry(window)
        ratio = found["ratio"]
        at = (wx + int(found["x"] * ratio), wy + int(found["y"] * ratio))
        seen = found["pointer"]
        near = seen is not None and all(abs(s - f) <= POINTER_SLACK_PX for s, f in zip(seen, (found["x"], found["y"])))
        if aim["at"] == at and near and found["pointer_on"]:
            return at
        aim["probes"] += 1
        # Aim anew when the element moved, or when the page has not seen the pointer
        # after a while (a window may let it pass at first, as the overlay does until it
        # takes the pointer over the pet).
        if aim["at"] != at or aim["probes"] >= POINTER_RETRY_PROBES:
            move_pointer(*at)
            aim.update(at=at, probes=0)
        return None

    try:
        wait_for(pointer_on_element, 15, f"the pointer on {selector}", interval_s=0.1)
    except JourneyFailed as err:
        raise JourneyFailed(f"{err}: {describe_miss(selector, last[0])}") from None
    if clicks == 1:
        xdotool("click", "1")
    else:
        xdotool("click", "--repeat", str(clicks), "--delay", "80", "1")
