"""quadfmt driven as a program: records from arguments and from standard
input, bad input, run-time settings, and streaming in bounded memory.

usage: quadfmt_test.py QUADFMT PEAK_RSS [unittest arguments]
"""
import errno
import os
import re
import select
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import qltest  # noqa: E402

QUADFMT = None
PEAK_RSS = None


def run(args=(), stdin=b"", env=None, cwd=None):
    return subprocess.run([QUADFMT, *args], input=stdin, capture_output=True,
                          env=qltest.clean_env(**(env or {})),
                          cwd=cwd, timeout=60)


def record(items):
    """The record of a statement with these items, each (is_character, text):
    a leading blank, one blank between items, none between two character
    items, CR LF at the end."""
    out, prev_char = [], False
    for i, (is_char, text) in enumerate(items):
        if i == 0 or not (is_char and prev_char):
            out.append(" ")
        out.append(text)
        prev_char = is_char
    return ("".join(out) + "\r\n").encode()


def fields_of(tokens):
    """The field text quadfmt gives each numeric token, each written alone."""
    tokens = sorted(set(t for t in tokens if not t.startswith("a:")))
    r = run(stdin="".join(t + "\n" for t in tokens).encode())
    assert r.returncode == 0, r.stderr
    recs = r.stdout.split(b"\r\n")[:-1]
    return {t: rec[1:].decode() for t, rec in zip(tokens, recs)}


def items_of(tokens, fields):
    return [(True, t[2:]) if t.startswith("a:") else (False, fields[t]) for t in tokens]


class Records(unittest.TestCase):
    # Field texts of a few values, laid out by the list editing rules:
    # binary32 0.1 in 16 characters (1 blank, 11 characters, 4 blanks).
    TENTH_S = " 0.100000001    "

    def test_lines_to_records(self):
        cases = [
            (b"a:x\n", b" x\r\n"),
            (b"\n", b"\r\n"),                       # an empty line: an empty record
            (b"  \t \n", b"\r\n"),                  # blanks only: no items
            (b"a:x\r\n", b" x\r\n"),                # CR LF input
            (b"a:last", b" last\r\n"),              # no newline at the end of input
            (b"a:ab a:cd\n", b" abcd\r\n"),         # adjacent character items touch
            (b"a: a:\n", b" \r\n"),                 # two empty character items
            (b"\t a:x  \t a:y \n", b" xy\r\n"),
            (b"a:x r4:0x3DCCCCCD a:y\n", b" x " + self.TENTH_S.encode() + b" y\r\n"),
            (b"r4:0.1 r4:0x3DCCCCCD\n", b" " + self.TENTH_S.encode() + b" " + self.TENTH_S.encode() + b"\r\n"),
            (b"a:1\n\na:2\n", b" 1\r\n\r\n 2\r\n"),
            (b"", b""),                             # no input, no record
        ]
        for stdin, want in cases:
            with self.subTest(stdin=stdin):
                r = run(stdin=stdin)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (0, want, b""))

    def test_arguments_make_one_record(self):
        cases = [
            (["a:two words", "r4:0x3DCCCCCD"], b" two words " + self.TENTH_S.encode() + b"\r\n"),
            (["a:"], b" \r\n"),
            (["a:x", "a:", "a:y"], b" xy\r\n"),
        ]
        for args, want in cases:
            with self.subTest(args=args):
                r = run(args)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (0, want, b""))

    def test_arguments_and_lines_agree(self):
        tokens = ["r4:0.1", "r8:-2.5e-3", "r10:0x3FFF8000000000000000", "r16:nan", "c4:1,-1",
                  "c8:inf,-0", "c10:0.5,2", "c16:1,3", "a:z"]
        by_args = run(tokens)
        by_line = run(stdin=(" ".join(tokens) + "\n").encode())
        self.assertEqual(by_args.returncode, 0, by_args.stderr)
        self.assertEqual(by_args.stdout, by_line.stdout)
        self.assertEqual(by_args.stdout, record(items_of(tokens, fields_of(tokens))))

    def test_help(self):
        r = run(["--help"])
        self.assertEqual(r.returncode, 0)
        self.assertTrue(r.stdout.startswith(b"usage: quadfmt"), r.stdout)
        for word in [b"a:TEXT", b"r16:V", b"c16:V,V", b"0x"]:
            self.assertIn(word, r.stdout)

    def test_each_record_leaves_as_soon_as_its_line_is_read(self):
        p = subprocess.Popen([QUADFMT], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            for line, want in [(b"a:first\n", b" first\r\n"), (b"a:second\n", b" second\r\n")]:
                p.stdin.write(line)
                p.stdin.flush()
                got = b""
                while len(got) < len(want):
                    ready, _, _ = select.select([p.stdout], [], [], 10)
                    self.assertTrue(ready, f"no record for {line!r} while input is still open")
                    got += os.read(p.stdout.fileno(), len(want) - len(got))
                self.assertEqual(got, want)
        finally:
            p.stdin.close()
            self.assertEqual(p.wait(timeout=10), 0)
            p.stdout.close()


class EditCases(unittest.TestCase):
    """The editing edge-case table (tests/data/edit_cases.tsv) driven through
    quadfmt: each row's item as a bit-pattern token on a line of its own."""

    TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "edit_cases.tsv")

    def test_table(self):
        rows = {"0": [], "1": []}  # by optional_plus
        with open(self.TABLE, encoding="ascii") as f:
            for n, line in enumerate(f, 1):
                if line.startswith("#") or not line.strip():
                    continue
                kind, bits, plus, sign_zero, field = line.rstrip("\n").split("\t")
                # quadfmt is compiled with sign_zero = 1, like the demonstration;
                # the rows for the other setting belong to the editing tests alone.
                if sign_zero != "1":
                    continue
                self.assertTrue(field.startswith("|") and field.endswith("|"), f"row {n}")
                token = kind + ":" + ",".join("0x" + b for b in bits.split(","))
                rows[plus].append((n, token, field[1:-1]))
        for plus, cases in rows.items():
            r = run(stdin="".join(t + "\n" for _, t, _ in cases).encode(),
                    env={"GFORTRAN_OPTIONAL_PLUS": plus})
            self.assertEqual((r.returncode, r.stderr), (0, b""))
            records = r.stdout.split(b"\r\n")
            self.assertEqual(len(records), len(cases) + 1)
            for (n, token, field), rec in zip(cases, records):
                with self.subTest(row=n, token=token, optional_plus=plus):
                    self.assertEqual(rec.decode(), " " + field)


