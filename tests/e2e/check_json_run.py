#!/usr/bin/env python3
"""Checks the stdout of a --json run: every line one JSON object of the schema in doc/json.md, the
outcome last and in agreement with the exit status.
   check_json_run.py STDOUT STDERR STATUS CASE PORT"""
import json
import sys

out_path, err_path, status, case, port = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
RESULTS = {0: "flashed", 1: "no modem", 2: "not flashed", 3: "refused", 4: "run-time error"}
FIELDS = {
    "log": {"text": str, "id": (int, type(None))},
    "row": {"com": int, "text": str},
    "step": {"step": int, "name": str},
    "answer": {"step": int, "question": str, "answer": str, "detail": (str, type(None))},
    "progress": {"stage": str, "sent": int, "total": int, "rate": (int, type(None))},
    "outcome": {"status": int, "result": str, "com": (int, type(None)), "port": (str, type(None)),
                "device": (str, type(None)), "stages": list, "verdict": (str, type(None)), "error": (str, type(None)), "errors": list},
}
problems = []


def check(condition, what):
    if not condition:
        problems.append(what)


with open(out_path, "rb") as f:
    raw = f.read()
objects = []
for number, line in enumerate(raw.decode("utf-8").split("\n")[:-1], 1):
    try:
        obj = json.loads(line)
    except ValueError as e:
        problems.append(f"line {number} is not JSON ({e}): {line!r}")
        continue
    check(isinstance(obj, dict), f"line {number} is no object")
    kind = obj.get("type")
    check(kind in FIELDS, f"line {number}: unknown type {kind!r}")
    check(obj.get("version") == 1, f"line {number}: version {obj.get('version')!r}")
    for name, types in FIELDS.get(kind, {}).items():
        check(name in obj and isinstance(obj[name], types) and not isinstance(obj[name], bool),
              f"line {number}: field {name!r} missing or of the wrong type")
    check(set(obj) == {"type", "version"} | set(FIELDS.get(kind, {})), f"line {number}: fields {sorted(obj)}")
    objects.append(obj)
check(raw.endswith(b"\n"), "stdout does not end with a line end")
outcomes = [o for o in objects if o.get("type") == "outcome"]
check(len(outcomes) == 1 and objects and objects[-1] is outcomes[0], "the outcome is not the one last object")
if outcomes:
    o = outcomes[0]
    check(o["status"] == status, f"outcome status {o['status']} but exit status {status}")
    check(o["result"] == RESULTS[status], f"result {o['result']!r} for status {status}")
    check((o["verdict"] is None) == (status == 0), f"verdict {o['verdict']!r} for status {status}")
    if status in (0, 2, 3, 4) and case != "usage":
        com = 1 if case == "port" else 2
        check(o["port"] == port and o["com"] == com, f"port {o['port']!r} com {o['com']!r}")
        check(o["device"] == "STRATA56 modem found.", f"device {o['device']!r}")
    else:
        check(o["com"] is None and o["port"] is None and o["device"] is None, "a port for a run that flashed none")
    err = open(err_path, encoding="utf-8").read()
    if case == "usage":
        # The usage text on stderr, naming the program that was run (the packed utility); the same
        # problem in the outcome; nothing else on stdout.
        problem = "--select takes a port number from 1 to 4, not '9'"
        check(err.startswith(f"utility: {problem}\nusage: utility ") and "--help" in err,
              f"no usage text on stderr: {err!r}")
        check(o["error"] == problem and o["errors"] == [] and o["stages"] == [], f"{o}")
        check(len(objects) == 1, f"{len(objects)} objects for a refused command line")
    elif status != 0:
        last = err.rstrip("\n").split("\n")[-1]
        check(last == f"pelmora-flash: {o['verdict']}", f"the verdict {o['verdict']!r} is not stderr's last line {last!r}")
    if case != "usage":
        check((o["error"] is not None) == (status == 4), f"error {o['error']!r} for status {status}")
    # Rows without a device are no errors; devices that were named and are missing are.
    check(not any(e.startswith(f"cannot open COM{n}: ") for e in o["errors"] for n in range(1, 5)),
          f"a row without a device among the errors: {o['errors']}")
    if case not in ("port", "usage"):
        check(any("none1): the device does not exist" in e for e in o["errors"]), f"errors {o['errors']}")
    if status == 4:
        check(f"pelmora-flash: {o['error']}\n" in err, "the error is not the error box's text on stderr")
    answers = [(a["question"], a["answer"]) for a in objects if a["type"] == "answer"]
    logs = [l for l in objects if l["type"] == "log"]
    check(all(l["id"] is not None for l in logs if l["text"] == "Complete."), "Complete. has no catalogue id")
    steps = [s["step"] for s in objects if s["type"] == "step"]
    check(case == "usage" or steps[:1] == [0], "the run does not start with step 0")
    if case in ("flashed", "port"):
        check(o["stages"] == ["boot", "main"], f"stages {o['stages']}")
        check(answers.count(("verdict", "Program was successful")) == 2, "no two verdicts")
        check(("start code", "Starting") in answers, "what StartModemCode heard is missing")
        progress = [p for p in objects if p["type"] == "progress"]
        check({p["stage"] for p in progress} == {"boot", "main"}, "progress lacks a stage")
        # 115200 baud carries 11520 bytes a second, whatever the pty swallows at once.
        check(all(p["rate"] is None or 0 < p["rate"] <= 11520 for p in progress), "a rate above the line's")
        check(any(p["sent"] == p["total"] for p in progress if p["stage"] == "main"), "main never reaches 100 %")
        check(steps[-1] == 99 and 90 in steps, f"steps {steps}")
    elif case == "nomodem":
        check([l["id"] for l in logs][-3:] == [3, 4, 14], "no 'No modems found' lines with their ids")
    elif case == "refused":
        check(("country", "refused") in answers, "the country answer is missing")
        check(o["stages"] == [], "stages for a refused modem")
    elif case == "uploadrefused":
        check(("programming", "not ready") in answers, "the refused upload is missing")
        check(o["stages"] == [] and "was not flashed" in o["verdict"], f"{o}")
    elif case == "uploadfailed":
        check(("upload", "failed") in answers, "the failed upload is missing")
        check("main" not in o["stages"], f"stages {o['stages']}")

for p in problems:
    print(p, file=sys.stderr)
sys.exit(1 if problems else 0)
