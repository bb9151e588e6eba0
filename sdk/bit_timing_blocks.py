#!/usr/bin/python3
"""Writes the table of protocol/bit_timings.txt into the files that state it, between their marker lines,
so that Brenlo.h, the reference, the Python package, Brenlo.cs and the VBA sample cannot disagree.

    bit_timing_blocks.py           rewrite the blocks
    bit_timing_blocks.py --check   exit 1, naming the file, when a block differs from the table

Each row's registers are checked against the rate they must give at the controller clock.
"""
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
TABLE = ROOT / "protocol" / "bit_timings.txt"
CONTROLLER_CLOCK_HZ = 8_000_000  # the 16 MHz oscillator divided by two
BEGIN = "BEGIN bit timing table"
END = "END bit timing table"


def rate_name(rate):
    return f"{rate // 1000}K" if rate < 1_000_000 else f"{rate // 1_000_000}M"


class Row:
    def __init__(self, rate, btr0, btr1):
        self.rate, self.btr0, self.btr1 = rate, btr0, btr1
        self.prescaler = (btr0 & 0x3F) + 1
        self.sjw = (btr0 >> 6) + 1
        self.tseg1 = (btr1 & 0x0F) + 1
        self.tseg2 = ((btr1 >> 4) & 0x07) + 1
        self.quanta = 1 + self.tseg1 + self.tseg2
        self.sample_point = 100.0 * (1 + self.tseg1) / self.quanta
        given = CONTROLLER_CLOCK_HZ / (self.prescaler * self.quanta)
        if given != rate:
            sys.exit(f"{TABLE}: 0x{btr0:02X}/0x{btr1:02X} give {given} bit/s, not {rate}")
        self.name = rate_name(rate)
        self.label = f"{rate // 1000} kbit/s" if rate < 1_000_000 else f"{rate // 1_000_000} Mbit/s"


def read_table():
    rows = []
    for line in TABLE.read_text().splitlines():
        if line.strip() and not line.startswith("#"):
            rate, btr0, btr1 = line.split()
            rows.append(Row(int(rate), int(btr0, 16), int(btr1, 16)))
    return rows


def named_constants(line):
    """Two constants a rate, BRENLO_BTR0_125K and BRENLO_BTR1_125K, as line(name, value) writes them."""
    def render(rows):
        return [line(f"BRENLO_BTR{register}_{row.name}", value)
                for row in rows for register, value in ((0, row.btr0), (1, row.btr1))]
    return render


def reference(rows):
    lines = ["| Bit rate | BTR0 (timing0) | BTR1 (timing1) | Prescaler | Quanta per bit | TSEG1 | TSEG2 "
             "| Sample point | SJW | Constants in Brenlo.h |",
             "|---|---|---|---|---|---|---|---|---|---|"]
    for row in rows:
        lines.append(f"| {row.label} | 0x{row.btr0:02X} | 0x{row.btr1:02X} | {row.prescaler} "
                     f"| {row.quanta} | {row.tseg1} | {row.tseg2} | {row.sample_point:.1f} % | {row.sjw} "
                     f"| `BRENLO_BTR0_{row.name}`, `BRENLO_BTR1_{row.name}` |")
    return lines


def python(rows):
    lines = ["STANDARD_TIMINGS = {"]
    lines += [f"    {row.rate:_}: (0x{row.btr0:02X}, 0x{row.btr1:02X})," for row in reversed(rows)]
    return lines + ["}"]


def csharp(rows):
    lines = ["    public static class BitTimings", "    {"]
    for row in rows:
        name = row.name.replace("K", "k")
        lines.append(f"        public const byte Btr0For{name} = 0x{row.btr0:02X}, Btr1For{name} = 0x{row.btr1:02X};")
    return lines + ["    }"]


TARGETS = {
    "library/include/Brenlo.h": named_constants(lambda name, value: f"#define {name} 0x{value:02X}"),
    "sdk/reference.md": reference,
    "bindings/python/brenlo/timing.py": python,
    "bindings/dotnet/Brenlo.cs": csharp,
    "samples/vba/BrenloSample.bas": named_constants(lambda name, value: f"Private Const {name} As Byte = &H{value:X}"),
}


def read(path):
    with open(path, newline="") as file:  # as it is: the VBA module's lines end in CRLF
        return file.read()


def with_block(path, block):
    """The file's text with the lines between its marker lines replaced by block."""
    lines = read(path).splitlines(keepends=True)
    end_of_line = "\r\n" if lines and lines[0].endswith("\r\n") else "\n"
    begin = next((i for i, line in enumerate(lines) if BEGIN in line), None)
    end = next((i for i, line in enumerate(lines) if END in line), None)
    if begin is None or end is None or end < begin:
        sys.exit(f"{path}: no lines marked '{BEGIN}' and '{END}'")
    return "".join(lines[: begin + 1] + [line + end_of_line for line in block] + lines[end:])


def main():
    check = sys.argv[1:] == ["--check"]
    rows = read_table()
    stale = []
    for relative, render in TARGETS.items():
        path = ROOT / relative
        text = with_block(path, render(rows))
        if text != read(path):
            stale.append(relative)
            if not check:
                path.write_text(text, newline="")
    if check and stale:
        sys.exit("differ from protocol/bit_timings.txt (run sdk/bit_timing_blocks.py): " + ", ".join(stale))


if __name__ == "__main__":
    main()
