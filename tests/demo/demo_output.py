"""The demonstration's complete standard output, byte for byte, through a
pipe and through a regular file, and its exit status 0.

    demo_output.py QUADDEMO

The expected bytes are built from the record table of the demonstration:
each record as its pieces (a count of blanks, or the exact characters), then
CR LF.
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import qltest  # noqa: E402

Q_THIRD = "0.333333333333333333333333333333333317"
Q_ONE = "1.00000000000000000000000000000000000"
Q_THREE = "3.00000000000000000000000000000000000"

RECORDS = [  # (source line, pieces)
    (8, [1, "1/3?", 2, Q_THIRD, 6]),
    (11, [1, "1.0?", 3, Q_ONE, 6]),
    (12, [1, "3.0?", 3, Q_THREE, 6]),
    (13, [1, "3.0?", 3, "3.00000000", 4]),
    (14, [1, "3.0?", 2, Q_THIRD, 6]),
    (16, []),
    (20, [3, "3.0000000000000000", 5]),
    (21, [2, "0.33333333333333331", 5]),
    (22, [3, "1.0000000000000000", 5]),
    (24, []),
    (28, [17, "(" + Q_ONE + "," + Q_THREE + ")"]),
    (29, [8, "(9.999999999999999999999999999999999278E-0002,"
             "-0.299999999999999999999999999999999990)",
          3, "9.99999999999999999999999999999999928E-0002",
          1, "-0.299999999999999999999999999999999990", 6]),
    (30, [16, "(0.999999999999999999999999999999999904,"
              "0.00000000000000000000000000000000000)"]),
]
LENGTHS = [51, 51, 51, 22, 51, 0, 26, 26, 26, 0, 94, 186, 94]


def expected():
    out = b""
    for (_, pieces), length in zip(RECORDS, LENGTHS):
        text = "".join(" " * p if isinstance(p, int) else p for p in pieces)
        assert len(text) == length, (text, length)
        out += text.encode("ascii") + b"\r\n"
    assert len(out) == 704
    return out


def main():
    exe = sys.argv[1]
    want = expected()
    failures = []

    run = subprocess.run([exe], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         env=qltest.clean_env())
    if run.returncode != 0 or run.stderr or run.stdout != want:
        failures.append(("pipe", run.returncode, run.stderr, run.stdout))

    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "out")
        with open(path, "wb") as f:
            status = subprocess.run([exe], stdout=f, stderr=subprocess.PIPE,
                                    env=qltest.clean_env(), cwd=tmp)
        with open(path, "rb") as f:
            got = f.read()
        if status.returncode != 0 or status.stderr or got != want:
            failures.append(("regular file", status.returncode, status.stderr, got))

    for where, code, err, got in failures:
        print("%s: status %d, stderr %r" % (where, code, err))
        for i, (a, b) in enumerate(zip(got.split(b"\r\n"), want.split(b"\r\n"))):
            if a != b:
                print("  record %d (line %d):\n    got  %r\n    want %r"
                      % (i + 1, RECORDS[i][0], a, b))
        if len(got) != len(want):
            print("  %d bytes, want %d" % (len(got), len(want)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
