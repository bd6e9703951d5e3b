"""Exact reference for list editing of real and complex items.

Shares nothing with the run-time: a bit pattern is decoded into an exact
fraction, the layout is chosen with exact arithmetic (the F-layout bounds
formed by emulating the rounding of each step in binary), digits are rounded
half to even on the exact value, and the field is laid out from the rules of
list editing.
"""

import os
import sys
from fractions import Fraction
from functools import lru_cache

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import qltest  # noqa: E402

# The precision (bits) the F-layout factor of each kind is formed in.
FACTOR_PREC = {4: 64, 8: 64, 10: 64, 16: 113}

# kind: field width w, significant digits d, exponent digits e, precision of
# the kind (bits), precision the F-layout factor is formed in (bits).
KINDS = {kind: dict(w=k["width"], d=k["digits"], e=k["exp_digits"], prec=k["prec"],
                    factor_prec=FACTOR_PREC[kind])
         for kind, k in qltest.KINDS.items()}
HEX_DIGITS = {kind: k["hex"] for kind, k in qltest.KINDS.items()}


# binary64 nearest to 0.1 (3FB99999 9999999A)
C_TENTH = Fraction(0x1999999999999A, 2**56)
HALF = Fraction(1, 2)


def decode(kind, hexstr):
    """('nan', neg) | ('inf', neg) | ('fin', neg, Fraction magnitude)."""
    if len(hexstr) != HEX_DIGITS[kind]:
        raise ValueError("bad pattern length for kind %d: %r" % (kind, hexstr))
    bits = int(hexstr, 16)
    if kind == 10:
        se, sig = bits >> 64, bits & (2**64 - 1)
        neg, exp = bool(se >> 15), se & 0x7FFF
        integer_bit = sig >> 63
        if exp == 0x7FFF:
            if integer_bit and sig == 2**63:
                return ("inf", neg)
            return ("nan", neg)  # NaNs, and pseudo-infinities/NaNs without the integer bit
        if exp != 0 and not integer_bit:
            return ("nan", neg)  # unnormal: not a valid operand
        # exponent 0: denormal or pseudo-denormal, both sig * 2^(1 - 16383 - 63)
        return ("fin", neg, Fraction(sig) * Fraction(2) ** (max(exp, 1) - 16383 - 63))
    ebits, fbits = qltest.KINDS[kind]["ebits"], qltest.KINDS[kind]["mbits"]
    neg = bool(bits >> (ebits + fbits))
    exp = (bits >> fbits) & ((1 << ebits) - 1)
    frac = bits & ((1 << fbits) - 1)
    bias = (1 << (ebits - 1)) - 1
    if exp == (1 << ebits) - 1:
        return ("inf", neg) if frac == 0 else ("nan", neg)
    if exp == 0:
        return ("fin", neg, Fraction(frac) * Fraction(2) ** (1 - bias - fbits))
    return ("fin", neg, Fraction(frac | (1 << fbits)) * Fraction(2) ** (exp - bias - fbits))


def round_binary(x, prec):
    """x (>= 0) rounded to nearest, ties to even, to prec significant bits."""
    if x == 0:
        return x
    e = x.numerator.bit_length() - x.denominator.bit_length()
    if Fraction(2) ** e > x:
        e -= 1
    scale = Fraction(2) ** (prec - 1 - e)  # x * scale in [2^(prec-1), 2^prec)
    n = round_half_even(x * scale)
    return n / scale


def round_half_even(x):
    q, r = divmod(x.numerator, x.denominator)
    twice = 2 * r
    if twice > x.denominator or (twice == x.denominator and q % 2 == 1):
        q += 1
    return q


@lru_cache(maxsize=None)
def factor(kind):
    k = KINDS[kind]
    p = k["factor_prec"]
    return round_binary(1 - round_binary(HALF / Fraction(10) ** k["d"], p), p)


