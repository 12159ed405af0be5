#!/usr/bin/env python3
"""Stops a --json run of the utility at a chosen moment of the flash, and holds what the run said
against what the simulated modem itself holds.

   ground_truth.py stop --at WHEN (--signal NAME | --ctrl-c) --sim-log LOG --mark MARK OUT ERR -- COMMAND...
      stdout (the JSON objects) to OUT, stderr to ERR. WHEN: main-half (the main upload's progress
      has passed half its bytes) or main-pause (the main code's verdict was heard and the utility
      waits before starting the modem's code). --signal sends SIGTERM, SIGINT or SIGHUP, with stdin
      not a terminal. --ctrl-c makes a pseudo-terminal the program's stdin and controlling terminal
      and types Ctrl-C on it twice: the second only once the first was warned of and the upload
      went on. MARK gets the number of commands in the simulator's LOG at the stop. Exits with the
      program's status (128 + N when signal N ended it), 125 when the moment never came, 126 when
      the first Ctrl-C ended the run.

   ground_truth.py check --account FILE --err ERR [--json OUT] [--sim-log LOG --mark MARK]
      The verdict line (last on stderr) claims nothing the modem's account denies; the JSON
      outcome's stages are the stages the account has whole, and its verdict is stderr's; no
      command reached the simulator after the stop."""
import argparse
import fcntl
import json
import os
import signal
import subprocess
import sys
import termios
import time

WARNING = "Press Ctrl-C again to stop."
PREFIX = "pelmora-flash: "


def json_objects(path):
    try:
        with open(path, "rb") as f:
            lines = f.read().split(b"\n")[:-1]  # the last piece may still be being written
    except FileNotFoundError:
        return []
    objects = []
    for line in lines:
        try:
            objects.append(json.loads(line))
        except ValueError:
            pass
    return objects


def main_progress(objects):
    sent = [o for o in objects if o.get("type") == "progress" and o.get("stage") == "main"]
    return sent[-1] if sent else None


def moment_came(objects, when):
    if when == "main-half":
        last = main_progress(objects)
        return last is not None and 2 * last["sent"] >= last["total"]
    # The log line after the main verdict opens the pause before the modem's code is started.
    after_verdict = False
    for o in objects:
        if o.get("type") == "step":
            after_verdict = o.get("name") == "main verdict"
        elif after_verdict and o.get("type") == "log" and o.get("text") == "Checking modem integrity...":
            return True
    return False


def commands_logged(sim_log):
    with open(sim_log, encoding="utf-8", errors="replace") as f:
        return sum(1 for line in f if line.startswith("modem-sim: < "))


def wait_for(condition, child, seconds):
    deadline = time.monotonic() + seconds
    while not condition():
        if child.poll() is not None or time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


def status_of(returncode):
    return 128 - returncode if returncode < 0 else returncode


def give_up(child, why, code):
    print(f"ground_truth: {why}", file=sys.stderr)
    if child.poll() is None:
        child.kill()
    child.wait()
    return code


def stop(args):
    master = None
    with open(args.out, "wb") as out, open(args.err, "wb") as err:
        if args.ctrl_c:
            master, slave = os.openpty()

            def take_terminal():
                # A session of its own whose controlling terminal is the pty: Ctrl-C typed there
                # reaches it as from a keyboard.
                fcntl.ioctl(0, termios.TIOCSCTTY, 0)

            child = subprocess.Popen(args.command, stdin=slave, stdout=out, stderr=err, start_new_session=True,
                                     preexec_fn=take_terminal)
            os.close(slave)
            os.set_blocking(master, False)
        else:
            child = subprocess.Popen(args.command, stdin=subprocess.DEVNULL, stdout=out, stderr=err)

    def drain():
        # The terminal echoes ^C; nobody else reads it.
        if master is not None:
            try:
                os.read(master, 65536)
            except OSError:
                pass

    def came():
        drain()
        return moment_came(json_objects(args.out), args.at)

    if not wait_for(came, child, 180):
        return give_up(child, f"the moment {args.at} never came", 125)
    if args.at == "main-pause":
        time.sleep(0.5)  # well inside the pause, which lasts seconds
    if args.ctrl_c:
        before = main_progress(json_objects(args.out))
        os.write(master, b"\x03")

        def warned():
            drain()
            with open(args.err, encoding="utf-8", errors="replace") as f:
                return WARNING in f.read()

        if not wait_for(warned, child, 30):
            return give_up(child, "the first Ctrl-C: no warning" if child.poll() is None
                           else "the run ended after the first Ctrl-C", 126)

        def went_on():
            drain()
            now = main_progress(json_objects(args.out))
            return before is None or (now is not None and now["sent"] > before["sent"])

        if not wait_for(went_on, child, 30):
            return give_up(child, "the upload did not go on after the first Ctrl-C", 126)
        with open(args.mark, "w") as f:
            f.write(str(commands_logged(args.sim_log)))
        os.write(master, b"\x03")
    else:
        with open(args.mark, "w") as f:
            f.write(str(commands_logged(args.sim_log)))
        child.send_signal(getattr(signal, "SIG" + args.signal))
    try:
        deadline = time.monotonic() + 60
        while child.poll() is None and time.monotonic() < deadline:
            drain()
            time.sleep(0.05)
        if child.poll() is None:
            return give_up(child, "the program did not end within a minute of the stop", 125)
        return status_of(child.returncode)
    finally:
        if master is not None:
            os.close(master)


