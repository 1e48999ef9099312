#!/usr/bin/env python3
"""List the identifiers that design documents name and a source tree lacks.

Usage: missing-names.py [--tree DIR] [--section REGEX] DOC.md [DOC.md ...]

Each document is Markdown whose sections start with a "# " heading.  In the
tables of a section (lines starting with "|"), every backticked word that
looks like a C identifier -- an upper-case constant or type, or a name with
a leading "__" -- is looked up in the tree's C and C++ sources and headers
(storage/ by default) as a whole word.  The report lists, per section, the
names found nowhere, split into constants and types (upper case) and
functions (the rest).  It is a report, not a check: it always exits 0.
"""

import argparse
import pathlib
import re
import sys

NAME = re.compile(r"`([A-Za-z_][A-Za-z0-9_]*)`")
UPPER = re.compile(r"^[A-Z][A-Z0-9_]*[A-Z0-9]$")
SOURCE_SUFFIXES = {".c", ".cc", ".cpp", ".h", ".hpp"}


def sections(path):
    """Yield (heading, table lines) for each "# " section of a document."""
    heading, rows = None, []
    for line in path.read_text(encoding="utf-8").splitlines():
        if line.startswith("# "):
            if heading is not None:
                yield heading, rows
            heading, rows = line[2:].strip(), []
        elif heading is not None and line.lstrip().startswith("|"):
            rows.append(line)
    if heading is not None:
        yield heading, rows


def wanted(name):
    return bool(UPPER.match(name)) or name.startswith("__")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--tree", default="storage")
    ap.add_argument("--section", default=".",
                    help="only sections whose heading matches")
    ap.add_argument("docs", nargs="+", type=pathlib.Path)
    args = ap.parse_args()

    words = set()
    for f in pathlib.Path(args.tree).rglob("*"):
        if f.suffix in SOURCE_SUFFIXES and f.is_file():
            words.update(re.findall(r"[A-Za-z_][A-Za-z0-9_]*",
                                    f.read_text(encoding="utf-8",
                                                errors="replace")))

    pick = re.compile(args.section)
    total_types = total_funcs = 0
    for doc in args.docs:
        for heading, rows in sections(doc):
            if not pick.search(heading):
                continue
            names = []
            for row in rows:
                for n in NAME.findall(row):
                    if wanted(n) and n not in words and n not in names:
                        names.append(n)
            if not names:
                continue
            types = [n for n in names if UPPER.match(n)]
            funcs = [n for n in names if not UPPER.match(n)]
            total_types += len(types)
            total_funcs += len(funcs)
            print(f"{doc.name}: {heading}")
            if types:
                print("  constants and types: " + ", ".join(types))
            if funcs:
                print("  functions: " + ", ".join(funcs))
    print(f"missing: {total_types} constants and types, "
          f"{total_funcs} functions")
    return 0


if __name__ == "__main__":
    sys.exit(main())