@lru_cache(maxsize=None)
def lower_bound(kind):
    return round_binary(C_TENTH * factor(kind), KINDS[kind]["prec"])


@lru_cache(maxsize=None)
def threshold(kind, n):
    return round_binary(Fraction(10) ** (n - 1) * factor(kind), KINDS[kind]["prec"])


def decimal_exponent(m):
    """X with 10^X <= m < 10^(X+1), m > 0."""
    a, b = m.numerator, m.denominator

    def at_least(x):  # m >= 10^x
        return a >= b * 10**x if x >= 0 else a * 10**-x >= b

    x = int((a.bit_length() - b.bit_length()) * 0.30102999566398)
    while not at_least(x):
        x -= 1
    while at_least(x + 1):
        x += 1
    return x


def sign_char(neg, zero, optional_plus, sign_zero):
    if neg and (not zero or sign_zero):
        return "-"
    return "+" if optional_plus else ""


def edit(kind, hexstr, optional_plus=0, sign_zero=1, compact=False, comp_d=1, allow_std=16383):
    """The field of one value: a real item (compact False, comp_d 1) or one
    part of a complex item (compact True, comp_d 0)."""
    k = KINDS[kind]
    w, d, e = k["w"], k["d"], k["e"]
    v = decode(kind, hexstr)
    if v[0] == "nan":
        return "NaN" if compact else " " * (w - 3) + "NaN"
    if v[0] == "inf":
        text = sign_char(v[1], False, optional_plus, sign_zero) + ("Inf" if compact else "Infinity")
        return text if compact else text.rjust(w)
    neg, m = v[1], v[2]
    zero = m == 0
    sign = sign_char(neg, zero, optional_plus, sign_zero)
    if zero:
        e_layout = (allow_std & (16 | 128)) == 0
    else:
        e_layout = m < lower_bound(kind) or m >= Fraction(10) ** d - HALF
    if not e_layout:
        if zero:
            q = d - 1
        else:
            n = 0
            while not m < threshold(kind, n):
                n += 1
            q = d - (n - 1)
        scaled = round_half_even(m * Fraction(10) ** q)
        ipart, fpart = divmod(scaled, 10**q)
        digits_i = str(ipart) if ipart else ""
        text = sign + digits_i + "." + (str(fpart).zfill(q) if q else "")
        width = w - e - 2
        if not digits_i and (compact or len(text) < width):
            text = sign + "0" + text[len(sign):]
        return text if compact else text.rjust(width) + " " * (e + 2)
    s = d - comp_d + 1
    if zero:
        digits, x = "0" * s, 0
    else:
        x = decimal_exponent(m)
        n = round_half_even(m / Fraction(10) ** (x - s + 1))
        if n == 10**s:
            n, x = 10 ** (s - 1), x + 1
        digits = str(n)
    text = sign + digits[0] + "." + digits[1:]
    if not (compact and x == 0):
        text += "E" + ("-" if x < 0 else "+") + str(abs(x)).zfill(e)
    return text if compact else text.rjust(w)


def edit_complex(kind, re_hex, im_hex, optional_plus=0, sign_zero=1, decimal_comma=False):
    w = KINDS[kind]["w"]
    re = edit(kind, re_hex, optional_plus, sign_zero, compact=True, comp_d=0)
    im = edit(kind, im_hex, optional_plus, sign_zero, compact=True, comp_d=0)
    pair = "(" + re + (";" if decimal_comma else ",") + im + ")"
    return " " * (2 * w + 3 - len(pair)) + pair


def edit_item(item, optional_plus=0, sign_zero=1):
    """item: 'r4:HEX' ... 'c16:HEX,HEX' -> the item's field."""
    typ, bits = item.split(":")
    kind = int(typ[1:])
    if typ[0] == "r":
        return edit(kind, bits, optional_plus, sign_zero)
    re_hex, im_hex = bits.split(",")
    return edit_complex(kind, re_hex, im_hex, optional_plus, sign_zero)
