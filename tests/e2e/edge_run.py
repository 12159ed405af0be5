#!/usr/bin/env python3
"""Runs a program the way the edge cases of a headless run need, and exits with its status (128 + N
when signal N ended it).

   edge_run.py stop MS OUT ERR -- COMMAND...
      stdout to OUT, stderr to ERR, no stdin; SIGTERM MS milliseconds after the program's own code
      began. Before that the dynamic loader is still mapping its libraries and no program can
      answer a signal; the moment its code runs shows as the stop signals held (SigBlk in
      /proc/PID/status), which is the first thing its main does, or as SIGTERM caught once the
      signal pipe has taken them.

   edge_run.py terminal [--columns N] [--stdin] [--type-ahead TEXT] [--answer PROMPT TEXT]
                        OUT SCREEN -- COMMAND...
      stdout to OUT; stderr on a pseudo-terminal N columns wide (80 unless told), whose output
      (what the screen would show, the echo of typed keys included) goes to SCREEN. With --stdin
      stdin is the same terminal; TEXT of --type-ahead is typed at once, before the program can
      ask anything, and the TEXT of --answer once PROMPT is on the screen."""
import argparse
import fcntl
import os
import select
import signal
import struct
import subprocess
import sys
import termios
import time

TERM_BIT = 1 << (signal.SIGTERM - 1)


def status_of(returncode):
    return 128 - returncode if returncode < 0 else returncode


def signals_held(pid):
    # Held from main's first line, then caught once the signal pipe takes them: on a loaded machine
    # the poll below may only see the second.
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(("SigBlk:", "SigCgt:")) and int(line.split()[1], 16) & TERM_BIT != 0:
                    return True
    except FileNotFoundError:
        pass
    return False


def stop(args):
    with open(args.out, "wb") as out, open(args.err, "wb") as err:
        child = subprocess.Popen(args.command, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        deadline = time.monotonic() + 10
        while not signals_held(child.pid):
            if child.poll() is not None or time.monotonic() > deadline:
                print("edge_run: the program never held its stop signals", file=sys.stderr)
                child.kill()
                child.wait()
                return 125
        time.sleep(args.ms / 1000)
        child.send_signal(signal.SIGTERM)
        return status_of(child.wait(timeout=60))


def terminal(args):
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, args.columns, 0, 0))
    stdin = slave if args.stdin else subprocess.DEVNULL
    with open(args.out, "wb") as out:
        child = subprocess.Popen(args.command, stdin=stdin, stdout=out, stderr=slave)
    os.close(slave)
    if args.type_ahead:
        os.write(master, args.type_ahead.encode())
    screen = b""
    answered = args.answer is None
    deadline = time.monotonic() + 200
    while True:
        ready, _, _ = select.select([master], [], [], 0.1)
        if ready:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # every end of the terminal's slave side is closed
                chunk = b""
            if not chunk and child.poll() is not None:
                break
            screen += chunk
        elif child.poll() is not None:
            break
        if not answered and args.answer[0].encode() in screen:
            os.write(master, args.answer[1].encode())
            answered = True
        if time.monotonic() > deadline:
            child.kill()
            break
    os.close(master)
    with open(args.screen, "wb") as f:
        f.write(screen)
    return status_of(child.wait())


def main():
    parser = argparse.ArgumentParser()
    modes = parser.add_subparsers(dest="mode", required=True)
    s = modes.add_parser("stop")
    s.add_argument("ms", type=int)
    s.add_argument("out")
    s.add_argument("err")
    s.add_argument("command", nargs="+")
    t = modes.add_parser("terminal")
    t.add_argument("--columns", type=int, default=80)
    t.add_argument("--stdin", action="store_true")
    t.add_argument("--type-ahead")
    t.add_argument("--answer", nargs=2, metavar=("PROMPT", "TEXT"))
    t.add_argument("out")
    t.add_argument("screen")
    t.add_argument("command", nargs="+")
    args = parser.parse_args()
    sys.exit(stop(args) if args.mode == "stop" else terminal(args))


if __name__ == "__main__":
    main()
