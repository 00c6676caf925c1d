"""Journey: the app on a desktop whose Secret Service is missing or hangs. With no
Secret Service on its session bus the pet appears as usual, the pages create and
keep their run, and SIGINT ends the app at once with exit code 0. With a keyring
daemon that owns the name but answers nothing (stopped), the pet still appears as
usual, one line in the log says why the sign-in waits, the sign-in is written into
the keyring once it answers again, and SIGTERM ends the app at once with exit
code 0.

    keyring_journey.py APP SERVER
"""
import signal
import sys
import time
from contextlib import contextmanager
from pathlib import Path

from journey import App, credential, GameServer, journey_folder, run_journey
from session_bus import PrivateSessionBus
from waiting import JourneyFailed, wait_for

# The app draws its pet a few seconds after its start (over 10 s on a busy machine);
# a main loop that waits on a hung keyring cannot draw it before D-Bus's 25 s
# timeout of the first call has run out.
PET_WITHIN_S = 22
# The app ends on its own within its 1.5 s grace; more than this is a hang, which
# a hung keyring would make 25 s long. A busy machine takes a moment to reap it.
END_WITHIN_S = 4.0
NO_ANSWER_LINE = "credential_store: Der Schlüsselbund antwortet nicht"


def start_and_see_the_pet(app: App) -> None:
    started = time.monotonic()
    app.start()
    wait_for(lambda: "JS: rendered egg" in app.log_text(), PET_WITHIN_S, "the pet drawn on the overlay")
    shown_s = time.monotonic() - started
    print(f"pet shown {shown_s:.1f} s after the start")
    # wait_for gives every wait at least a minute; the bound that counts is this one.
    if shown_s > PET_WITHIN_S:
        raise JourneyFailed(f"the pet was drawn {shown_s:.1f} s after the start, not within {PET_WITHIN_S} s")
    wait_for(lambda: (app.obs_state() or {}).get("raw_status"), 30, "the pages to create their run")


def end_by_signal(app: App, signum: int) -> None:
    sent = time.monotonic()
    app.process.send_signal(signum)
    try:
        code = app.process.wait(timeout=END_WITHIN_S + 3)
    except Exception as err:
        raise JourneyFailed(f"{signal.Signals(signum).name} did not end the app: {err}")
    took = time.monotonic() - sent
    app.process = None
    if code != 0 or took > END_WITHIN_S:
        raise JourneyFailed(f"{signal.Signals(signum).name} ended the app with {code} after {took:.2f} s")


@contextmanager
def app_on_private_bus(app_binary: str, server: GameServer, folder: Path, with_keyring: bool):
    """The app in its own home on a session bus of its own; its log is printed on failure."""
    bus = PrivateSessionBus(folder / "bus", with_keyring=with_keyring)
    app = App(app_binary, folder / "home", server.url)
    app.env.update(bus.env)
    app.point_at_server()
    try:
        yield app, bus
    except JourneyFailed:
        print(app.log_text()[-2500:], app.output())
        raise
    finally:
        app.stop()
        bus.stop()


def without_secret_service(app_binary: str, server: GameServer, work: Path) -> None:
    with app_on_private_bus(app_binary, server, work / "none", with_keyring=False) as (app, _):
        start_and_see_the_pet(app)
        end_by_signal(app, signal.SIGINT)


def with_a_keyring_that_does_not_answer(app_binary: str, server: GameServer, work: Path) -> None:
    with app_on_private_bus(app_binary, server, work / "hung", with_keyring=True) as (app, bus):
        bus.keyring.send_signal(signal.SIGSTOP)
        start_and_see_the_pet(app)
        wait_for(lambda: NO_ANSWER_LINE in app.log_text(), 10, "the log line that the keyring does not answer")
        bus.keyring.send_signal(signal.SIGCONT)
        saved = wait_for(lambda: credential(bus.env), 30, "the sign-in in the keyring once it answers")
        run = server.run_of(saved.get("runToken", ""))
        if run.get("run_id") != saved.get("runId"):
            raise JourneyFailed(f"the keyring holds {saved}, the server knows {run}")
        if app.log_text().count(NO_ANSWER_LINE) != 1:
            raise JourneyFailed("the waiting keyring was logged more than once")
        end_by_signal(app, signal.SIGTERM)


def journey(app_binary: str, server_binary: str, work: Path) -> None:
    server = GameServer(server_binary, work / "game.sqlite3", hatch_seconds=600)
    server.start()
    try:
        without_secret_service(app_binary, server, work)
        with_a_keyring_that_does_not_answer(app_binary, server, work)
    finally:
        server.stop()


if __name__ == "__main__":
    app_path, server_path = sys.argv[1], sys.argv[2]
    with journey_folder("keyring") as folder:
        sys.exit(run_journey("keyring", lambda: journey(app_path, server_path, Path(folder))))
