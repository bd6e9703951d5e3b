"""What the Python drivers of the tests share: the table of real kinds, the
exact encoder of values into bit patterns, the environment a child runs in,
child runs, the log of the write seam (write_seam.h), and a small file
system of its own for a test.

A driver imports it with
    sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
    import qltest
"""

import contextlib
import os
import subprocess
import tempfile
import unittest
from fractions import Fraction

# The run-time's settings variables: a child starts without any of them.
SETTINGS = [
    "GFORTRAN_STDIN_UNIT", "GFORTRAN_STDOUT_UNIT", "GFORTRAN_STDERR_UNIT",
    "GFORTRAN_UNBUFFERED_ALL", "GFORTRAN_UNBUFFERED_PRECONNECTED",
    "GFORTRAN_SHOW_LOCUS", "GFORTRAN_OPTIONAL_PLUS", "GFORTRAN_LIST_SEPARATOR",
    "GFORTRAN_CONVERT_UNIT", "GFORTRAN_ERROR_BACKTRACE",
    "GFORTRAN_UNFORMATTED_BUFFER_SIZE", "GFORTRAN_FORMATTED_BUFFER_SIZE",
]

# Real kinds.  bits: storage bits of the value; ebits: exponent bits; mbits:
# stored significand bits; explicit: the significand stores its integer bit
# (x87 extended); prec: significant bits; hex: digits of the bit pattern;
# width, digits, exp_digits: the list field, its significant decimal digits
# and the digits of its exponent.
KINDS = {
    4: dict(bits=32, ebits=8, mbits=23, explicit=False, prec=24, hex=8,
            width=16, digits=9, exp_digits=2),
    8: dict(bits=64, ebits=11, mbits=52, explicit=False, prec=53, hex=16,
            width=25, digits=17, exp_digits=3),
    10: dict(bits=80, ebits=15, mbits=64, explicit=True, prec=64, hex=20,
             width=30, digits=21, exp_digits=4),
    16: dict(bits=128, ebits=15, mbits=112, explicit=False, prec=113, hex=32,
             width=45, digits=36, exp_digits=4),
}


def clean_env(**settings):
    """This process's environment without the run-time's settings and the
    seam's variables, plus `settings`."""
    env = {k: v for k, v in os.environ.items()
           if k not in SETTINGS and not k.startswith(("QL_SEAM_", "QL_CHILD_"))}
    env.update(settings)
    return env


def compose(kind, neg, exp, frac):
    """The bit pattern (an integer) of sign, biased exponent and stored
    significand."""
    k = KINDS[kind]
    return (int(neg) << (k["bits"] - 1)) | (exp << k["mbits"]) | frac


def hex_pattern(kind, bits):
    return "%0*X" % (KINDS[kind]["hex"], bits)


def encode(kind, value, neg=False):
    """The bit pattern (an integer) of the Fraction value rounded to nearest,
    ties to even, in the kind: subnormals, and infinity when it overflows.
    `neg` gives zero its sign (and flips that of any other value)."""
    if value < 0:
        value, neg = -value, not neg
    k = KINDS[kind]
    prec, bias = k["prec"], (1 << (k["ebits"] - 1)) - 1
    if value == 0:
        return compose(kind, neg, 0, 0)
    e = value.numerator.bit_length() - value.denominator.bit_length()
    while Fraction(2) ** e > value:
        e -= 1
    while Fraction(2) ** (e + 1) <= value:
        e += 1
    e = max(e, 1 - bias)  # subnormals share the smallest exponent
    scaled = value / Fraction(2) ** (e - prec + 1)
    m = scaled.numerator // scaled.denominator
    rest = scaled - m
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and m & 1):
        m += 1
    if m == 1 << prec:
        m >>= 1
        e += 1
    if e > bias:  # infinity
        return compose(kind, neg, (1 << k["ebits"]) - 1, 1 << (k["mbits"] - 1) if k["explicit"] else 0)
    if m < 1 << (prec - 1):  # subnormal
        return compose(kind, neg, 0, m)
    stored = m if k["explicit"] else m & ((1 << k["mbits"]) - 1)
    return compose(kind, neg, e + bias, stored)


def run(argv, env=None, cwd=None, timeout=60, **kwargs):
    """Runs a child with the clean environment plus `env`, in `cwd` or a
    fresh temporary directory; standard output and error are captured unless
    `kwargs` say otherwise."""
    kwargs.setdefault("stdout", subprocess.PIPE)
    kwargs.setdefault("stderr", subprocess.PIPE)
    kwargs.setdefault("stdin", subprocess.DEVNULL)
    full_env = clean_env(**(env or {}))
    if cwd is not None:
        return subprocess.run(argv, env=full_env, cwd=cwd, timeout=timeout, **kwargs)
    with tempfile.TemporaryDirectory() as tmp:
        return subprocess.run(argv, env=full_env, cwd=tmp, timeout=timeout, **kwargs)


class Write:
    """One write the seam saw."""

    def __init__(self, fd, data, result, error, stage):
        self.fd, self.data, self.result, self.error, self.stage = fd, data, result, error, stage

    def __repr__(self):
        return "Write(fd=%d, %d bytes, result=%d, errno=%d, stage=%d)" % (
            self.fd, len(self.data), self.result, self.error, self.stage)


def read_seam_log(path):
    """(writes, marks) of a seam log.  Each write's stage counts the marks
    before it, so the writes made during statement i (from 1) of a program
    that marks each statement's end have stage i - 1."""
    writes, marks = [], []
    if not os.path.exists(path):
        return writes, marks
    with open(path) as f:
        for line in f:
            words = line.rstrip("\n").split(" ")
            if words[0] == "mark":
                marks.append(" ".join(words[1:]))
                continue
            fd, requested, result, error = (int(w) for w in words[1:5])
            data = bytes.fromhex(words[5])
            assert len(data) == requested, line[:80]
            writes.append(Write(fd, data, result, error, len(marks)))
    return writes, marks


@contextlib.contextmanager
def small_file_system(size):
    """A fresh tmpfs of `size` bytes mounted on a temporary directory, for the
    body of the with statement; unmounted however the body ends.  Skips the
    test when this process may not mount one (it needs root, or a user
    namespace that allows it)."""
    with tempfile.TemporaryDirectory() as where:
        try:
            p = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % size, "tmpfs", where],
                               stdin=subprocess.DEVNULL, capture_output=True, text=True)
            why = (p.stderr.strip().split("\n")[0] or "status %d" % p.returncode) if p.returncode else None
        except OSError as e:
            why = str(e)
        if why:
            raise unittest.SkipTest("cannot mount a tmpfs here (%s)" % why)
        try:
            yield where
        finally:
            subprocess.run(["umount", where], check=True)