class BadInput(unittest.TestCase):
    # (bad token, the description its message ends with)
    UNKNOWN = "unknown item type (expected a:, r4:, r8:, r10:, r16:, c4:, c8:, c10: or c16:)"
    BAD = [
        ("x:1", UNKNOWN),
        ("r12:1", UNKNOWN),
        ("R8:1", UNKNOWN),
        ("r8:0x3FF", "a bit pattern of kind 8 needs 0x and exactly 16 hex digits"),
        ("r4:0x3F8000001", "a bit pattern of kind 4 needs 0x and exactly 8 hex digits"),
        ("c10:0x3FFF8000000000000000,0x1", "a bit pattern of kind 10 needs 0x and exactly 20 hex digits"),
        ("r16:0xZZ", "a bit pattern of kind 16 needs 0x and exactly 32 hex digits"),
        ("r8:1.5x", "not a number"),
        ("r16:0.1.2", "not a number"),
        ("r4:", "not a number"),
        ("c8:1,2,3", "not a number"),
        ("c8:1", "a complex value needs two parts separated by ','"),
        ("c16:1;2", "a complex value needs two parts separated by ','"),
    ]
    GOOD = ["a:first", "a:third r4:0x3F800000", "a:last c4:1,2"]

    def message(self, what, number, token, text):
        return f"quadfmt: {what} {number}: '{token}': {text}\n"

    def test_bad_lines_are_reported_and_skipped(self):
        good_alone = run(stdin="".join(g + "\n" for g in self.GOOD).encode())
        self.assertEqual(good_alone.returncode, 0)
        for token, text in self.BAD:
            with self.subTest(token=token):
                lines = [self.GOOD[0], f"a:before {token} a:after", self.GOOD[1], token, self.GOOD[2]]
                r = run(stdin="".join(l + "\n" for l in lines).encode())
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stdout, good_alone.stdout)  # the good lines, in order
                self.assertEqual(r.stderr.decode(), self.message("line", 2, token, text) +
                                 self.message("line", 4, token, text))

    def test_bad_argument_gives_no_record(self):
        for token, text in self.BAD:
            with self.subTest(token=token):
                r = run(["a:x", token, "r8:1"])
                self.assertEqual((r.returncode, r.stdout), (1, b""))
                self.assertEqual(r.stderr.decode(), self.message("argument", 2, token, text))

    def test_every_bad_token_of_a_line_is_reported(self):
        r = run(stdin=b"r8:x a:ok c8:1\n")
        self.assertEqual((r.returncode, r.stdout), (1, b""))
        self.assertEqual(r.stderr.decode(), self.message("line", 1, "r8:x", "not a number") +
                         self.message("line", 1, "c8:1", "a complex value needs two parts separated by ','"))

    def test_unreadable_input_is_reported(self):
        # A directory as standard input: its first read fails.
        with tempfile.TemporaryDirectory() as tmp:
            fd = os.open(tmp, os.O_RDONLY)
            try:
                r = subprocess.run([QUADFMT], stdin=fd, capture_output=True, timeout=60)
            finally:
                os.close(fd)
        self.assertEqual((r.returncode, r.stdout), (1, b""))
        self.assertEqual(r.stderr.decode(), f"quadfmt: standard input: {os.strerror(errno.EISDIR)}\n")

    def test_long_bad_token_is_shortened_in_the_message(self):
        token = "r8:1" + "x" * 200
        r = run(stdin=(token + "\n").encode())
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.decode(), f"quadfmt: line 1: '{token[:80]}...': not a number\n")


