#!/usr/bin/env python3
"""Generate the character tables of the Unicode normaliser and case mapper.

Reads the Unicode Character Database and writes query/utils/UCANormalizerTables.inc,
which query/utils/UCANormalizer.cpp includes. The generated file is committed, so a
build needs neither this script nor the database.

    scripts/gen-unicode-tables.py [UCD-DIR] [OUTPUT]
    scripts/gen-unicode-tables.py --fixture [UCD-DIR] [OUTPUT]

UCD-DIR defaults to /usr/share/unicode (Debian's unicode-data package).
With --fixture the script instead writes the trimmed copy of
NormalizationTest.txt that the tests carry (tests/query/utils/data/): parts 0
and 3 whole, every tenth line of part 1 and every third of part 2, comments removed.

Tables written (all code points are 32-bit; every mapping is a zero-terminated
list stored in one shared pool and referred to by its offset, offset 0 meaning
"no mapping"):

  kDecompDirect[2048]   canonical flag and list for U+0000..U+07FF
  kDecompSorted[]       code point, canonical flag, list for U+0800 and above
  kCompositions[]       first, second, composite; sorted by (first, second)
  kCombiningClasses[]   code point, class; sorted; class 0 rows are omitted
  kDiacriticBits[64]    the Diacritic property for U+0000..U+07FF
  kDiacriticsAbove[]    sorted Diacritic code points from U+0800
  kFold/Lower/Upper     2048 direct offsets plus sorted rows each
  kSpecialBits[2048]    BMP code points with a decomposition or a non-zero class
  kSecondBits[2048]     BMP code points that are the second of a composition
  kNfcCheck*, kNfkcCheck* the code points whose NFC or NFKC quick check is not
                        Yes: a BMP bitmap and sorted ranges above it
"""

import os
import sys

DIRECT = 0x800