def check(args):
    problems = []
    with open(args.account, encoding="utf-8") as f:
        account = json.load(f)
    with open(args.err, encoding="utf-8", errors="replace") as f:
        err_lines = f.read().splitlines()
    held, boot, main = account["held"], account["boot"], account["main"]
    verdict = err_lines[-1] if err_lines and err_lines[-1].startswith(PREFIX) else None
    if verdict is not None:
        # Each claim of the sentence, and what the modem must then hold.
        claims = [
            ("did not arrive whole", held == "incomplete"),
            ("incomplete code", held == "incomplete"),
            ("was flashed:", held == "new" and account["reset_whole"]),
            ("nothing was written", held == "old"),
            ("the boot code was written but the main code was not", boot == "whole" and main == "none"),
            ("waits in its boot loader", account["in_boot_loader"]),
        ]
        for words, holds in claims:
            if words in verdict and not holds:
                problems.append(f"the verdict says {words!r}, but the modem holds {json.dumps(account)}")
    if args.json:
        outcomes = [o for o in json_objects(args.json) if o.get("type") == "outcome"]
        if len(outcomes) != 1:
            problems.append(f"{len(outcomes)} outcome objects on stdout")
        else:
            outcome = outcomes[0]
            whole = [stage for stage in ("boot", "main") if account[stage] == "whole"]
            if outcome["stages"] != whole:
                problems.append(f"the outcome's stages are {outcome['stages']}, the modem has {whole} whole")
            said = None if verdict is None else verdict[len(PREFIX):]
            if outcome["verdict"] != said:
                problems.append(f"the outcome's verdict {outcome['verdict']!r} is not stderr's {said!r}")
    if args.sim_log:
        with open(args.mark, encoding="utf-8") as f:
            at_stop = int(f.read())
        with open(args.sim_log, encoding="utf-8", errors="replace") as f:
            commands = [line.rstrip("\n") for line in f if line.startswith("modem-sim: < ")]
        if len(commands) != at_stop:
            problems.append(f"commands reached the modem after the stop: {commands[at_stop:]}")
    for problem in problems:
        print(f"ground_truth: {problem}", file=sys.stderr)
    return 1 if problems else 0


def main():
    parser = argparse.ArgumentParser()
    modes = parser.add_subparsers(dest="mode", required=True)
    s = modes.add_parser("stop")
    s.add_argument("--at", choices=("main-half", "main-pause"), required=True)
    how = s.add_mutually_exclusive_group(required=True)
    how.add_argument("--signal", choices=("TERM", "INT", "HUP"))
    how.add_argument("--ctrl-c", action="store_true")
    s.add_argument("--sim-log", required=True)
    s.add_argument("--mark", required=True)
    s.add_argument("out")
    s.add_argument("err")
    s.add_argument("command", nargs="+")
    c = modes.add_parser("check")
    c.add_argument("--account", required=True)
    c.add_argument("--err", required=True)
    c.add_argument("--json")
    c.add_argument("--sim-log")
    c.add_argument("--mark")
    args = parser.parse_args()
    sys.exit(stop(args) if args.mode == "stop" else check(args))


if __name__ == "__main__":
    main()
