"""Journey: the app's data folder cannot be written (a read-only mount of it, in a mount namespace
of the app's own). The app still starts and shows the pet. It says once on standard error that
client.log cannot be written, and a save of the settings that fails (a switch picked from the tray)
is logged where logging still works: the log share. "Beenden" still ends it with code 0.

    read_only_store_journey.py APP SERVER
"""
import os
import sys
from pathlib import Path

from journey import App, clear_credential, GameServer, journey_folder, run_journey
from waiting import JourneyFailed, wait_for
from tray import click_tray_entry, quit_by_tray, tray_entries, tray_layout

READ_ONLY = "Read-only file system (os error 30)"
SAVE_FAILED = f"STORE run_store.json not saved ({READ_ONLY})"
SWITCH = "Schlafmodus"


def read_only_mount_of(folder: Path) -> list[str]:
    """Runs the app in a mount namespace of its own in which `folder` is a read-only mount of itself,
    so that root cannot write there either. Without root the namespace comes with a user namespace."""
    as_root = [] if os.geteuid() == 0 else ["--map-root-user"]
    mount_then_run = 'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && exec "$@"'
    return ["unshare", "--mount", "--propagation", "private", *as_root, "sh", "-c", mount_then_run, str(folder)]


def share_log(share: Path) -> str:
    texts = []
    for path in sorted((share / "Vesk_Lumo_Lumo" / "logs").glob("client_*.log")):
        texts.append(path.read_text(errors="replace"))
    return "".join(texts)


def journey(app_binary: str, server_binary: str, work: Path) -> None:
    clear_credential()
    server = GameServer(server_binary, work / "game.sqlite3", hatch_seconds=8)
    server.start()
    app = App(app_binary, work / "home", server.url)
    app.point_at_server()
    stored_before = app.store_path.read_text()
    share = work / "share"
    share.mkdir()
    app.env["VESK_LOG_SHARE"] = str(share)
    app.start_through = read_only_mount_of(app.data_dir)
    try:
        app.start()
        wait_for(lambda: "STARTUP v=" in share_log(share), 60, "the start-up line on the log share")
        bus_name, layout = wait_for(lambda: tray_layout(app.process.pid), 60, "the tray menu on D-Bus")
        click_tray_entry(bus_name, tray_entries(layout)[SWITCH][0])
        wait_for(lambda: SAVE_FAILED in share_log(share), 60, f"the log line {SAVE_FAILED!r} on the log share")
        if not app.running():
            raise JourneyFailed(f"the app ended: {app.output()}")
        if quit_by_tray(app, bus_name) != 0:
            raise JourneyFailed("'Beenden' did not end the app with code 0")

        output = (app.home / "app.out").read_text(errors="replace")
        said = [line for line in output.splitlines() if line.startswith("diagnostic log: ")]
        expected = f"diagnostic log: cannot write {app.log_path} ({READ_ONLY});"
        if len(said) != 1 or not said[0].startswith(expected):
            raise JourneyFailed(f"standard error should say once {expected!r}, said: {said}\n{output[-4000:]}")
        if app.log_path.exists():
            raise JourneyFailed("client.log was written into the read-only folder")
        if app.store_path.read_text() != stored_before:
            raise JourneyFailed("the store file changed in the read-only folder")
    finally:
        app.stop()
        server.stop()


def main() -> int:
    app_binary, server_binary = sys.argv[1], sys.argv[2]
    with journey_folder("read-only-store") as tmp:
        return run_journey("a read-only data folder is heard of",
                           lambda: journey(app_binary, server_binary, Path(tmp)))


if __name__ == "__main__":
    sys.exit(main())
