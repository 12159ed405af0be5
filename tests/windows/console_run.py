#!/usr/bin/env python3
"""Runs a program with a pseudo-terminal as its stdin, stdout and stderr, the way a user at a
console runs it, answers its question, and keeps what the terminal showed.

   console_run.py TRANSCRIPT PROMPT ANSWER -- COMMAND...
      Half a second after PROMPT has appeared on the terminal, ANSWER and a line end are typed. Everything the
      terminal showed goes to TRANSCRIPT (bytes as they came). Exits with the program's status, 125
      when the prompt never came within three minutes."""
import os
import pty
import select
import subprocess
import sys
import time


def main():
    transcript, prompt, answer = sys.argv[1], sys.argv[2].encode(), sys.argv[3].encode()
    command = sys.argv[sys.argv.index("--") + 1:]
    master, slave = pty.openpty()
    child = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave, start_new_session=True)
    os.close(slave)
    shown = b""
    answered = False
    deadline = time.monotonic() + 180
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.1)
        if ready:
            try:
                data = os.read(master, 65536)
            except OSError:
                data = b""
            if not data and child.poll() is not None:
                break
            shown += data
        elif child.poll() is not None:
            break
        if not answered and prompt in shown:
            # As a person would: a moment after the question is on the screen. A key typed in the
            # very instant Wine's console draws the prompt is sometimes lost to its line editing.
            time.sleep(0.5)
            os.write(master, answer + b"\r")
            answered = True
    with open(transcript, "wb") as f:
        f.write(shown)
    if child.poll() is None:
        child.kill()
        child.wait()
        return 125
    return child.returncode if answered else 125


if __name__ == "__main__":
    sys.exit(main())
