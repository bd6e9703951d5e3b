"""Random bit patterns of every kind, real and complex, written through list
statements by edit_items and compared with the exact reference.

    exactness.py EDIT_ITEMS [--count N] [--seed S] [--jobs J]

N patterns per kind for real items and N for complex items (default 3000).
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
import reference  # noqa: E402

EXP_BITS = {4: 8, 8: 11, 16: 15}
FRAC_BITS = {4: 23, 8: 52, 16: 112}


def compose(kind, neg, exp, frac):
    """Bit pattern text of sign, biased exponent and fraction (kind 10: the
    significand with its integer bit)."""
    if kind == 10:
        return "%04X%016X" % ((neg << 15) | exp, frac)
    eb, fb = EXP_BITS[kind], FRAC_BITS[kind]
    return "%0*X" % (reference.HEX_DIGITS[kind], (neg << (eb + fb)) | (exp << fb) | frac)


def from_fraction(kind, x, neg=False):
    """The pattern of the finite value nearest to x > 0 (normal range only)."""
    prec = reference.KINDS[kind]["prec"]
    r = reference.round_binary(x, prec)
    e = r.numerator.bit_length() - r.denominator.bit_length()
    if Fraction(2) ** e > r:
        e -= 1
    sig = r / Fraction(2) ** (e - prec + 1)
    assert sig.denominator == 1
    sig = sig.numerator
    if kind == 10:
        return compose(kind, neg, e + 16383, sig)
    bias = (1 << (EXP_BITS[kind] - 1)) - 1
    return compose(kind, neg, e + bias, sig & ((1 << FRAC_BITS[kind]) - 1))


def step(kind, hexstr, delta):
    """The pattern delta units in the last place away (same sign, no wrap)."""
    v = int(hexstr, 16) + delta
    top = 16 ** reference.HEX_DIGITS[kind]
    return "%0*X" % (reference.HEX_DIGITS[kind], max(0, min(v, top - 1)))


def random_pattern(kind, rng):
    d = reference.KINDS[kind]["d"]
    pick = rng.random()
    neg = rng.random() < 0.5
    if pick < 0.25:  # uniform random bits
        return "%0*X" % (reference.HEX_DIGITS[kind], rng.getrandbits(4 * reference.HEX_DIGITS[kind]))
    if pick < 0.55:  # log-uniform magnitude from 10^-3 to 10^(d+2)
        exp10 = rng.uniform(-3, d + 2)
        mant = Fraction(rng.getrandbits(60) | (1 << 60), 1 << 60)
        return from_fraction(kind, mant * Fraction(10) ** int(exp10 // 1) * Fraction(2) ** rng.randrange(4), neg)
    if pick < 0.75:  # a few units in the last place around a bound
        n = rng.randrange(-1, d + 1)
        anchor = reference.lower_bound(kind) if n == -1 else Fraction(10) ** n
        return step(kind, from_fraction(kind, anchor, neg), rng.randrange(-3, 4))
    if pick < 0.92:  # short dyadic values: exact decimal ties at many positions
        odd = rng.randrange(1, 1 << rng.randrange(1, 24)) | 1
        return from_fraction(kind, odd * Fraction(2) ** rng.randrange(-40, 40), neg)
    special = rng.randrange(5)
    if special == 0:  # signed zero
        return compose(kind, neg, 0, 0)
    if special == 1:  # subnormal
        frac_bits = 63 if kind == 10 else FRAC_BITS[kind]
        return compose(kind, neg, 0, rng.getrandbits(frac_bits) or 1)
    if special == 2:  # infinity
        return compose(kind, neg, 0x7FFF, 1 << 63) if kind == 10 else \
            compose(kind, neg, (1 << EXP_BITS[kind]) - 1, 0)
    if special == 3:  # NaN
        return compose(kind, neg, 0x7FFF, (3 << 62) | rng.getrandbits(62)) if kind == 10 else \
            compose(kind, neg, (1 << EXP_BITS[kind]) - 1, rng.getrandbits(FRAC_BITS[kind]) or 1)
    top = 16 ** reference.HEX_DIGITS[kind]  # largest finite
    largest = compose(kind, neg, 0x7FFE, 2**64 - 1) if kind == 10 else \
        compose(kind, neg, (1 << EXP_BITS[kind]) - 2, (1 << FRAC_BITS[kind]) - 1)
    assert int(largest, 16) < top
    return largest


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
    exe, lines = args
    text = "".join("%d %d %s\n" % (p, z, " ".join(items)) for p, z, items in lines)
    run = subprocess.run([exe], input=text.encode(), capture_output=True)
    if run.returncode != 0:
        return ["edit_items failed with status %d: %s" % (run.returncode, run.stderr.decode())]
    records = run.stdout.decode().split("\r\n")
    if records[-1] != "" or len(records) - 1 != len(lines):
        return ["expected %d records ending in CR LF, got %d" % (len(lines), len(records) - 1)]
    failures = []
    for line, got in zip(lines, records):
        want = expected_record(line)
        if got != want:
            failures.append("%s\n  plus=%d sign_zero=%d\n  got  [%s]\n  want [%s]"
                            % (" ".join(line[2]), line[0], line[1], got, want))
    return failures


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("exe")
    ap.add_argument("--count", type=int, default=3000)
    ap.add_argument("--seed", type=int, default=20240601)
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    a = ap.parse_args()
    lines = make_lines(a.count, a.seed)
    chunk = 20000
    chunks = [(a.exe, lines[i:i + chunk]) for i in range(0, len(lines), chunk)]
    if a.jobs > 1 and len(chunks) > 1:
        with multiprocessing.Pool(a.jobs) as pool:
            results = pool.map(check_chunk, chunks)
    else:
        results = [check_chunk(c) for c in chunks]
    failures = [f for r in results for f in r]
    items = sum(len(l[2]) for l in lines)
    for f in failures[:20]:
        print("MISMATCH", f)
    print("%d items in %d records, %d mismatches" % (items, len(lines), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
