"""The value API against the exact reference, and against the records the
run-time writes for the same values.

    format_test.py FORMAT_CHILD [--count N] [--seed S]

N random patterns per kind for real and for complex items (the populations
of tests/editing/exactness.py), in lines of one to three items, each line
with one of the eight combinations of QUADLIST_PLUS, QUADLIST_DECIMAL_COMMA
and QUADLIST_TRIM.  Every field must equal the reference's, and the record
written for the line must hold exactly the untrimmed fields.
"""

import argparse
import os
import random
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "editing"))
import exactness  # noqa: E402
import reference  # noqa: E402

PLUS, DECIMAL_COMMA, TRIM = 1, 2, 4


def expected_field(item, flags):
    typ, bits = item.split(":")
    kind, plus, comma = int(typ[1:]), int(bool(flags & PLUS)), bool(flags & DECIMAL_COMMA)
    if typ[0] == "r":
        field = reference.edit(kind, bits, plus)
        if comma:
            field = field.replace(".", ",")
    else:
        re_hex, im_hex = bits.split(",")
        field = reference.edit_complex(kind, re_hex, im_hex, plus, decimal_comma=comma)
        if comma:
            field = field.replace(".", ",")
    return field


def make_lines(count, seed):
    rng = random.Random(seed)
    pending = []
    for kind in (4, 8, 10, 16):
        pending += ["r%d:%s" % (kind, exactness.random_pattern(kind, rng)) for _ in range(count)]
        pending += ["c%d:%s,%s" % (kind, exactness.random_pattern(kind, rng),
                                   exactness.random_pattern(kind, rng)) for _ in range(count)]
    rng.shuffle(pending)
    lines = []
    while pending:
        n = min(rng.randrange(1, 4), len(pending))
        items, pending = pending[:n], pending[n:]
        lines.append((len(lines) % 8, items))  # every flag combination in turn
    return lines


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("child")
    ap.add_argument("--count", type=int, default=1500)
    ap.add_argument("--seed", type=int, default=20261220)
    a = ap.parse_args()
    lines = make_lines(a.count, a.seed)
    text = "".join("%d %s\n" % (flags, " ".join(items)) for flags, items in lines)
    run = subprocess.run([a.child], input=text.encode(), capture_output=True)
    out = run.stdout.decode().split("\n")
    failures = [l for l in out if l.startswith("X|")]
    if run.returncode not in (0, 1) or run.stderr:
        failures.append("child status %d: %s" % (run.returncode, run.stderr.decode()))
    pos = 0
    for flags, items in lines:
        want = [expected_field(i, flags) for i in items]
        got = []
        while pos < len(out) and out[pos].startswith(("F|", "X|")):
            if out[pos].startswith("F|"):
                got.append(out[pos][2:-1])
            pos += 1
        record = out[pos] if pos < len(out) else "<missing>"
        pos += 1
        shown = "flags %d: %s" % (flags, " ".join(items))
        fields = [w.strip(" ") if flags & TRIM else w for w in want]
        if got != fields:
            failures.append("%s\n  got  %r\n  want %r" % (shown, got, fields))
        if record != " " + " ".join(want) + "\r":
            failures.append("%s\n  record %r\n  want   %r" % (shown, record, " " + " ".join(want)))
    if pos < len(out) and out[pos] == " status\r":
        pos += 1  # the record of the statement with a status variable
    else:
        failures.append("no record ' status' at the end")
    if pos != len(out) - 1 or out[-1] != "":
        failures.append("unexpected output after the last record: %r" % out[pos:][:3])
    # A failing statement object reports its own line of the source.
    source = os.path.join(HERE, "format_child.cpp")
    with open(source) as f:
        line = next(i for i, l in enumerate(f, 1) if "// the failing statement" in l)
    run = subprocess.run([a.child, "--fail"], capture_output=True)
    report = run.stderr.decode(errors="replace")
    if run.returncode != 2 or not re.search(r"At line %d of file \S*format_child\.cpp" % line, report):
        failures.append("failing record: status %d, report %r" % (run.returncode, report[:300]))
    for f in failures[:20]:
        print("MISMATCH", f)
    print("seed %d: %d patterns per kind for real and for complex items, %d lines, %d mismatches"
          % (a.seed, a.count, len(lines), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
