#!/usr/bin/env python3
"""The translations of pelmora-flash's own texts.

  po_tool.py update SOURCE_ROOT        makes po/pelmora-flash.pot from the sources, merges it into each .po
  po_tool.py table OUT.cpp LANG=FILE.po...   writes the table the programs are built with
  po_tool.py check SOURCE_ROOT         fails when a .po file is not sound, lacks a translation, or its
                                       placeholders differ from the English; or the template is stale
"""
import os
import re
import subprocess
import sys
import tempfile

DOMAIN = "pelmora-flash"
LANGUAGES = ["de", "fr", "it", "es"]
# The folders of the programs the user runs; the vendors' and developers' tools stay English.
SOURCE_DIRS = ["app", "cli", "frontends", "messages", "modem", "payload", "platform", "session", "state", "ui"]
PLACEHOLDER = re.compile(r"\{[1-9]\}")


def unquote(text):
    out = []
    i = 0
    escapes = {"n": "\n", "t": "\t", '"': '"', "\\": "\\", "r": "\r"}
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            out.append(escapes.get(text[i + 1], text[i + 1]))
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


def read_po(path):
    """The entries of a .po file: (msgid, msgstr, fuzzy), the header left out."""
    entries = []
    current = None
    field = None
    fuzzy = False

    def close():
        nonlocal current
        if current is not None and current.get("msgid", "") != "" and not current.get("obsolete"):
            entries.append((current["msgid"], current.get("msgstr", ""), current.get("fuzzy", False)))
        current = None

    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.rstrip("\n")
            if line.startswith("#~"):
                continue
            if line.startswith("#,"):
                close()
                fuzzy = "fuzzy" in line
                continue
            if line.startswith("#") or not line.strip():
                if not line.strip():
                    close()
                continue
            m = re.match(r'^(msgid|msgstr|msgctxt|msgid_plural)(\[\d+\])?\s+"(.*)"$', line)
            if m:
                if m.group(1) == "msgid":
                    close()
                    current = {"fuzzy": fuzzy}
                    fuzzy = False
                field = m.group(1)
                current[field] = unquote(m.group(3))
                continue
            m = re.match(r'^"(.*)"$', line)
            if m and current is not None and field:
                current[field] += unquote(m.group(1))
                continue
            raise SystemExit(f"{path}: cannot read the line {line!r}")
    close()
    return entries


def c_literal(data):
    """data (bytes) as a C++ string literal, split behind each escape so no letter joins it."""
    parts = []
    run = ""
    for b in data:
        ch = chr(b)
        if 0x20 <= b < 0x7F and ch not in '"\\?':
            run += ch
        else:
            parts.append(run + ("\\%03o" % b))
            run = ""
    parts.append(run)
    return " ".join('"' + p + '"' for p in parts if p != "") or '""'


def windows_1252(text, where):
    try:
        return text.encode("cp1252")
    except UnicodeEncodeError as e:
        raise SystemExit(f"{where}: {text!r} has a character Windows-1252 lacks ({e})")


def table(out_path, pairs):
    columns = []
    for pair in pairs:
        lang, path = pair.split("=", 1)
        columns.append((lang, {msgid: msgstr for msgid, msgstr, fuzzy in read_po(path) if msgstr and not fuzzy}))
    english = sorted({msgid for _, texts in columns for msgid in texts}, key=lambda t: windows_1252(t, "msgid"))
    lines = [
        "// Generated from po/*.po by po/po_tool.py: edit the .po files, not this.",
        '#include "messages/own_text_table.h"',
        "",
        "#include <iterator>",
        "",
        "namespace {",
        "constexpr std::string_view TableLanguages[] = {" + ", ".join(f'"{lang}"' for lang, _ in columns) + "};",
        "constexpr bool SameLanguages() {",
        "  if (std::size(TableLanguages) + 1 != Languages.size()) return false;",
        "  for (std::size_t i = 0; i < std::size(TableLanguages); ++i) {",
        "    if (TableLanguages[i] != Languages[i + 1].Code) return false;",
        "  }",
        "  return true;",
        "}",
        'static_assert(SameLanguages(), "po/ holds one .po file for each language but English, in the order of Languages");',
        "}  // namespace",
        "",
        "const OwnTextRow OwnTexts[] = {",
    ]
    for msgid in english:
        cells = []
        for lang, texts in columns:
            cells.append(c_literal(windows_1252(texts[msgid], f"{lang}.po")) if msgid in texts else "nullptr")
        lines.append("    {" + c_literal(windows_1252(msgid, "msgid")) + ", {" + ", ".join(cells) + "}},")
    if not english:
        lines.append("    {\"\", {}},")
    lines.append("};")
    lines.append(f"const std::size_t OwnTextCount = {len(english)};")
    text = "\n".join(lines) + "\n"
    if os.path.exists(out_path) and open(out_path, encoding="ascii").read() == text:
        return
    with open(out_path, "w", encoding="ascii") as f:
        f.write(text)


