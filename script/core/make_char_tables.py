#!/usr/bin/env python3
# Generates CharTables.cpp: the letter and identifier-part page bitmaps and
# the case-mapping fixes of CharClasses.cpp, from the Unicode data available
# offline (Python's unicodedata for categories and case, Perl's Unicode::UCD
# for each character's age), restricted to characters of Unicode 3.0 or older.
# Usage: python3 make_char_tables.py > CharTables.cpp
import bisect
import subprocess
import unicodedata

ages = []
out = subprocess.run(
    ["perl", "-MUnicode::UCD=prop_invmap", "-e",
     'my ($l,$m)=prop_invmap("Age"); print "$l->[$_] $m->[$_]\\n" for 0..$#$l'],
    check=True, capture_output=True, text=True).stdout
for line in out.splitlines():
    start, version = line.split()
    ages.append((int(start), version))
starts = [a for a, _ in ages]


def old(c):
    version = ages[bisect.bisect_right(starts, c) - 1][1]
    if version in ("Unassigned", "NA"):
        return False
    return tuple(int(x) for x in version.split(".")) <= (3, 0)


# Categories that later versions changed for characters of 3.0: Ethiopic
# digits one to nine were decimal digits, the two katakana middle dots were
# connector punctuation.
CATEGORY_IN_3_0 = {c: "Nd" for c in range(0x1369, 0x1372)}
CATEGORY_IN_3_0.update({0x30FB: "Pc", 0xFF65: "Pc"})


def category(c):
    if not old(c):
        return "Cn"
    return CATEGORY_IN_3_0.get(c, unicodedata.category(chr(c)))


LETTER = {"Lu", "Ll", "Lt", "Lm", "Lo", "Nl"}
PART = {"Mn", "Mc", "Nd", "Pc"}

letter_pages = list(range(0x00, 0x08)) + [p for p in range(0x09, 0x22) if not 0x19 <= p <= 0x1D] + \
    [0x30, 0x31] + list(range(0xA0, 0xA5)) + list(range(0xF9, 0x100))
part_pages = [0x00] + list(range(0x03, 0x08)) + list(range(0x09, 0x11)) + [0x13, 0x17, 0x18, 0x20, 0x30, 0xFB, 0xFE, 0xFF]


def is_letter(c):
    return category(c) in LETTER


def is_part(c):
    if c < 0x100:
        return ord("0") <= c <= ord("9") or c == ord("_")
    return category(c) in PART


