#!/usr/bin/env python3
"""One program's man page: it renders without a complaint from mandoc's lint or from groff, every
section heading is a heading, and it holds every option and every exit status the program itself
names. The options come from the program: the option table and usage lines of its --help (which
its command-line parser writes), and for flash-rack also the options its own case statement takes.

usage: man_page_test.py BIN_DIR SOURCE_DIR PROGRAM
"""
import os
import re
import subprocess
import sys
import unittest

BIN, SOURCE, PROGRAM = sys.argv[1:4]
del sys.argv[1:4]
PAGE = os.path.join(SOURCE, "doc", "man", PROGRAM + ".1")
RACK = os.path.join(SOURCE, "scripts", "flash-rack")

# A word that is an option: --long, -s, or the debug switch /kx.
OPTION = r"(?<![\w/-])(--[a-z0-9][a-z0-9-]*|-[a-zA-Z](?![\w-])|/[kK][xX](?!\w))"


def run(args, **kwargs):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    env["QT_QPA_PLATFORM"] = "offscreen"
    return subprocess.run(args, capture_output=True, text=True, env=env, timeout=60, **kwargs)


def program_path():
    return RACK if PROGRAM == "flash-rack" else os.path.join(BIN, PROGRAM)


def help_text():
    done = run([program_path(), "--help"])
    if done.returncode != 0:
        raise AssertionError(f"{PROGRAM} --help exited {done.returncode}: {done.stderr}")
    return done.stdout


def help_options(text):
    """The options of the --help option table (two spaces in, then the option) and of the usage."""
    options = set()
    for line in text.splitlines():
        head = re.match(r"^  ([-/]\S.*?)(?:\s{2,}|$)", line)
        if head:
            options.update(re.findall(OPTION, head.group(1)))
    usage = re.search(r"^usage:.*?(?=\n\n)", text, re.S | re.M)
    if usage:
        options.update(re.findall(OPTION, usage.group(0)))
    if PROGRAM == "flash-rack":
        # The rack's help is prose; its usage lines are the ones that start with its name.
        for line in text.splitlines():
            if line.strip().startswith("flash-rack "):
                options.update(re.findall(OPTION, line))
    return options


def rack_parser_options():
    """What the rack's own case statement takes, but its re-entry into itself (--one)."""
    with open(RACK, encoding="utf-8") as f:
        source = f.read()
    arms = re.findall(r"^\s+(-[^()\s]*)\)", source, re.M)
    options = set()
    for arm in arms:
        for word in arm.split("|"):
            word = word.split("=")[0]
            if re.fullmatch(r"--?[a-z][a-z-]*", word) and word != "--one":
                options.add(word)
    return options


def page_source():
    with open(PAGE, encoding="utf-8") as f:
        return f.read()


def page_words(source):
    """The page's text as a reader sees the words: escapes and fonts gone, --x1 .. --x4 spelled out."""
    text = source.replace("\\-", "-")
    text = re.sub(r"\\f[BIRP]|\\f\(..|\\&|\\\(..", "", text)
    for line in text.splitlines():
        for name, first, last in re.findall(r"--([a-z-]+?)(\d)\b.*?\.\..*?--\1(\d)\b", line):
            text += "\n" + " ".join(f"--{name}{n}" for n in range(int(first), int(last) + 1))
    return text


def section(source, title):
    found = re.search(r"^\.SH \"?" + title + r"\"?\n(.*?)(?=^\.SH |\Z)", source, re.S | re.M)
    return found.group(1) if found else ""


def statuses_of_help(text):
    found = re.search(r"exit status.*?(?=\n\n|\Z)", text, re.S | re.I)
    if not found:
        return set()
    return set(re.findall(r"(?<![\w.:/-])(\d)(?![\w.:/-])", found.group(0)))


def statuses_of_page(source):
    return set(re.findall(r"^\.(?:B|IP|TP)\s+(\d+)\s*$", section(source, "EXIT STATUS"), re.M))


class ManPage(unittest.TestCase):
    def test_renders_without_a_complaint(self):
        lint = subprocess.run(["mandoc", "-T", "lint", "-W", "warning", PAGE], capture_output=True, text=True)
        self.assertEqual((lint.returncode, lint.stdout + lint.stderr), (0, ""))
        groff = subprocess.run(["groff", "-ww", "-z", "-man", PAGE], capture_output=True, text=True)
        self.assertEqual((groff.returncode, groff.stdout + groff.stderr), (0, ""))

    def test_headings_are_headings_and_no_request_shows_through(self):
        source = page_source()
        for title in re.findall(r"^\.SH (.*)$", source, re.M):
            self.assertRegex(title, r'^"?[A-Z][A-Z ]*"?$')
        shown = subprocess.run(["mandoc", "-T", "utf8", "-O", "width=200", PAGE], capture_output=True, text=True)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        rendered = re.sub(r".\x08", "", shown.stdout)
        self.assertNotRegex(rendered, r"\.(?:TP|IP|PP|LP|SH|SS|BR|BI|IB|IR|RI|RB|RS|RE|nf|fi|br|sp)(?=\s|$)")

    def test_every_option_of_the_program_is_in_its_page(self):
        text = help_text()
        options = help_options(text)
        if PROGRAM == "flash-rack":
            taken = rack_parser_options()
            self.assertTrue(taken, "no option found in the rack's case statement")
            self.assertEqual(sorted(taken - options), [], "taken by flash-rack but not in its --help")
            options |= taken
        self.assertIn("--help", options)
        words = page_words(page_source())
        missing = [o for o in sorted(options) if not re.search(r"(?<![\w-])" + re.escape(o) + r"(?![\w-])", words)]
        self.assertEqual(missing, [], f"in {PROGRAM} --help but not in {PROGRAM}.1")

    def test_every_option_the_page_lists_is_the_programs(self):
        options = help_options(help_text())
        if PROGRAM == "flash-rack":
            options |= rack_parser_options()
        listed = set()
        heads = re.findall(r"^\.TP\n(.*)$", page_words(section(page_source(), "OPTIONS")), re.M)
        for head in heads:
            listed.update(re.findall(OPTION, head))
        self.assertTrue(listed, f"{PROGRAM}.1 lists no option")
        self.assertEqual(sorted(listed - options), [], f"in {PROGRAM}.1 but not in {PROGRAM} --help")

    def test_page_and_help_name_the_same_exit_statuses(self):
        from_help = statuses_of_help(help_text())
        from_page = statuses_of_page(page_source())
        self.assertIn("0", from_help, f"{PROGRAM} --help names no exit status")
        self.assertEqual(from_page, from_help)


if __name__ == "__main__":
    unittest.main()
