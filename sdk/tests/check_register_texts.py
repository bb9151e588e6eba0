#!/usr/bin/python3
"""Decodes every pair of bit timing registers written in the distribution's texts and checks what
the text says beside it: the bit rate, and where given the sample point, prescaler, quanta, TSEG1,
TSEG2 and SJW. The decoding is the controller's own arithmetic, written out here apart from the
build's table and its writer, so that a wrong example or a wrong writer fails here.

    check_register_texts.py ROOT FILE...    check the text files under ROOT (FILE: each must hold
                                            at least one pair); exit 1 naming each wrong pair
    check_register_texts.py --files FILE... check these files only, each must hold a pair
    check_register_texts.py --wrong-texts   check that each wrong text of WRONG_TEXTS is caught
"""
import pathlib
import re
import sys

CLOCK_HZ = 8_000_000  # the controllers' 16 MHz oscillator divided by two
TEXT_SUFFIXES = {".txt", ".md", ".h", ".c", ".cs", ".py", ".bas"}
RATE = r"(?P<rate>\d+(?:\.\d+)?) (?P<unit>[kM])bit/s"
NUMBER = r"(?:0x[0-9A-Fa-f]+|&H[0-9A-Fa-f]+|\d+)"


def decode(btr0, btr1):
    """Rate in bit/s, sample point in %, and the fields, as the controller reads the registers."""
    fields = {"prescaler": (btr0 & 0x3F) + 1, "sjw": (btr0 >> 6) + 1,
              "tseg1": (btr1 & 0x0F) + 1, "tseg2": ((btr1 >> 4) & 0x07) + 1}
    fields["quanta"] = 1 + fields["tseg1"] + fields["tseg2"]
    rate = CLOCK_HZ / (fields["prescaler"] * fields["quanta"])
    return rate, 100.0 * (1 + fields["tseg1"]) / fields["quanta"], fields


def number(text):
    text = text.strip()
    if text.lower().startswith("0x"):
        return int(text, 16)
    if text.upper().startswith("&H"):
        return int(text[2:], 16)
    return int(text)


def rate_of(value, unit):
    return float(value) * (1000 if unit in "kK" else 1_000_000)


def same_rate(stated, decoded, written):
    """The stated rate agrees with the decoded one to the digits it was written with."""
    decimals = len(written.split(".")[1]) if "." in written else 0
    scale = 1000 if stated < 1_000_000 else 1_000_000
    return abs(decoded / scale - stated / scale) <= 0.5 * 10 ** -decimals + 1e-9


def table_rows(text):
    """| 125 kbit/s | 0x03 | 0x1C | 4 | 16 | 13 | 2 | 87.5 % | 1 | ... |"""
    for match in re.finditer(rf"^\| *{RATE} *\| *(?P<btr0>{NUMBER}) *\| *(?P<btr1>{NUMBER}) *\|(?P<rest>.*)$",
                             text, re.M):
        cells = [cell.strip() for cell in match.group("rest").split("|")]
        stated = {"sample": cells[4].rstrip(" %")} if len(cells) > 5 else {}
        if len(cells) > 5:
            stated.update(zip(("prescaler", "quanta", "tseg1", "tseg2"), cells[:4]))
            stated["sjw"] = cells[5]
        yield match, match.group("rate"), match.group("unit"), match.group("btr0"), match.group("btr1"), stated


def prose_pairs(text):
    """A rate, then within the same sentence or example "BTR0 0x05, BTR1 0x1C" (or "BTR0 3, BTR1 28")
    and perhaps "sample point 87.5 %"; or "(3 and 28: 125 kbit/s)"."""
    flat = re.sub(r"\s+", " ", text)
    pattern = (rf"{RATE}(?P<between>[^|]{{0,160}}?)BTR0 (?P<btr0>{NUMBER}),? BTR1 (?P<btr1>{NUMBER})"
               rf"(?P<after>(?:(?!bit/s)[^|]){{0,40}}?sample point (?P<sample>\d+(?:\.\d+)?) ?%)?")
    for match in re.finditer(pattern, flat):
        if "BTR0" in match.group("between"):
            continue  # the rate belongs to an earlier pair
        stated = {"sample": match.group("sample")} if match.group("sample") else {}
        yield match, match.group("rate"), match.group("unit"), match.group("btr0"), match.group("btr1"), stated
    for match in re.finditer(rf"\((?P<btr0>\d+) and (?P<btr1>\d+): {RATE}\)", flat):
        yield match, match.group("rate"), match.group("unit"), match.group("btr0"), match.group("btr1"), {}