def bitmap(page, test):
    bits = bytearray(32)
    for low in range(256):
        if test(page * 256 + low):
            bits[low // 8] |= 0x80 >> (low % 8)
    return bits


def lower_by_rules(c):
    """uniToLower's range rules alone (CharClasses.cpp), without the table."""
    if c in (0xD7, 0x220, 0x400, 0x40D, 0x482, 0x484, 0x486, 0x488, 0x48A):
        return c
    if c == 0x130:
        return ord("i")
    if c == 0x178:
        return 0xFF
    if 0x41 <= c <= 0x5A or 0xC0 <= c <= 0xDE or 0x391 <= c <= 0x3AB or \
            0x410 <= c <= 0x42F or 0xFF21 <= c <= 0xFF3A:
        return c + 32
    if 0x401 <= c <= 0x40F:
        return c + 80
    if 0x531 <= c <= 0x556 or 0x10A0 <= c <= 0x10C5:
        return c + 48
    if 0x2160 <= c <= 0x216F:
        return c + 16
    if 0x24B6 <= c <= 0x24CF:
        return c + 26
    if 0x1F08 <= c <= 0x1F6F:
        return c - 8 if (c & 15) >= 8 else c
    even = [(0x100, 0x136), (0x14A, 0x176), (0x1DE, 0x1EE), (0x222, 0x232), (0x3DA, 0x3EE),
            (0x460, 0x4BE), (0x4D0, 0x4E8), (0x1E00, 0x1EFE)]
    if c % 2 == 0:
        return c + 1 if any(a <= c <= b for a, b in even) else c
    if any(a <= c <= b for a, b in [(0x139, 0x147), (0x1CB, 0x1DB)]):
        return c + 1
    return c


def upper_by_rules(c):
    """uniToUpper's range rules alone (CharClasses.cpp), without the table."""
    if c in (0xD7, 0xF7, 0x220, 0x450, 0x45D, 0x482, 0x484, 0x486, 0x488, 0x48A):
        return c
    if c == 0xFF:
        return 0x178
    if c == 0x131:
        return ord("I")
    if c == 0x17F:
        return ord("S")
    if 0x61 <= c <= 0x7A or 0xE0 <= c <= 0xFE or 0x3B1 <= c <= 0x3CB or \
            0x430 <= c <= 0x44F or 0xFF41 <= c <= 0xFF5A:
        return c - 32
    if 0x451 <= c <= 0x45F:
        return c - 80
    if 0x561 <= c <= 0x586:
        return c - 48
    if 0x2170 <= c <= 0x217F:
        return c - 16
    if 0x24D0 <= c <= 0x24E9:
        return c - 26
    if 0x1F00 <= c <= 0x1F67:
        return c + 8 if (c & 15) < 8 else c
    odd = [(0x101, 0x137), (0x14B, 0x177), (0x1DF, 0x1EF), (0x221, 0x233), (0x3DB, 0x3EF),
           (0x461, 0x4BF), (0x4D1, 0x4E9), (0x1E01, 0x1EFF)]
    if c % 2 == 1:
        return c - 1 if any(a <= c <= b for a, b in odd) else c
    if any(a <= c <= b for a, b in [(0x13A, 0x148), (0x1CC, 0x1DC)]):
        return c - 1
    return c


def single(text):
    """The one unit of a one-character mapping of Unicode 3.0, else None."""
    return ord(text) if len(text) == 1 and old(ord(text)) else None


def upper_in_3_0(c):
    # The full upper-case mapping, kept only when it is one character (as a
    # case-insensitive search compares characters): U+1F80 stays, since its
    # upper case is two characters.
    mapped = single(chr(c).upper()) if old(c) else None
    return c if mapped is None else mapped


def lower_in_3_0(c):
    # U+0130 lower-cases to "i" by its simple mapping; the Georgian capitals
    # mapped to the Mkhedruli letters until Unicode 4.1 encoded Nuskhuri.
    if c == 0x130:
        return ord("i")
    if 0x10A0 <= c <= 0x10C5:
        return c + 48
    mapped = single(chr(c).lower()) if old(c) else None
    return c if mapped is None else mapped


# Every unit whose Unicode 3.0 mapping the range rules do not give: units the
# rules miss (U+0183, the title-case digraphs, U+00B5) and units they map
# wrongly (U+03C2 onto the unassigned U+03A2, U+1E96 onto U+1E97). Sorted by
# unit, for a binary search that comes before the rules.
upper_fixes = [(c, upper_in_3_0(c)) for c in range(0x10000) if upper_by_rules(c) != upper_in_3_0(c)]
lower_fixes = [(c, lower_in_3_0(c)) for c in range(0x10000) if lower_by_rules(c) != lower_in_3_0(c)]

print("// Generated by make_char_tables.py from the Unicode data of characters of")
print("// Unicode 3.0 or older (categories from Python's unicodedata, ages from")
print("// Perl's Unicode::UCD). Do not edit; run the generator instead.")
print('#include "script/core/CharTables.h"')
print()


def emit(name, pages, test):
    index = [0xFF] * 256
    print("const uint8_t %sBits[%d][32] = {" % (name, len(pages)))
    for n, page in enumerate(pages):
        index[page] = n
        bits = bitmap(page, test)
        print("    {" + ", ".join("0x%02X" % b for b in bits) + "},  // page 0x%02X" % page)
    print("};")
    print("const uint8_t %sPage[256] = {" % name)
    for row in range(0, 256, 16):
        print("    " + ", ".join("0x%02X" % v for v in index[row:row + 16]) + ",")
    print("};")
    print()


emit("kLetter", letter_pages, is_letter)
emit("kIdentifierPart", part_pages, is_part)


def emit_fixes(name, fixes):
    print("const int %sCount = %d;" % (name, len(fixes)))
    print("const sUniChar %s[%d][2] = {" % (name, len(fixes)))
    for i in range(0, len(fixes), 6):
        print("    " + " ".join("{0x%04X, 0x%04X}," % p for p in fixes[i:i + 6]))
    print("};")


emit_fixes("kUpperCaseFixes", upper_fixes)
print()
emit_fixes("kLowerCaseFixes", lower_fixes)
