"""Journey: first start in a fresh home folder. The overlay docks along the
bottom edge of the work area and shows an egg at its right; the run exists on
the game server, in the credential store and in the browser source; the store
file keeps the server address; the egg hatches when the server says so. While
the hatched pet breathes, the overlay repaints only the pet's own small region,
not its whole width. The page processes run the program's heap trim, which
hands back to the system what the hatch's buffers leave in their heap.

    first_start_journey.py APP SERVER DAMAGE_PROBE
"""
import sys
from pathlib import Path

from journey import App, clear_credential, credential, GameServer, journey_folder, process_tree, run_journey
from waiting import JourneyFailed, wait_for
from desktop import changed_box, repaints, Screen, window_geometry, work_area
from overlay_view import pet_box

HATCH_SECONDS = 12
IDLE_PROBE_SECONDS = 5
# The engine's page processes, and the program's code they load from beside its executable.
PAGE_PROCESS_PROGRAM = "WebKitWebProcess"
HEAP_TRIM_MODULE = "/page-process/libvesk_page_heap_trim.so"


def check_repaints_stay_on_pet(probe: str, window: str, pet_box: tuple[int, int, int, int]) -> None:
    """The breathing pet keeps the overlay repainting (at 5 frames a second), each frame about the pet's size."""
    seen = repaints(probe, window, IDLE_PROBE_SECONDS)
    if seen["events"] < IDLE_PROBE_SECONDS * 2:
        raise JourneyFailed(f"the idling pet hardly repaints: {seen}")
    x0, y0, x1, y1 = pet_box
    pet_area = (x1 - x0 + 1) * (y1 - y0 + 1)
    per_frame = seen["area"] / seen["events"]
    if per_frame > 2 * pet_area:
        width, height = seen["window"]
        raise JourneyFailed(f"each repaint covers {per_frame:.0f} px on average; the pet is {pet_area} px and the "
                            f"overlay {width * height} px: {seen}")


def check_page_processes_trim_their_heap(app: App) -> None:
    """Every page process of the app has the program's heap trim loaded."""
    pages = {}
    for pid in process_tree(app.process.pid):
        try:
            if Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")[0].endswith(PAGE_PROCESS_PROGRAM.encode()):
                pages[pid] = HEAP_TRIM_MODULE in Path(f"/proc/{pid}/maps").read_text()
        except OSError:
            continue
    if not pages or not all(pages.values()):
        raise JourneyFailed(f"page processes and whether each loaded {HEAP_TRIM_MODULE}: {pages}")


def journey(app_binary: str, server_binary: str, probe: str, work: Path) -> None:
    clear_credential()
    server = GameServer(server_binary, work / "game.sqlite3", hatch_seconds=HATCH_SECONDS)
    server.start()
    app = App(app_binary, work / "home", server.url)
    app.point_at_server()
    before = Screen()
    try:
        app.start()
        overlay = app.overlay_window()
        if overlay is None:
            raise JourneyFailed("the overlay window showed and was gone again right after the start")
        x, y, width, height = window_geometry(overlay)
        wx, wy, ww, wh = work_area()
        if (x, width) != (wx, ww) or y + height != wy + wh:
            raise JourneyFailed(f"overlay at {x},{y} {width}x{height}, not along the bottom of {wx},{wy} {ww}x{wh}")

        state = wait_for(app.obs_state, 60, "the browser source to carry the run")
        if state.get("raw_status") != "egg" or state.get("level") != 1:
            raise JourneyFailed(f"first run is not a level-1 egg: {state}")
        cred = wait_for(credential, 30, "the sign-in in the credential store")
        run = server.run_of(cred.get("runToken", ""))
        if run.get("run_id") != cred.get("runId") or run.get("status") != "egg":
            raise JourneyFailed(f"server run {run} does not match the credential's run {cred.get('runId')}")
        store = app.store() or {}
        if store.get("config", {}).get("apiBaseUrl") != server.url:
            raise JourneyFailed(f"store file lost the server address: {store}")

        # The egg as a user sees it: new pixels in the overlay's right part, down at the bottom edge.
        box = wait_for(lambda: changed_box(before, Screen(), (x, y, width, height)), 30, "the egg on the screen")
        x0, y0, x1, y1 = box
        if x0 < x + width // 2 or y1 < y + height - 40 or x1 - x0 > 400:
            raise JourneyFailed(f"the drawing at {box} is not a pet at the right of the bottom edge")

        hatched = wait_for(lambda: (s := app.obs_state()) and s.get("raw_status") != "egg" and s,
                           HATCH_SECONDS + 40, "the egg to hatch")
        run = server.run_of(cred["runToken"])
        if run.get("status") == "egg" or hatched.get("raw_status") != run.get("status"):
            raise JourneyFailed(f"after hatching the page shows {hatched.get('raw_status')}, the server {run}")

        # The hatch plays its reaction (a 1.2 s jump, particles, a bubble for 3.6 s) at the display's rate; what
        # is checked is the breathing after it, against the hatched pet's own box (standing still), not the egg's.
        check_repaints_stay_on_pet(probe, app.overlay_window(), pet_box(before, app))
        check_page_processes_trim_their_heap(app)
        if not app.running():
            raise JourneyFailed(f"the app ended: {app.output()}")
    except JourneyFailed:
        print(app.log_text()[-3000:])
        raise
    finally:
        app.stop()
        server.stop()


if __name__ == "__main__":
    app_path, server_path, probe_path = sys.argv[1], sys.argv[2], sys.argv[3]
    with journey_folder("first") as folder:
        sys.exit(run_journey("first start", lambda: journey(app_path, server_path, probe_path, Path(folder))))