def named_constants(text):
    """BRENLO_BTR0_125K 0x03 (C), BRENLO_BTR0_125K As Byte = &H3 (VBA), Btr0For125k = 0x03 (C#), and
    125_000: (0x03, 0x1C) (Python): pairs joined by the rate in their names."""
    halves = {}
    for match in re.finditer(rf"(?:BRENLO_BTR(?P<a>[01])_|Btr(?P<b>[01])For)(?P<rate>\d+)(?P<unit>[kKM])"
                             rf"(?:\s+|\s+As Byte\s*=\s*|\s*=\s*)(?P<value>{NUMBER})\b", text):
        register = match.group("a") or match.group("b")
        halves.setdefault((match.group("rate"), match.group("unit")), {})[register] = (match, match.group("value"))
    for (rate, unit), pair in halves.items():
        if set(pair) == {"0", "1"}:
            yield pair["0"][0], rate, unit, pair["0"][1], pair["1"][1], {}
    for match in re.finditer(rf"(?P<rate>\d[\d_]*): \((?P<btr0>{NUMBER}), (?P<btr1>{NUMBER})\)", text):
        yield match, str(int(match.group("rate").replace("_", "")) / 1000), "k", match.group("btr0"), match.group("btr1"), {}


def problems_in(text):
    """(pairs found, problems) of one text."""
    found, problems = 0, []
    for finder in (table_rows, prose_pairs, named_constants):
        for match, rate, unit, btr0, btr1, stated in finder(text):
            found += 1
            decoded_rate, decoded_sample, fields = decode(number(btr0), number(btr1))
            where = f"{btr0}/{btr1} for {rate} {unit}bit/s"
            if not same_rate(rate_of(rate, unit), decoded_rate, rate):
                problems.append(f"{where}: the registers give {decoded_rate:.3f} bit/s")
            if "sample" in stated and abs(float(stated["sample"]) - decoded_sample) > 0.05:
                problems.append(f"{where}: sample point {stated['sample']} %, the registers give {decoded_sample:.1f} %")
            for field, value in stated.items():
                if field != "sample" and number(value) != fields[field]:
                    problems.append(f"{where}: {field} {value}, the registers give {fields[field]}")
    return found, problems


# Texts with one wrong number each, as they might be mistyped or mis-generated; each must be caught.
WRONG_TEXTS = [
    ("BRP instead of BRP - 1", "For 83.333 kbit/s, 8000000 / 96: BRP 6, BTR0 0x06, BTR1 0x1C."),
    ("TSEG1 instead of TSEG1 - 1", "For 83.333 kbit/s, 8000000 / 96: BRP 6, BTR0 0x05, BTR1 0x1D."),
    ("sample point from TSEG1 alone", "40 kbit/s: BTR0 0x09, BTR1 0x2F, sample point 80.0 %"),
    ("decimal registers of another rate", "sets 125 kbit/s (BTR0 1, BTR1 28) with filters"),
    ("table row with the 1M registers", "| 800 kbit/s | 0x00 | 0x14 | 1 | 10 | 7 | 2 | 80.0 % | 1 | x |"),
    ("table row with a wrong sample point", "| 1 Mbit/s | 0x00 | 0x14 | 1 | 8 | 5 | 2 | 87.5 % | 1 | x |"),
    ("table row with a wrong prescaler", "| 10 kbit/s | 0x31 | 0x1C | 49 | 16 | 13 | 2 | 87.5 % | 1 | x |"),
    ("C constants of 250k under 125k", "#define BRENLO_BTR0_125K 0x01\n#define BRENLO_BTR1_125K 0x1C"),
    ("VBA constant off by one", "Private Const BRENLO_BTR0_50K As Byte = &HA\nPrivate Const BRENLO_BTR1_50K As Byte = &H1C"),
    ("C# pair swapped", "public const byte Btr0For800k = 0x16, Btr1For800k = 0x00;"),
    ("Python row of another rate", "    20_000: (0x31, 0x1C),"),
    ("comment with the 250k registers", "// (1 and 28: 125 kbit/s) and filters that pass every frame"),
]


def check_wrong_texts():
    missed = [name for name, text in WRONG_TEXTS if problems_in(text)[0] == 0 or not problems_in(text)[1]]
    for name in missed:
        print(f"FAIL: the wrong text '{name}' was not caught")
    print(f"{len(WRONG_TEXTS) - len(missed)} of {len(WRONG_TEXTS)} wrong texts caught")
    return 1 if missed else 0


def main():
    if sys.argv[1:] == ["--wrong-texts"]:
        return check_wrong_texts()
    if sys.argv[1] == "--files":
        root, paths = pathlib.Path("."), [pathlib.Path(p) for p in sys.argv[2:]]
        expected = {path.as_posix() for path in paths}
    else:
        root, expected = pathlib.Path(sys.argv[1]), set(sys.argv[2:])
        paths = sorted(p for p in root.rglob("*") if p.is_file() and p.suffix in TEXT_SUFFIXES)
    status = 0
    for path in paths:
        relative = path.relative_to(root).as_posix() if root != pathlib.Path(".") else path.as_posix()
        found, problems = problems_in(path.read_text(encoding="utf-8", errors="replace"))
        for problem in problems:
            print(f"FAIL: {relative}: {problem}")
        if found:
            print(f"{relative}: {found} register pairs, {len(problems)} wrong")
        if found:
            expected.discard(relative)
        status |= bool(problems)
    for relative in sorted(expected):
        print(f"FAIL: {relative}: no register pair found")
        status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
