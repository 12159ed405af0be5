#!/usr/bin/env python3
"""deploy/ansible/fleet-report over run directories as the playbook leaves them: every way a
station can come back is one row or more of the table, counted in the summary, and the exit
status is 0 only when every port was flashed.

usage: fleet_report_test.py SOURCE_DIR
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

REPORT = os.path.join(sys.argv.pop(1) if len(sys.argv) > 1 else ".", "deploy", "ansible", "fleet-report")


def outcome(port, result, seconds=23.5, verdict=None, error=None):
    return json.dumps({"type": "outcome", "version": 1, "status": 0, "result": result, "com": 1,
                       "port": port, "device": None, "stages": [], "verdict": verdict, "error": error,
                       "errors": [], "rack_port": port, "seconds": seconds})


# (name, {station: (problem, outcome lines or None)}, expected rows, expected summary, exit status)
CASES = [
    ("every port flashed",
     {"a": (None, [outcome("/dev/ttyUSB0", "flashed"), outcome("/dev/ttyUSB1", "flashed")])},
     [["a", "/dev/ttyUSB0", "flashed", "23.5 s"], ["a", "/dev/ttyUSB1", "flashed", "23.5 s"]],
     "2 flashed, 0 refused, 0 failed on 2 ports", 0),
    ("a refused modem fails the run",
     {"a": (None, [outcome("/dev/ttyUSB0", "flashed")]),
      "b": (None, [outcome("/dev/ttyS1", "refused", 4.5, "COM1 (/dev/ttyS1) was not flashed: not meant for it")])},
     [["a", "/dev/ttyUSB0", "flashed", "23.5 s"],
      ["b", "/dev/ttyS1", "refused", "4.5 s", "COM1 (/dev/ttyS1) was not flashed: not meant for it"]],
     "1 flashed, 1 refused, 0 failed on 2 ports", 1),
    ("a run-time error shows its error before the verdict",
     {"a": (None, [outcome("/dev/ttyUSB0", "run-time error", 0.2, "the modem was not flashed.", "No firmware.")])},
     [["a", "/dev/ttyUSB0", "run-time error", "0.2 s", "No firmware. The modem was not flashed."]],
     "0 flashed, 0 refused, 1 failed on 1 port", 1),
    ("a station that could not flash is a station apart",
     {"a": ("unreachable: Connection refused", None), "b": (None, [outcome("/dev/ttyUSB0", "flashed")]),
      "c": ("no vendor utility: /srv/P56UPD is not a file on the control machine", None)},
     [["a", "-", "station failed", "-", "unreachable: Connection refused"], ["b", "/dev/ttyUSB0", "flashed", "23.5 s"],
      ["c", "-", "station failed", "-", "no vendor utility: /srv/P56UPD is not a file on the control machine"]],
     "1 flashed, 0 refused, 0 failed on 1 port; 1 station unreachable; 1 station failed", 1),
    ("a record without outcomes is no success",
     {"a": (None, None)},
     [["a", "-", "station failed", "-", "no outcome came back from this station"]],
     "0 flashed, 0 refused, 0 failed on 0 ports; 1 station failed", 1),
    ("a line that is no outcome is reported, the others kept",
     {"a": (None, [outcome("/dev/ttyUSB0", "flashed"), "Segmentation fault"])},
     [["a", "/dev/ttyUSB0", "flashed", "23.5 s"],
      ["a", "-", "station failed", "-", "line 2 of its outcomes is no outcome object: Segmentation fault"]],
     "1 flashed, 0 refused, 0 failed on 1 port; 1 station failed", 1),
    ("empty outcomes",
     {"a": (None, [])},
     [["a", "-", "station failed", "-", "flash-rack ran but reported no port"]],
     "0 flashed, 0 refused, 0 failed on 0 ports; 1 station failed", 1),
    ("no station at all", {}, [], "no station took part in the run: nothing was flashed", 1),
]


class FleetReport(unittest.TestCase):
    def test_cases(self):
        for name, stations, rows, summary, status in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as run_dir:
                for station, (problem, lines) in stations.items():
                    with open(os.path.join(run_dir, station + ".station.json"), "w") as f:
                        json.dump({"host": station, "problem": problem}, f)
                    if lines is not None:
                        with open(os.path.join(run_dir, station + ".json"), "w") as f:
                            f.write("".join(line + "\n" for line in lines))
                run = subprocess.run([REPORT, run_dir], capture_output=True, text=True)
                self.assertEqual(run.returncode, status, run.stdout + run.stderr)
                lines = run.stdout.splitlines()
                self.assertRegex(lines[0], r"^HOST +PORT +OUTCOME +TIME +VERDICT$")
                self.assertEqual(len(lines) - 2, len(rows), run.stdout)
                self.assertEqual([self.split(line, len(row)) for line, row in zip(lines[1:-1], rows)], rows)
                self.assertEqual(lines[-1], summary)
                with open(os.path.join(run_dir, "fleet.txt")) as f:
                    self.assertEqual(f.read(), run.stdout, "the run's record is the table printed")

    @staticmethod
    def split(line, cells):
        # Columns stand two spaces apart or more; the verdict is the rest of the line.
        parts = [p.strip() for p in line.split("  ") if p.strip()]
        return parts[:cells - 1] + [" ".join(parts[cells - 1:])] if len(parts) >= cells else parts

    def test_wrong_command_line(self):
        run = subprocess.run([REPORT], capture_output=True, text=True)
        self.assertEqual(run.returncode, 2)
        self.assertIn("usage: fleet-report RUN_DIR", run.stderr)


if __name__ == "__main__":
    unittest.main()
