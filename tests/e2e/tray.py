"""The tray menu the app exports over D-Bus (com.canonical.dbusmenu), driven the
way a tray host does.

    bus_name, layout = wait_for(lambda: tray_layout(app.process.pid), 60, "the tray menu")
    click_tray_entry(bus_name, tray_entries(layout)["Schlafmodus"][0])
"""

import re
import subprocess

from journey import App
from waiting import JourneyFailed, wait_for


TRAY_MENU_PATH = "/org/ayatana/NotificationItem/com_vesklumolumo_pet/Menu"


def bus_names_of(pid: int) -> list[str]:
    """The session-bus connections the process `pid` holds."""
    listed = subprocess.run(["busctl", "--user", "--no-pager", "list"], capture_output=True, text=True).stdout
    names = []
    for line in listed.splitlines()[1:]:
        parts = line.split()
        if len(parts) > 1 and parts[1] == str(pid) and parts[0].startswith(":"):
            names.append(parts[0])
    return names


def tray_layout(pid: int) -> tuple[str, str] | None:
    """(bus name, layout text) of the tray menu the process exports over com.canonical.dbusmenu."""
    for name in bus_names_of(pid):
        reply = subprocess.run(
            ["gdbus", "call", "--session", "--timeout", "5", "--dest", name, "--object-path", TRAY_MENU_PATH,
             "--method", "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "['label', 'toggle-state']"],
            capture_output=True, text=True)
        if reply.returncode == 0 and "label" in reply.stdout:
            return name, reply.stdout
    return None


def tray_layout_at(bus_name: str, call_timeout_s: int = 5) -> str:
    """The layout text of the tray menu that `bus_name` exports; empty when it does not answer
    within `call_timeout_s`."""
    reply = subprocess.run(
        ["gdbus", "call", "--session", "--timeout", str(call_timeout_s), "--dest", bus_name,
         "--object-path", TRAY_MENU_PATH,
         "--method", "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "['label', 'toggle-state']"],
        capture_output=True, text=True)
    return reply.stdout if reply.returncode == 0 else ""


def tray_entries(layout: str) -> dict[str, tuple[int, int | None]]:
    """label -> (item id, toggle state or None) from a GetLayout reply."""
    entries = {}
    for match in re.finditer(r"\((\d+), \{([^{}]*)\}", layout):
        props = match.group(2)
        label = re.search(r"'label': <'((?:[^'\\]|\\.)*)'>", props)
        if not label:
            continue
        toggle = re.search(r"'toggle-state': <(\d+)>", props)
        entries[label.group(1)] = (int(match.group(1)), int(toggle.group(1)) if toggle else None)
    return entries


def click_tray_entry(bus_name: str, item_id: int) -> None:
    """What a tray host sends when the user picks a menu entry."""
    subprocess.run(
        ["gdbus", "call", "--session", "--timeout", "5", "--dest", bus_name, "--object-path", TRAY_MENU_PATH,
         "--method", "com.canonical.dbusmenu.Event", "--", str(item_id), "clicked", "<0>", "0"],
        capture_output=True, text=True)


def tray_toggle_state(bus_name: str, label: str) -> int | None:
    """The check mark of a tray entry as the tray host shows it: 1, 0 or None."""
    return tray_entries(tray_layout_at(bus_name)).get(label, (0, None))[1]


def quit_by_tray(app: App, bus_name: str, timeout_s: float = 30) -> int:
    """Ends the app the normal way, through the "Beenden" of its tray menu at
    `bus_name` (from `tray_layout`); returns its exit code."""
    entries = tray_entries(tray_layout_at(bus_name))
    if "Beenden" not in entries:
        raise JourneyFailed(f"tray menu lacks 'Beenden': {sorted(entries)}")
    click_tray_entry(bus_name, entries["Beenden"][0])
    wait_for(lambda: not app.running(), timeout_s, "'Beenden' to end the app")
    code = app.process.returncode
    app.process = None
    return code
