"""The demonstration's complex division (Smith's algorithm, both branches) and
multiplication against an exact emulation of binary128 arithmetic: every step
rounded to nearest, ties to even, with the IEEE rules for the sign of zero.

    demo_arith.py DEMO_ARITH
"""

import os
import random
import subprocess
import sys
from fractions import Fraction

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "editing"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import qltest  # noqa: E402
import reference  # noqa: E402


class Q:
    """A finite binary128 value: sign and exact magnitude."""

    def __init__(self, neg, mag):
        self.neg, self.mag = neg, mag

    @staticmethod
    def rounded(neg, exact):
        return Q(neg, reference.round_binary(exact, 113))

    @staticmethod
    def of(hexstr):
        v = reference.decode(16, hexstr)
        assert v[0] == "fin", hexstr
        return Q(v[1], v[2])

    def hex(self):
        return qltest.hex_pattern(16, qltest.encode(16, self.mag, self.neg))

    def signed(self):
        return -self.mag if self.neg else self.mag

    def __mul__(self, o):
        return Q.rounded(self.neg != o.neg, self.mag * o.mag)

    def __truediv__(self, o):
        return Q.rounded(self.neg != o.neg, self.mag / o.mag)

    def __add__(self, o):
        s = self.signed() + o.signed()
        if s == 0:  # exact zero: -0 only as the sum of two negative zeros
            return Q(self.neg and o.neg and self.mag == 0 and o.mag == 0, Fraction(0))
        return Q.rounded(s < 0, abs(s))

    def __sub__(self, o):
        return self + Q(not o.neg, o.mag)


ZERO, ONE = Q(False, Fraction(0)), Q(False, Fraction(1))


def reciprocal(c, d):
    if c.mag < d.mag:
        ratio = c / d
        denom = c * ratio + d
        return (ratio + ZERO) / denom, (ratio * ZERO - ONE) / denom
    ratio = d / c
    denom = d * ratio + c
    return (ratio * ZERO + ONE) / denom, (ZERO - ratio) / denom


def multiply(xr, xi, yr, yi):
    rr, ii, ri, ir = xr * yr, xi * yi, xr * yi, xi * yr
    return rr - ii, ri + ir


def value(x, neg=False):
    return Q(neg, Fraction(0)) if x == 0 else Q.of(qltest.hex_pattern(16, qltest.encode(16, Fraction(x), neg)))


def cases():
    fixed = [(1, 3), (3, 1), (2, 2), (-2, 2), (2, -2), (1, -3), (-3, 1), (0, 1), (0, -1),
             (1, 0), (-1, 0), (Fraction(1, 10), 7), (7, Fraction(1, 10))]
    out = [(value(abs(a), a < 0), value(abs(b), b < 0)) for a, b in fixed]
    out += [(value(0, True), value(3)), (value(5), value(0, True)), (value(0, True), value(-3))]
    rng = random.Random(11)
    for _ in range(400):
        parts = []
        for _ in range(2):
            mant = Fraction(rng.getrandbits(113) | (1 << 112), 1 << 112)
            parts.append(Q.rounded(rng.random() < 0.5, mant * Fraction(2) ** rng.randrange(-60, 60)))
        if rng.random() < 0.2:  # equal magnitudes: the second branch
            parts[1] = Q(parts[1].neg, parts[0].mag)
        out.append(tuple(parts))
    return out


def main():
    # The demonstration's own operands give the documented patterns.
    inv = reciprocal(ONE, value(3))
    assert (inv[0].hex(), inv[1].hex()) == ("3FFB9999999999999999999999999999",
                                          "BFFD3333333333333333333333333333")
    prod = multiply(ONE, value(3), *inv)
    assert (prod[0].hex(), prod[1].hex()) == ("3FFEFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "0" * 32)

    inputs = cases()
    text = "".join("%s %s\n" % (c.hex(), d.hex()) for c, d in inputs)
    run = subprocess.run([sys.argv[1]], input=text.encode(), capture_output=True, check=True)
    lines = run.stdout.decode().splitlines()
    assert len(lines) == len(inputs), (len(lines), len(inputs))
    failures = 0
    for (c, d), got in zip(inputs, lines):
        ir, ii = reciprocal(c, d)
        pr, pi = multiply(c, d, ir, ii)
        want = " ".join(v.hex() for v in (ir, ii, pr, pi))
        if got != want:
            failures += 1
            print("z = %s %s\n  got  %s\n  want %s" % (c.hex(), d.hex(), got, want))
    print("%d divisors, %d mismatches" % (len(inputs), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
