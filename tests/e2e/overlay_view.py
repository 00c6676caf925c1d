"""Where the overlay puts the pet and its controls on the screen, and the hub
window they open.

    x0, y0, x1, y1 = pet_box(empty_screen, app)
    hub = open_hub_from_overlay(app, (x0, y0, x1, y1), PageInspector(port, "index.html"))
"""

import re

from desktop import changed_box, point_at, Screen, window_geometry
from inspector import PageInspector
from journey import App, OVERLAY_TITLE
from page_clicks import click_in_page
from waiting import JourneyFailed, wait_for


def hit_rects(app: App) -> list[tuple[int, int, int, int]]:
    """Every rectangle of the overlay's last hit-rectangle line, in screen pixels (x, y, width, height).

    The pet's avatar box comes first; while the pointer is over the pet the
    hover controls (badge above the action bar) come last."""
    lines = re.findall(r"set_hit_rects\(phys\): \[([^\]]*)\]", app.log_text())
    window = app.overlay_window()
    if not lines or not lines[-1] or not window:
        return []
    wx, wy, _, _ = window_geometry(window)
    rects = []
    for part in lines[-1].split(";"):
        match = re.match(r"(-?\d+),(-?\d+)\((\d+)x(\d+)\)", part.strip())
        if match:
            x, y, w, h = (int(v) for v in match.groups())
            rects.append((wx + x, wy + y, w, h))
    return rects


def hub_window(app: App) -> str | None:
    """The app's hub window ("Vesk Lumo Lumo · Hub") while it is shown."""
    return app.visible_window(f"^{OVERLAY_TITLE} .+ Hub$")


HUB_BUTTON = "#btnHub"


def open_hub_from_overlay(app: App, pet_box: tuple[int, int, int, int], overlay_page: PageInspector) -> str:
    """Points at the pet (its drawing's box x0, y0, x1, y1 on the screen) so that its hover
    controls show, then clicks their hub button (⚙) as a user does (see page_clicks), read
    from the overlay's page `overlay_page`; returns the hub window. The hit-rectangle line
    that names the controls is always logged, as the number of rectangles changes."""
    x0, _, x1, y1 = pet_box
    overlay = app.overlay_window()
    point_at((x0 + x1) // 2, y1 - 40, overlay)
    wait_for(lambda: len(hit_rects(app)) >= 2, 15, "the pet's hover controls to catch the mouse")
    click_in_page(overlay, overlay_page, HUB_BUTTON)
    return wait_for(lambda: hub_window(app), 20, "the hub window to show")


AVATAR_PX = 192  # the pet's drawing box at the default scale


def pet_box(before: Screen, app: App, timeout_s: float = 45) -> tuple[int, int, int, int]:
    """Where the pet stands on the screen: the changed pixels in the overlay's bottom
    band (the pet's own box, below bubble and buttons) against the empty desktop
    `before`, once three screenshots in a row agree on one pet-sized place. Waits
    out what an effect leaves behind for a while (the hatch glow, a dragged pet's
    old place)."""
    x, y, width, height = window_geometry(wait_for(app.overlay_window, 30, "the overlay window"))
    band = (x, y + height - AVATAR_PX, width, AVATAR_PX)
    boxes: list = []

    def settled():
        boxes.append(changed_box(before, Screen(), band))
        recent = boxes[-3:]
        if len(recent) < 3 or not all(recent):
            return None
        same = all(abs(a - b) <= 12 for box in recent[1:] for a, b in zip(box, recent[0]))
        one_pet = recent[-1][2] - recent[-1][0] <= AVATAR_PX + 40
        return recent[-1] if same and one_pet else None

    try:
        return wait_for(settled, timeout_s, "one pet standing still on the screen", interval_s=0.5)
    except JourneyFailed as err:
        raise JourneyFailed(f"{err}; last boxes {boxes[-3:]}") from None
