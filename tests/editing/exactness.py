"""Random bit patterns of every kind, real and complex, written through list
statements by edit_items and compared with the exact reference.

    exactness.py EDIT_ITEMS [--count N] [--seed S] [--jobs J]

N patterns per kind for real items and N for complex items (default 2500, one
child process; more run in chunks of 2500 on J processes).
Patterns are drawn from several populations: uniform random bits (mostly far
outside F layout), magnitudes inside and around the F-layout range, the
neighbours of the layout bounds and of powers of ten, short dyadic values
(which make exact decimal ties), and zeros, infinities and NaNs.  Each record
holds one to three items and its own optional_plus / sign_zero settings, so
separators and state restored between items are checked too.
"""

import argparse
import multiprocessing
import os
import random
import subprocess
import sys
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import qltest  # noqa: E402
import reference  # noqa: E402

CHUNK = 2500
KINDS = qltest.KINDS


def compose(kind, neg, exp, frac):
    """Bit pattern text of sign, biased exponent and stored significand
    (kind 10: the significand with its integer bit)."""
    return qltest.hex_pattern(kind, qltest.compose(kind, neg, exp, frac))


def from_fraction(kind, x, neg=False):
    """The pattern text of the value nearest to x > 0."""
    return qltest.hex_pattern(kind, qltest.encode(kind, x, neg))


def step(kind, hexstr, delta):
    """The pattern delta units in the last place away (same sign, no wrap)."""
    v = int(hexstr, 16) + delta
    top = 16 ** KINDS[kind]["hex"]
    return qltest.hex_pattern(kind, max(0, min(v, top - 1)))


def special_pattern(kind, neg, rng):
    """A signed zero, a subnormal, an infinity, a NaN or the largest finite value."""
    k = KINDS[kind]
    top_exp = (1 << k["ebits"]) - 1
    frac_bits = k["prec"] - 1
    integer_bit = 1 << frac_bits if k["explicit"] else 0
    special = rng.randrange(5)
    if special == 0:
        return compose(kind, neg, 0, 0)
    if special == 1:
        return compose(kind, neg, 0, rng.getrandbits(frac_bits) or 1)
    if special == 2:
        return compose(kind, neg, top_exp, integer_bit)
    if special == 3:
        return compose(kind, neg, top_exp, integer_bit | (rng.getrandbits(frac_bits) or 1))
    return compose(kind, neg, top_exp - 1, integer_bit | ((1 << frac_bits) - 1))


def random_pattern(kind, rng):
    d = KINDS[kind]["digits"]
    digits = KINDS[kind]["hex"]
    pick = rng.random()
    neg = rng.random() < 0.5
    if pick < 0.25:  # uniform random bits
        return "%0*X" % (digits, rng.getrandbits(4 * digits))
    if pick < 0.55:  # log-uniform magnitude from 10^-3 to 10^(d+2)
        mant = Fraction(rng.getrandbits(60) | (1 << 60), 1 << 60)
        scale = Fraction(10) ** rng.randrange(-3, d + 2) * 2 ** rng.randrange(4)
        return from_fraction(kind, mant * scale, neg)
    if pick < 0.75:  # a few units in the last place around a bound
        n = rng.randrange(-1, d + 1)
        anchor = reference.lower_bound(kind) if n == -1 else Fraction(10) ** n
        return step(kind, from_fraction(kind, anchor, neg), rng.randrange(-3, 4))
    if pick < 0.92:  # short dyadic values: exact decimal ties at many positions
        odd = rng.randrange(1, 1 << rng.randrange(1, 24)) | 1
        return from_fraction(kind, odd * Fraction(2) ** rng.randrange(-40, 40), neg)
    return special_pattern(kind, neg, rng)


def make_lines(count, seed):
    rng = random.Random(seed)
    pending = []
    for kind in (4, 8, 10, 16):
        pending += ["r%d:%s" % (kind, random_pattern(kind, rng)) for _ in range(count)]
        pending += ["c%d:%s,%s" % (kind, random_pattern(kind, rng), random_pattern(kind, rng))
                    for _ in range(count)]
    rng.shuffle(pending)
    lines = []
    while pending:
        n = min(rng.randrange(1, 4), len(pending))
        items, pending = pending[:n], pending[n:]
        lines.append((rng.random() < 0.2, rng.random() < 0.9, items))
    return lines


def expected_record(line):
    plus, sign_zero, items = line
    return " " + " ".join(reference.edit_item(i, plus, sign_zero) for i in items)


def check_chunk(args):
    exe, count, seed = args
    lines = make_lines(count, seed)
    text = "".join("%d %d %s\n" % (p, z, " ".join(items)) for p, z, items in lines)
    run = subprocess.run([exe], input=text.encode(), capture_output=True)
    if run.returncode != 0:
        return len(lines), ["edit_items failed with status %d: %s"
                            % (run.returncode, run.stderr.decode())]
    records = run.stdout.decode().split("\r\n")
    if records[-1] != "" or len(records) - 1 != len(lines):
        return len(lines), ["expected %d records ending in CR LF, got %d"
                            % (len(lines), len(records) - 1)]
    failures = []
    for line, got in zip(lines, records):
        want = expected_record(line)
        if got != want:
            failures.append("%s\n  plus=%d sign_zero=%d\n  got  [%s]\n  want [%s]"
                            % (" ".join(line[2]), line[0], line[1], got, want))
    return len(lines), failures


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("exe")
    ap.add_argument("--count", type=int, default=CHUNK)
    ap.add_argument("--seed", type=int, default=20240601)
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    a = ap.parse_args()
    # One child process per chunk of CHUNK patterns per kind and item class,
    # each chunk with its own seed so that chunks can run in parallel.
    chunks = [(a.exe, min(CHUNK, a.count - start), a.seed * 100003 + start // CHUNK)
              for start in range(0, a.count, CHUNK)]
    if a.jobs > 1 and len(chunks) > 1:
        with multiprocessing.Pool(a.jobs) as pool:
            results = pool.map(check_chunk, chunks, chunksize=1)
    else:
        results = [check_chunk(c) for c in chunks]
    failures = [f for _, r in results for f in r]
    records = sum(n for n, _ in results)
    for f in failures[:20]:
        print("MISMATCH", f)
    print("seed %d: %d patterns per kind for real and for complex items, in %d records, "
          "%d mismatches" % (a.seed, a.count, records, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
