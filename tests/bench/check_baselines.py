#!/usr/bin/env python3
"""The benchmarks' comparison programs print the same bytes as quadlist.

  check_baselines.py bulk QUADFMT QUADFMT_STDIO
      the same r16:0x lines through both: identical records
  check_baselines.py startup QUADDEMO DEMO_PRINTF DEMO_FLOOR
      all three print the same 704 bytes and exit 0
"""

import os
import random
import subprocess
import sys

# Patterns where a hand-written layout most easily parts from the run-time's:
# zeros, infinities, NaNs, subnormals, the ends of the range, both sides of
# the F/E bounds (0.1 and 10^36).
EDGES = [
    0x00000000000000000000000000000000,  # +0
    0x80000000000000000000000000000000,  # -0
    0x7FFF0000000000000000000000000000,  # +inf
    0xFFFF0000000000000000000000000000,  # -inf
    0x7FFF8000000000000000000000000000,  # quiet NaN
    0xFFFF0000000000000000000000000001,  # signalling NaN, sign bit set
    0x00000000000000000000000000000001,  # smallest subnormal
    0x0000FFFFFFFFFFFFFFFFFFFFFFFFFFFF,  # largest subnormal
    0x7FFEFFFFFFFFFFFFFFFFFFFFFFFFFFFF,  # largest finite
    0x3FFB999999999999A000000000000000,  # the binary64 value nearest 0.1: F
    0x3FFB9999999999999FFFFFFFFFFFFFFF,  # just below it: E
    0x3FFB999999999999999999999999999A,  # binary128 nearest 0.1: E
    0x4076812F9CF7920E2B66973E1FFFFFFF,  # largest below 10^36: F, 36 digits
    0x4076812F9CF7920E2B66973E20000000,  # 10^36: E
    0x40023FFFFFFFFFFFFFFFFFFFFFFFFFFF,  # largest below 10
    0x3FFEFFFFFFFFFFFFFFFFFFFFFFFFFFFF,  # largest below 1
    0xBFFD3333333333333333333333333333,  # -0.3
    0x3FFF0000000000000000000000000000,  # 1
]


def inputs():
    rng = random.Random(20240601)
    patterns = list(EDGES)
    patterns += [rng.getrandbits(128) for _ in range(1500)]  # whole range
    for _ in range(1500):  # the magnitudes most output has
        exponent = 16383 + rng.randint(-130, 130)
        patterns.append(rng.getrandbits(1) << 127 | exponent << 112 | rng.getrandbits(112))
    return patterns


def run(argv, data=b""):
    proc = subprocess.run(argv, input=data, capture_output=True, timeout=120)
    if proc.returncode != 0:
        sys.exit(f"{argv[0]} exited with {proc.returncode}: {proc.stderr.decode(errors='replace')}")
    return proc.stdout


def check_bulk(quadfmt, baseline):
    patterns = inputs()
    data = "".join(f"r16:0x{p:032X}\n" for p in patterns).encode()
    want = run([quadfmt], data).split(b"\r\n")
    got = run([baseline], data).split(b"\r\n")
    if len(want) != len(patterns) + 1 or want[-1] != b"":
        sys.exit(f"quadfmt wrote {len(want) - 1} records for {len(patterns)} lines")
    bad = [(p, w, g) for p, w, g in zip(patterns, want, got) if w != g]
    for p, w, g in bad[:10]:
        print(f"r16:0x{p:032X}\n  quadfmt {w[:100]!r}\n  stdio   {g[:100]!r}")
    if bad or len(got) != len(want):
        sys.exit(f"{len(bad)} of {len(patterns)} records differ ({len(got) - 1} records from the baseline)")
    if any(len(w) != 46 for w in want[:-1]):
        sys.exit("a record is not a blank and a 45-character field")


def check_startup(quaddemo, printf_program, floor_program):
    want = run([quaddemo])
    if len(want) != 704:
        sys.exit(f"quaddemo printed {len(want)} bytes")
    for exe in (printf_program, floor_program):
        got = run([exe])
        if got != want:
            sys.exit(f"{os.path.basename(exe)} prints other bytes than quaddemo:\n"
                     f"{got[:200]!r}\n{want[:200]!r}")


def main():
    env_clean = [k for k in os.environ if k.startswith("GFORTRAN_")]
    for k in env_clean:  # the comparison holds for the default settings
        del os.environ[k]
    mode, *programs = sys.argv[1:]
    if mode == "bulk":
        check_bulk(*programs)
    elif mode == "startup":
        check_startup(*programs)
    else:
        sys.exit(f"unknown mode {mode}")
    print(f"{mode}: same bytes")


if __name__ == "__main__":
    main()