def read_lines(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                yield [field.strip() for field in line.split(";")]


def parse_range(text):
    if ".." in text:
        a, b = text.split("..")
        return int(a, 16), int(b, 16)
    v = int(text, 16)
    return v, v


def cps(text):
    return [int(x, 16) for x in text.split()]


def write_fixture(args):
    import bz2
    ucd = args[0] if args else "/usr/share/unicode"
    here = os.path.dirname(os.path.abspath(__file__))
    out = args[1] if len(args) > 1 else os.path.join(
        here, "..", "tests", "query", "utils", "data", "NormalizationTestSubset.txt")
    src = os.path.join(ucd, "NormalizationTest.txt")
    opener = open if os.path.exists(src) else bz2.open
    if opener is bz2.open:
        src += ".bz2"
    kept = []
    part = None
    sample_index = 0
    with opener(src, "rt", encoding="utf-8") as f:
        for line in f:
            if line.startswith("#"):
                if not kept and "NormalizationTest-" in line:
                    kept.append(line.strip())
                continue
            if line.startswith("@Part"):
                part = line.split()[0]
                kept.append(part)
                continue
            data = line.split("#", 1)[0].strip()
            if not data:
                continue
            if part in ("@Part1", "@Part2"):
                sample_index += 1
                if sample_index % (10 if part == "@Part1" else 3):
                    continue
            kept.append(data)
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(kept) + "\n")
    print("wrote %s (%d lines)" % (out, len(kept)))


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--fixture":
        write_fixture(sys.argv[2:])
        return
    ucd = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode"
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        here, "..", "query", "utils", "UCANormalizerTables.inc")

    version = "unknown"
    with open(os.path.join(ucd, "DerivedNormalizationProps.txt"), encoding="utf-8") as f:
        first = f.readline()
        if "-" in first:
            version = first.split("-", 1)[1].split(".txt")[0]

    decomp = {}        # cp -> (canonical, [cps])
    ccc = {}           # cp -> class (non-zero only)
    lower = {}
    upper = {}
    for fields in read_lines(os.path.join(ucd, "UnicodeData.txt")):
        cp = int(fields[0], 16)
        if int(fields[3]):
            ccc[cp] = int(fields[3])
        d = fields[5]
        if d:
            canonical = not d.startswith("<")
            if not canonical:
                d = d.split(">", 1)[1]
            decomp[cp] = (canonical, cps(d))
        if fields[12]:
            upper[cp] = cps(fields[12])
        if fields[13]:
            lower[cp] = cps(fields[13])

    # Unconditional full mappings override the simple ones.
    for fields in read_lines(os.path.join(ucd, "SpecialCasing.txt")):
        if len(fields) > 4 and fields[4]:
            continue  # conditional (context or language)
        cp = int(fields[0], 16)
        lo, up = cps(fields[1]), cps(fields[3])
        if lo == [cp]:
            lower.pop(cp, None)
        else:
            lower[cp] = lo
        if up == [cp]:
            upper.pop(cp, None)
        else:
            upper[cp] = up

    fold = {}
    for fields in read_lines(os.path.join(ucd, "CaseFolding.txt")):
        if fields[1] in ("C", "F"):
            fold[int(fields[0], 16)] = cps(fields[2])

    exclusions = set()
    for fields in read_lines(os.path.join(ucd, "DerivedNormalizationProps.txt")):
        if fields[1] == "Full_Composition_Exclusion":
            a, b = parse_range(fields[0])
            exclusions.update(range(a, b + 1))

    # Code points whose quick-check value for forms C and KC is No or Maybe.
    not_yes = {"NFC_QC": set(), "NFKC_QC": set()}
    for fields in read_lines(os.path.join(ucd, "DerivedNormalizationProps.txt")):
        if fields[1] in not_yes and len(fields) > 2 and fields[2] in ("N", "M"):
            a, b = parse_range(fields[0])
            not_yes[fields[1]].update(range(a, b + 1))

    diacritics = set()
    for fields in read_lines(os.path.join(ucd, "PropList.txt")):
        if fields[1] == "Diacritic":
            a, b = parse_range(fields[0])
            diacritics.update(range(a, b + 1))

    compositions = []
    for cp, (canonical, d) in decomp.items():
        if canonical and len(d) == 2 and cp not in exclusions:
            compositions.append((d[0], d[1], cp))
    compositions.sort()

    # UCANormalizer.cpp relies on these facts to skip look-ups for small code points.
    assert min(ccc) >= 0x300, "a combining mark below U+0300"
    assert min(c[1] for c in compositions) >= 0x300, "a composition second below U+0300"
    assert max(len(d) for _, d in decomp.values()) <= 18
    assert all(c[2] not in ccc for c in compositions), "a composite that is not a starter"
    assert max(decomp) < 1 << 24 and max(ccc.values()) < 256

    pool = [0]
    pool_index = {}

    def intern(lst):
        key = tuple(lst)
        if key not in pool_index:
            pool_index[key] = len(pool)
            pool.extend(lst)
            pool.append(0)
        return pool_index[key]

    for cp in sorted(decomp):
        intern(decomp[cp][1])
    for table in (fold, lower, upper):
        for cp in sorted(table):
            intern(table[cp])

    lines = []
    w = lines.append
    w("// Generated by scripts/gen-unicode-tables.py from the Unicode Character")
    w("// Database %s. Do not edit; re-run the script instead." % version)
    w("// Included by UCANormalizer.cpp, which documents the layout.")
    w("")
    w("static const char kUnicodeVersion[] = \"%s\";" % version)
    w("")

    def emit_rows(name, ctype, rows, per_line):
        w("static const %s %s[%d] = {" % (ctype, name, len(rows)))
        for i in range(0, len(rows), per_line):
            w("  " + " ".join(r + "," for r in rows[i:i + per_line]))
        w("};")
        w("")

    emit_rows("kListPool", "uint32_t", ["0x%X" % v for v in pool], 12)

    rows = []
    for cp in range(DIRECT):
        if cp in decomp:
            rows.append("{%d,%d}" % (1 if decomp[cp][0] else 0, intern(decomp[cp][1])))
        else:
            rows.append("{0,0}")
    emit_rows("kDecompDirect", "DecompDirectRow", rows, 12)

    rows = ["{0x%X,%d,%d}" % (cp, 1 if decomp[cp][0] else 0, intern(decomp[cp][1]))
            for cp in sorted(decomp) if cp >= DIRECT]
    emit_rows("kDecompSorted", "DecompSortedRow", rows, 6)

    rows = ["{0x%X,0x%X,0x%X}" % c for c in compositions]
    emit_rows("kCompositions", "CompositionRow", rows, 5)

    rows = ["{0x%X,%d}" % (cp, ccc[cp]) for cp in sorted(ccc)]
    emit_rows("kCombiningClasses", "CombiningClassRow", rows, 8)

    words = [0] * (DIRECT // 32)
    for cp in diacritics:
        if cp < DIRECT:
            words[cp // 32] |= 1 << (cp % 32)
    emit_rows("kDiacriticBits", "uint32_t", ["0x%08X" % v for v in words], 8)
    emit_rows("kDiacriticsAbove", "uint32_t",
              ["0x%X" % cp for cp in sorted(diacritics) if cp >= DIRECT], 10)

    # Fast-path bitmaps over the BMP: code points with a decomposition or a
    # non-zero combining class, and code points that are the second of a
    # composition (the Hangul vowels and trailing consonants included).
    special = [0] * 2048
    for cp in list(decomp) + list(ccc):
        if cp < 0x10000:
            special[cp // 32] |= 1 << (cp % 32)
    emit_rows("kSpecialBits", "uint32_t", ["0x%08X" % v for v in special], 8)
    seconds = set(c[1] for c in compositions)
    seconds.update(range(0x1161, 0x1176))
    seconds.update(range(0x11A8, 0x11C3))
    second_bits = [0] * 2048
    for cp in seconds:
        if cp < 0x10000:
            second_bits[cp // 32] |= 1 << (cp % 32)
    emit_rows("kSecondBits", "uint32_t", ["0x%08X" % v for v in second_bits], 8)
    # Quick check for forms C and KC: a BMP bitmap and the ranges above it of
    # the code points that are not certainly unchanged.
    for label, key in (("Nfc", "NFC_QC"), ("Nfkc", "NFKC_QC")):
        bits = [0] * 2048
        for cp in not_yes[key]:
            if cp < 0x10000:
                bits[cp // 32] |= 1 << (cp % 32)
        emit_rows("k%sCheckBits" % label, "uint32_t", ["0x%08X" % v for v in bits], 8)
        ranges = []
        for cp in sorted(c for c in not_yes[key] if c >= 0x10000):
            if ranges and ranges[-1][1] == cp - 1:
                ranges[-1][1] = cp
            else:
                ranges.append([cp, cp])
        emit_rows("k%sCheckAbove" % label, "CodePointRange",
                  ["{0x%X,0x%X}" % (a, b) for a, b in ranges], 6)

    # Jamo are pushed straight into the cache by the Hangul decomposition.
    for cp in list(range(0x1100, 0x1113)) + list(range(0x1161, 0x1176)) + list(range(0x11A8, 0x11C3)):
        assert cp not in decomp and cp not in ccc

    for label, table in (("Fold", fold), ("Lower", lower), ("Upper", upper)):
        rows = [str(intern(table[cp])) if cp in table else "0" for cp in range(DIRECT)]
        emit_rows("k%sDirect" % label, "uint32_t", rows, 16)
        rows = ["{0x%X,%d}" % (cp, intern(table[cp])) for cp in sorted(table) if cp >= DIRECT]
        emit_rows("k%sSorted" % label, "MappingRow", rows, 8)

    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
    print("wrote %s (Unicode %s, %d decompositions, %d compositions, %d classes)"
          % (out, version, len(decomp), len(compositions), len(ccc)))


if __name__ == "__main__":
    main()
