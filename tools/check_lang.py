#!/usr/bin/env python3
"""Checks the translation tables LS??.txt of the kavro client.

Every line that is not blank and not a comment ("//" lines, "/* ... */"
blocks) must be an entry of the form

    "KEY" = "VALUE";

The loader splits an entry at the first occurrence of the five characters
quote, blank, equals sign, blank, quote, so a key can never hold them; a line
that holds them twice is rejected because it cannot be read as intended.

For every table the script prints the number of entry lines and of distinct
keys (keys are compared without regard to letter case, as the lookup does; an
entry with an empty text is dropped, as the loader drops it).
Each other table is compared with LSEN.txt: keys of LSEN.txt that it lacks
and keys it has that LSEN.txt does not.

Exit status: 0 when all is well, 1 on a format error or when a table other
than LSEN.txt lacks a key of LSEN.txt, 2 when the folder or LSEN.txt is
missing.
"""

import argparse
import re
import sys
from pathlib import Path

SEPARATOR = '" = "'
REFERENCE = "LSEN.txt"
TABLE_NAME = re.compile(r"^LS[A-Z]{2}\.txt$")


class Table:
    def __init__(self, path):
        self.path = path
        self.name = path.name
        self.entry_lines = 0
        self.keys = {}  # lower-case key -> (key as written, value, line number)
        self.duplicates = []  # keys as written that occur more than once
        self.errors = []
        self.warnings = []


def read_table(path):
    table = Table(path)
    try:
        text = path.read_bytes().decode("utf-8")
    except UnicodeDecodeError as exc:
        table.errors.append(f"not valid UTF-8: {exc}")
        return table
    if text.startswith("\ufeff"):
        text = text[1:]

    in_block_comment = False
    for number, line in enumerate(text.split("\n"), start=1):
        if line.endswith("\r"):
            line = line[:-1]
        stripped = line.strip()
        if in_block_comment:
            if "*/" in stripped:
                in_block_comment = False
            continue
        if not stripped or stripped.startswith("//"):
            continue
        if stripped.startswith("/*"):
            in_block_comment = "*/" not in stripped[2:]
            continue

        where = f"line {number}"
        if not line.startswith('"'):
            table.errors.append(f"{where}: does not begin with a double quote: {line!r}")
            continue
        if not line.endswith('";'):
            table.errors.append(f"{where}: does not end with a double quote and a semicolon: {line!r}")
            continue
        position = line.find(SEPARATOR)
        if position < 0:
            table.errors.append(f'{where}: no separator {SEPARATOR!r}: {line!r}')
            continue
        if position == 0:
            table.errors.append(f"{where}: the line begins with the separator: {line!r}")
            continue
        if line.find(SEPARATOR, position + 1) >= 0:
            table.errors.append(
                f"{where}: the separator {SEPARATOR!r} occurs more than once, "
                f"so the key or the text holds it: {line!r}")
            continue
        if len(line) < position + len(SEPARATOR) + 2:
            table.errors.append(f"{where}: the closing quote is missing: {line!r}")
            continue
        key = line[1:position]
        value = line[position + len(SEPARATOR):-2]
        if not key:
            table.errors.append(f"{where}: empty key")
            continue

        table.entry_lines += 1
        folded = key.lower()
        if not value:
            # The loader keeps no entry with an empty text: it even removes an
            # earlier line of the same key, and the key then shows as itself.
            table.warnings.append(f"{where}: empty text for {key!r} (the key is shown untranslated)")
            table.keys.pop(folded, None)
            continue
        if folded in table.keys:
            table.duplicates.append(key)
        table.keys[folded] = (key, value, number)
    if in_block_comment:
        table.errors.append("a /* comment is not closed")
    return table


def quoted(keys):
    return ", ".join(f'"{k}"' for k in keys)


def main(argv=None):
    default_folder = Path(__file__).resolve().parent.parent / "resources" / "lang"
    parser = argparse.ArgumentParser(description="Check the kavro translation tables LS??.txt.")
    parser.add_argument("folder", nargs="?", default=str(default_folder),
                        help="folder holding the tables (default: resources/lang of this checkout)")
    args = parser.parse_args(argv)

    folder = Path(args.folder)
    if not folder.is_dir():
        print(f"error: {folder} is not a folder", file=sys.stderr)
        return 2
    paths = sorted(p for p in folder.iterdir() if p.is_file() and TABLE_NAME.match(p.name))
    if not any(p.name == REFERENCE for p in paths):
        print(f"error: {REFERENCE} is missing in {folder}", file=sys.stderr)
        return 2
    # The reference table first, the others in name order.
    paths.sort(key=lambda p: (p.name != REFERENCE, p.name))

    failed = False
    reference = None
    for path in paths:
        table = read_table(path)
        if table.name == REFERENCE:
            reference = table
        print(f"{table.name}: {table.entry_lines} entry lines, {len(table.keys)} distinct keys")
        if table.duplicates:
            print(f"  keys given more than once (the later line wins): {quoted(table.duplicates)}")
        for warning in table.warnings:
            print(f"  warning: {warning}")
        for error in table.errors:
            print(f"  error: {error}")
        if table.errors:
            failed = True

        if table is reference:
            continue
        missing = [reference.keys[k][0] for k in reference.keys if k not in table.keys]
        extra = [table.keys[k][0] for k in table.keys if k not in reference.keys]
        if missing:
            failed = True
            print(f"  error: {len(missing)} keys of {REFERENCE} missing: {quoted(missing)}")
        if extra:
            print(f"  {len(extra)} keys not in {REFERENCE}: {quoted(extra)}")

    print("FAILED" if failed else "OK")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