class Settings(unittest.TestCase):
    """quadfmt starts like the demonstration: the run-time's settings and
    error reports apply to it."""

    def test_environment_settings_apply(self):
        one = "  1.00000000    "  # binary32 1: 2 blanks, 10 characters, 4 blanks
        cases = [
            ({"GFORTRAN_LIST_SEPARATOR": " , "}, b" x , " + one.encode() + b"\r\n"),
            # the plus sign takes the place of a leading blank
            ({"GFORTRAN_OPTIONAL_PLUS": "y"}, b" x  +1.00000000    \r\n"),
        ]
        for env, want in cases:
            with self.subTest(env=env):
                r = run(["a:x", "r4:1"], env=env)
                self.assertEqual((r.returncode, r.stdout), (0, want))

    def test_records_follow_the_standard_output_unit(self):
        with tempfile.TemporaryDirectory() as tmp:
            r = run(stdin=b"a:moved\n", env={"GFORTRAN_STDOUT_UNIT": "7"}, cwd=tmp)
            self.assertEqual((r.returncode, r.stdout), (0, b""))
            with open(os.path.join(tmp, "fort.6"), "rb") as f:
                self.assertEqual(f.read(), b" moved\r\n")

    def test_statement_error_names_the_input_line(self):
        # Unit 6 connected read-only to standard input: the first statement
        # fails.  Line 1 is bad and issues no statement, so line 2 fails.
        r = run(stdin=b"bad\na:x\n",
                env={"GFORTRAN_STDIN_UNIT": "6", "GFORTRAN_STDOUT_UNIT": "7",
                     "GFORTRAN_ERROR_BACKTRACE": "0"})
        self.assertEqual(r.returncode, 2)
        err = r.stderr.decode()
        self.assertRegex(err, r"(?m)^At line 2 of file <stdin>")
        self.assertIn("Fortran runtime error: Cannot write to file opened for READ\n", err)