def sources(root):
    found = []
    for folder in SOURCE_DIRS:
        for base, _, files in os.walk(os.path.join(root, folder)):
            found += [os.path.relpath(os.path.join(base, n), root) for n in files if n.endswith((".cpp", ".h"))]
    return sorted(found)


def make_template(root, out_path):
    subprocess.run(
        ["xgettext", "--language=C++", "--keyword=", "--keyword=Tr:1", "--keyword=TrLater:1", "--keyword=Own:2", "--from-code=UTF-8", "--add-comments=TRANSLATORS:",
         "--add-location=file", "--sort-output", "--no-wrap", f"--package-name={DOMAIN}", "--msgid-bugs-address=-",
         "--copyright-holder=", "-o", out_path] + sources(root),
        cwd=root, check=True)


def update(root):
    pot = os.path.join(root, "po", DOMAIN + ".pot")
    make_template(root, pot)
    for lang in LANGUAGES:
        po = os.path.join(root, "po", lang + ".po")
        if not os.path.exists(po):
            subprocess.run(["msginit", "--no-translator", "--no-wrap", "-l", lang, "-i", pot, "-o", po], check=True)
            with open(po, encoding="utf-8") as f:
                text = f.read()
            with open(po, "w", encoding="utf-8") as f:
                f.write(re.sub(r"charset=[\w-]+", "charset=UTF-8", text, count=1))
        subprocess.run(["msgmerge", "--quiet", "--update", "--backup=none", "--no-wrap", "--sort-output", po, pot],
                       check=True)


def short(text):
    return repr(text if len(text) <= 70 else text[:67] + "...")


def check(root):
    faults = []
    pot = os.path.join(root, "po", DOMAIN + ".pot")
    with tempfile.TemporaryDirectory() as tmp:
        fresh = os.path.join(tmp, "fresh.pot")
        make_template(root, fresh)
        wanted = {msgid for msgid, _, _ in read_po(fresh)}
    kept = {msgid for msgid, _, _ in read_po(pot)}
    for msgid in sorted(wanted - kept):
        faults.append(f"{DOMAIN}.pot: lacks {short(msgid)} (run po/po_tool.py update)")
    for msgid in sorted(kept - wanted):
        faults.append(f"{DOMAIN}.pot: holds {short(msgid)}, which no source has any more (run po/po_tool.py update)")
    for msgid in wanted:
        if not msgid.isascii():
            faults.append(f"sources: {msgid!r} is not plain ASCII; the English texts are")
    for lang in LANGUAGES:
        po = os.path.join(root, "po", lang + ".po")
        rc = subprocess.run(["msgfmt", "--check", "-o", os.devnull, po], capture_output=True, text=True)
        if rc.returncode != 0:
            faults.append(f"{lang}.po: msgfmt --check: {rc.stderr.strip()}")
        texts = {msgid: (msgstr, fuzzy) for msgid, msgstr, fuzzy in read_po(po)}
        for msgid in sorted(wanted):
            msgstr, fuzzy = texts.get(msgid, ("", False))
            if not msgstr or fuzzy:
                faults.append(f"{lang}.po: no translation of {short(msgid)}")
                continue
            if sorted(PLACEHOLDER.findall(msgstr)) != sorted(PLACEHOLDER.findall(msgid)):
                faults.append(f"{lang}.po: the placeholders of {short(msgstr)} differ from those of {short(msgid)}")
            if msgstr.startswith(" ") != msgid.startswith(" ") or msgstr.endswith((" ", "\n")) != msgid.endswith((" ", "\n")):
                faults.append(f"{lang}.po: {short(msgstr)} does not begin and end as {short(msgid)} does")
            try:
                msgstr.encode("cp1252")
            except UnicodeEncodeError:
                faults.append(f"{lang}.po: {msgstr!r} has a character Windows-1252 lacks")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


def main(argv):
    if len(argv) >= 3 and argv[1] == "table":
        table(argv[2], argv[3:])
        return 0
    if len(argv) == 3 and argv[1] == "update":
        update(argv[2])
        return 0
    if len(argv) == 3 and argv[1] == "check":
        return check(argv[2])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