class Streaming(unittest.TestCase):
    """Input of any length in constant memory, measured as the peak resident
    size of the child."""

    def peak(self, data, tmp):
        src, dst = os.path.join(tmp, "in"), os.path.join(tmp, "out")
        with open(src, "wb") as f:
            f.write(data)
        r = subprocess.run([PEAK_RSS, src, dst, QUADFMT], capture_output=True, check=True)
        status, kb = map(int, r.stdout.split())
        with open(dst, "rb") as f:
            return status, kb, f.read()

    def test_memory_stays_bounded(self):
        line = "a:x r4:0x3F800000 c8:1,2\n"
        tokens = line.split()
        rec = record(items_of(tokens, fields_of(tokens)))
        # One line of 10 MB of characters, and one of 10 MB of short tokens
        # (character tokens that meet across the buffer boundaries included).
        big_text = ("abcdefghijklmnopqrstuvwxyz" * (10 * 2 ** 20 // 26 + 1))[:10 * 2 ** 20]
        many = (["a:xy", "r4:0x3F800000", "a:" + "q" * 1000, "c8:1,2"] * 4000)
        with tempfile.TemporaryDirectory() as tmp:
            status, small_kb, out = self.peak(line.encode() * 10_000, tmp)
            self.assertEqual((status, out), (0, rec * 10_000))
            status, large_kb, out = self.peak(line.encode() * 1_000_000, tmp)
            self.assertEqual(status, 0)
            self.assertTrue(out == rec * 1_000_000, "1M-line output differs")
            status, text_kb, out = self.peak(("a:" + big_text + "\na:end\n").encode(), tmp)
            self.assertEqual(status, 0)
            self.assertTrue(out == b" " + big_text.encode() + b"\r\n end\r\n", "10 MB line differs")
            status, tokens_kb, out = self.peak((" ".join(many) + "\n").encode(), tmp)
            self.assertEqual(status, 0)
            self.assertEqual(out, record(items_of(many, fields_of(many))))
        print(f"\npeak RSS: 10k lines {small_kb} KB, 1M lines {large_kb} KB, "
              f"10 MB character line {text_kb} KB, {len(' '.join(many)) // 1024} KB token line "
              f"{tokens_kb} KB", file=sys.stderr)
        self.assertLessEqual(large_kb, small_kb + 512)
        self.assertLessEqual(text_kb, small_kb + 4096)  # far below the 10 MB of the line
        self.assertLessEqual(tokens_kb, small_kb + 4096)

    def test_bad_token_deep_in_a_long_line(self):
        # Past the first part of a long line the record is already under way:
        # the bad token is reported and left out, the rest is written.
        head = "a:" + "h" * 600_000
        tokens = [head, "r4:0x3F800000", "r4:oops", "a:tail"]
        with tempfile.TemporaryDirectory() as tmp:
            src = os.path.join(tmp, "in")
            with open(src, "wb") as f:
                f.write((" ".join(tokens) + "\na:next\n").encode())
            with open(src, "rb") as f:
                r = subprocess.run([QUADFMT], stdin=f, capture_output=True)
        good = [t for t in tokens if t != "r4:oops"]
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout, record(items_of(good, fields_of(good))) + b" next\r\n")
        self.assertEqual(r.stderr, b"quadfmt: line 1: 'r4:oops': not a number\n")

    def test_bad_token_early_in_a_long_line_stops_its_record(self):
        tokens = ["r4:oops", "a:" + "h" * 600_000, "c8:1", "a:tail"]
        with tempfile.TemporaryDirectory() as tmp:
            src = os.path.join(tmp, "in")
            with open(src, "wb") as f:
                f.write((" ".join(tokens) + "\na:next\n").encode())
            with open(src, "rb") as f:
                r = subprocess.run([QUADFMT], stdin=f, capture_output=True)
        self.assertEqual((r.returncode, r.stdout), (1, b" next\r\n"))
        self.assertEqual(r.stderr.decode(),
                         "quadfmt: line 1: 'r4:oops': not a number\n"
                         "quadfmt: line 1: 'c8:1': a complex value needs two parts separated by ','\n")

    def test_overlong_number_is_reported(self):
        token = "r8:" + "1" * 300_000
        r = run(stdin=(token + " a:x\na:next\n").encode())
        self.assertEqual((r.returncode, r.stdout), (1, b" next\r\n"))
        self.assertEqual(r.stderr.decode(), f"quadfmt: line 1: '{token[:80]}...': number too long\n")


if __name__ == "__main__":
    QUADFMT, PEAK_RSS = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)
