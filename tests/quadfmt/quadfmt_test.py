"""quadfmt driven as a program: records from arguments and from standard
input, bad input, run-time settings, and streaming in bounded memory.

usage: quadfmt_test.py QUADFMT PEAK_RSS [unittest arguments]
"""
import errno
import fcntl
import os
import pty
import random
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import tty
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import qltest  # noqa: E402

QUADFMT = None
PEAK_RSS = None


def environment(env=None):
    """The environment without the run-time's settings, plus `env`."""
    return qltest.clean_env(**(env or {}))


def run(args=(), stdin=b"", env=None, cwd=None):
    return subprocess.run([QUADFMT, *args], input=stdin, capture_output=True,
                          env=environment(env), cwd=cwd, timeout=60)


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

    # One bit pattern of each kind, digits of both cases.
    PATTERNS = ["r4:0x3DCCCCCD", "r8:0x3FB999999999999A", "r10:0xBFFF8000000000000001",
                "r16:0x3FFB999999999999999999999999999A", "r8:0X3fb999999999999a"]

    def test_bit_pattern_lines_of_every_shape(self):
        # A line that is one bit pattern is recognised by its first bytes;
        # every shape near that one must still give the record its tokens
        # give as arguments, and a bad one its message.
        lines = []
        for t in self.PATTERNS:
            lines += [t + "\n", t + "\r\n", t + " \n", " " + t + "\n", t + " a:x\n",
                      t + "\ta:x\n", t + "\r\r\n", t + "a:x\n", t[:-1] + "\n", t + "0\n"]
        want_out, want_err = b"", ""
        for n, line in enumerate(lines, 1):
            r = run(line.split())
            if r.returncode == 0:
                want_out += r.stdout
            else:
                want_err += r.stderr.decode().replace("(arguments):1:", f"-:{n}:")
        last = run([self.PATTERNS[1]])  # the last line without its newline
        r = run(stdin=("".join(lines) + self.PATTERNS[1]).encode())
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout, want_out + last.stdout)
        self.assertEqual(r.stderr.decode(), want_err)
        self.assertEqual(want_err.count("\n"), 3 * len(self.PATTERNS))  # the three bad shapes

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

    def test_records_are_gathered_into_few_writes(self):
        # Counted with strace: 10,000 records of 6 bytes into a pipe take a
        # handful of writes, unless the settings ask for no buffer.
        if shutil.which("strace") is None:
            self.skipTest("strace not found")
        lines = b"".join(b"a:%04d\n" % i for i in range(10_000))
        cases = [({}, lambda n: n <= 10), ({"GFORTRAN_FORMATTED_BUFFER_SIZE": "600"}, lambda n: n >= 100),
                 ({"GFORTRAN_UNBUFFERED_ALL": "y"}, lambda n: n == 10_000),
                 ({"GFORTRAN_UNBUFFERED_PRECONNECTED": "y"}, lambda n: n == 10_000)]
        with tempfile.TemporaryDirectory() as tmp:
            src, log = os.path.join(tmp, "in"), os.path.join(tmp, "log")
            with open(src, "wb") as f:
                f.write(lines)
            for env, expected in cases:
                with self.subTest(env=env), open(src, "rb") as f:
                    r = subprocess.run(["strace", "-qq", "-e", "trace=write", "-o", log, QUADFMT],
                                       stdin=f, capture_output=True, env=environment(env), timeout=60)
                    self.assertEqual(r.stdout, b"".join(b" %04d\r\n" % i for i in range(10_000)))
                    with open(log) as f:
                        writes = sum(1 for l in f if l.startswith("write(1,"))
                    self.assertTrue(expected(writes), f"{writes} writes")

    def test_output_pipe_is_enlarged_to_one_write_out(self):
        # A pipe below 1 MiB, the usual one or one made smaller, is enlarged
        # to it; the records are the same (less than a page of them, so that
        # even the smallest pipe takes them without a reader).
        lines = b"".join(b"r8:0x%016X\n" % (0x3FF0000000000000 + i) for i in range(100))
        expected = run(stdin=lines).stdout
        for before, after in [(None, 1 << 20), (4096, 1 << 20)]:
            with self.subTest(before=before):
                r, w = os.pipe()
                try:
                    if before is not None:
                        fcntl.fcntl(w, fcntl.F_SETPIPE_SZ, before)
                    p = subprocess.run([QUADFMT], input=lines, stdout=w, env=environment(), timeout=60)
                    self.assertEqual(p.returncode, 0)
                    self.assertEqual(fcntl.fcntl(r, fcntl.F_GETPIPE_SZ), after)
                    os.close(w)
                    w = -1
                    with os.fdopen(r, "rb") as out:
                        r = -1
                        self.assertEqual(out.read(), expected)
                finally:
                    for fd in (r, w):
                        if fd >= 0:
                            os.close(fd)

    def test_records_reach_a_file_before_quadfmt_waits(self):
        # Into a file the records are gathered too, but all of them are in the
        # file before quadfmt waits for the next line.
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "out")
            with open(out, "wb") as f:
                p = subprocess.Popen([QUADFMT], stdin=subprocess.PIPE, stdout=f)
            try:
                lines = b"".join(b"a:%d\n" % i for i in range(1000))
                want = b"".join(b" %d\r\n" % i for i in range(1000))
                p.stdin.write(lines)
                p.stdin.flush()
                deadline = time.monotonic() + 10
                while os.path.getsize(out) < len(want) and time.monotonic() < deadline:
                    time.sleep(0.01)
                with open(out, "rb") as f:
                    self.assertEqual(f.read(), want)
            finally:
                p.stdin.close()
                self.assertEqual(p.wait(timeout=10), 0)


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
        where = "(arguments)" if what == "argument" else "-"
        return f"quadfmt: {where}:{number}: '{token}': {text}\n"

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
        self.assertEqual(r.stderr.decode(), f"quadfmt: -: {os.strerror(errno.EISDIR)}\n")

    def test_bytes_outside_printable_ascii_are_escaped(self):
        # Nothing of a bad token reaches the terminal raw: no escape
        # sequence, no bell, no stray UTF-8.
        cases = [
            (b"r8:\x1b]0;x\x07", r"r8:\x1B]0;x\x07", "not a number"),
            (b"\xc3\xa9:1", r"\xC3\xA9:1", self.UNKNOWN),
            (b"r4:1\x00", r"r4:1\x00", "not a number"),
            (b"a\x7f", r"a\x7F", self.UNKNOWN),
        ]
        for token, shown, text in cases:
            with self.subTest(token=token):
                r = run(stdin=token + b"\n")
                self.assertEqual((r.returncode, r.stdout), (1, b""))
                self.assertEqual(r.stderr.decode("ascii"), self.message("line", 1, shown, text))
        r = run([b"r8:1\nx".decode()])
        self.assertEqual(r.stderr.decode("ascii"), self.message("argument", 1, r"r8:1\x0Ax", "not a number"))

    def test_untyped_token_is_an_unknown_type_whatever_its_length(self):
        for length in [100, 40_000, 300_000, 1_000_000]:
            with self.subTest(length=length):
                token = "x" * length
                r = run(stdin=(token + " a:x\na:next\n").encode())
                self.assertEqual((r.returncode, r.stdout), (1, b" next\r\n"))
                self.assertEqual(r.stderr.decode(), self.message("line", 1, token[:80] + "...", self.UNKNOWN))

    def test_long_bad_token_is_shortened_in_the_message(self):
        token = "r8:1" + "x" * 200
        r = run(stdin=(token + "\n").encode())
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.decode(), f"quadfmt: -:1: '{token[:80]}...': not a number\n")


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

    def test_failed_statement_stops_with_its_message(self):
        # Unit 6 connected read-only to standard input: the first statement
        # fails, and quadfmt stops there with the run-time's text.  Line 1 is
        # bad and issues no statement, so line 2 fails; line 3 is never read.
        r = run(stdin=b"bad\na:x\nbad too\n",
                env={"GFORTRAN_STDIN_UNIT": "6", "GFORTRAN_STDOUT_UNIT": "7"})
        self.assertEqual((r.returncode, r.stdout), (1, b""))
        self.assertEqual(r.stderr.decode(),
                         "quadfmt: -:1: 'bad': " + BadInput.UNKNOWN + "\n"
                         "quadfmt: write error: Cannot write to file opened for READ\n")


def project_version():
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "CMakeLists.txt")
    with open(top, encoding="utf-8") as f:
        return re.search(r"project\(quadlist\s+VERSION\s+([0-9.]+)", f.read()).group(1)


class Options(unittest.TestCase):
    ONE = "  1.00000000    "  # binary32 1 as a list field

    def test_help(self):
        for flag in ["-h", "--help"]:
            with self.subTest(flag=flag):
                r = run([flag, "a:not written"])
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertTrue(r.stdout.startswith(b"Usage: quadfmt [OPTION]..."), r.stdout)
                self.assertIn(b"\nWrite list-formatted records", r.stdout)
                for word in [b"a:TEXT", b"r16:V", b"c16:V,V", b"0x", b"--file", b"--plus",
                             b"--separator", b"--decimal-comma", b"--lf", b"--version"]:
                    self.assertIn(word, r.stdout)

    def test_version_is_the_projects_with_its_licence(self):
        r = run(["--version"])
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        lines = r.stdout.decode().splitlines()
        self.assertEqual(lines[0], f"quadfmt (quadlist) {project_version()}")
        self.assertIn("License: MIT <https://opensource.org/licenses/MIT>", lines)

    def test_help_and_version_report_a_failed_write(self):
        for flag in ["--help", "-h", "--version"]:
            with self.subTest(flag=flag), open("/dev/full", "wb") as full:
                r = subprocess.run([QUADFMT, flag], stdout=full, stderr=subprocess.PIPE,
                                   env=environment(), timeout=60)
                self.assertEqual((r.returncode, r.stderr.decode()),
                                 (1, f"quadfmt: write error: {os.strerror(errno.ENOSPC)}\n"))

    def test_long_options_may_be_abbreviated(self):
        # Each abbreviation gives what the full name gives; --lf and --file
        # begin alike only in "--", so "--l" and "--fi" are unambiguous.
        full = run(["--plus", "--lf", "--separator=;", "a:x", "r4:1"])
        self.assertEqual(full.returncode, 0)
        for args in [["--p", "--l", "--s=;"], ["--plu", "--lf", "--sep", ";"],
                     ["--plus", "--l", "--separator", ";"]]:
            with self.subTest(args=args):
                r = run(args + ["a:x", "r4:1"])
                self.assertEqual((r.returncode, r.stdout, r.stderr), (0, full.stdout, b""))
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "in")
            with open(path, "wb") as f:
                f.write(b"a:from-file\n")
            for args in [["--fi", path], [f"--fil={path}"], ["--file", path]]:
                with self.subTest(args=args):
                    r = run(args)
                    self.assertEqual((r.returncode, r.stdout), (0, b" from-file\r\n"))
        r = run(["--ver"])
        self.assertTrue(r.stdout.startswith(b"quadfmt (quadlist) "), r.stdout)
        r = run(["--=1"])  # the empty name begins every option's
        self.assertEqual(r.returncode, 2)
        self.assertTrue(r.stderr.decode().startswith("quadfmt: option '--=1' is ambiguous; "
                                                     "possibilities: '--file' '--plus'"), r.stderr)

    def test_settings(self):
        # The fields of r4:1 and c4:1,-0.5 (a complex field of kind 4 is 35
        # characters, its text to the right).
        one, plus_one, comma_one = self.ONE, " +1.00000000    ", "  1,00000000    "
        pair = "(1.00000000,-0.500000000)".rjust(35)
        plus_pair = "(+1.00000000,-0.500000000)".rjust(35)
        comma_pair = "(1,00000000;-0,500000000)".rjust(35)
        cases = [
            # (arguments, environment, the record of a:x r4:1 c4:1,-0.5)
            ([], {}, f" x {one} {pair}\r\n"),
            (["--plus"], {}, f" x {plus_one} {plus_pair}\r\n"),
            (["--plus"], {"GFORTRAN_OPTIONAL_PLUS": "n"}, f" x {plus_one} {plus_pair}\r\n"),
            (["--separator=, "], {}, f" x, {one}, {pair}\r\n"),
            (["--separator", ";"], {"GFORTRAN_LIST_SEPARATOR": " , "}, f" x;{one};{pair}\r\n"),
            (["--decimal-comma"], {}, f" x {comma_one} {comma_pair}\r\n"),
            (["--lf"], {}, f" x {one} {pair}\n"),
            (["--lf", "--plus", "--separator=,"], {"GFORTRAN_OPTIONAL_PLUS": "0"},
             f" x,{plus_one},{plus_pair}\n"),
        ]
        for args, env, want in cases:
            for how in ["arguments", "line"]:
                with self.subTest(args=args, env=env, how=how):
                    if how == "arguments":
                        r = run(args + ["a:x", "r4:1", "c4:1,-0.5"], env=env)
                    else:
                        r = run(args, stdin=b"a:x r4:1 c4:1,-0.5\n", env=env)
                    self.assertEqual((r.returncode, r.stdout.decode(), r.stderr), (0, want, b""))

    def test_format_spec(self):
        # Real items in the conversion, complex items and text as always;
        # the separators between items as always.
        pair = "(1.00000000,-0.500000000)".rjust(35)
        cases = [
            (["--format=%.40e"], " x 1.0000000000000000000000000000000000000000e+00 "
             "1.0000000000000000555111512312578270211816e-01 " + pair + " a 1.0000000000000000000000000000000000481482e-01\r\n"),
            (["--format", "%+10.3f", "--separator=;"], " x;    +1.000;    +0.100;" + pair + ";a;    +0.100\r\n"),
            (["--format=%a"], " x 0x1p+0 0x1.999999999999ap-4 " + pair + " a 0x1.999999999999999999999999999ap-4\r\n"),
            (["--format=shortest", "--lf"], " x 1 0.1 " + pair + " a 0.1\n"),
        ]
        items = ["a:x", "r4:1", "r8:0.1", "c4:1,-0.5", "a:a", "r16:0.1"]
        for args, want in cases:
            for how in ["arguments", "line"]:
                with self.subTest(args=args, how=how):
                    if how == "arguments":
                        r = run(args + items)
                    else:
                        r = run(args, stdin=(" ".join(items) + "\n").encode())
                    self.assertEqual((r.returncode, r.stdout.decode(), r.stderr), (0, want, b""))
        for bad in ["%d", "%Le", "%*e", "%e%e", "shortest2", "e"]:
            with self.subTest(bad=bad):
                r = run(["--format=" + bad, "r4:1"])
                self.assertEqual((r.returncode, r.stdout), (2, b""))
                self.assertIn(b"invalid format", r.stderr)

    def test_lf_reaches_a_moved_output_unit(self):
        with tempfile.TemporaryDirectory() as tmp:
            r = run(["--lf"], stdin=b"a:moved\n", env={"GFORTRAN_STDOUT_UNIT": "7"}, cwd=tmp)
            self.assertEqual((r.returncode, r.stdout), (0, b""))
            with open(os.path.join(tmp, "fort.6"), "rb") as f:
                self.assertEqual(f.read(), b" moved\n")

    def test_double_dash_ends_the_options(self):
        r = run(["--plus", "--", "r4:1", "--lf"])
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.decode(), f"quadfmt: (arguments):4: '--lf': {BadInput.UNKNOWN}\n")
        r = run(["--", "r4:1"])
        self.assertEqual((r.returncode, r.stdout), (0, f" {self.ONE}\r\n".encode()))

    def test_options_may_follow_items(self):
        r = run(["a:x", "--plus", "r4:1"])
        self.assertEqual((r.returncode, r.stdout), (0, b" x  +1.00000000    \r\n"))

    def test_files(self):
        with tempfile.TemporaryDirectory() as tmp:
            def make(name, text):
                path = os.path.join(tmp, name)
                with open(path, "wb") as f:
                    f.write(text)
                return path
            one, two = make("one", b"a:1\na:2"), make("two", b"a:3\n")
            missing = os.path.join(tmp, "missing")
            cases = [
                (["-f", one], b"", 0, b" 1\r\n 2\r\n", ""),
                (["--file", one, "-f", two], b"", 0, b" 1\r\n 2\r\n 3\r\n", ""),
                ([f"--file={two}", f"-f{one}"], b"", 0, b" 3\r\n 1\r\n 2\r\n", ""),
                (["-f", two, "-f", "-", "-f", two], b"a:in\n", 0, b" 3\r\n in\r\n 3\r\n", ""),
                (["-f", missing, "-f", two], b"", 1, b" 3\r\n",
                 f"quadfmt: {missing}: {os.strerror(errno.ENOENT)}\n"),
                (["-f", tmp, "-f", two], b"", 1, b" 3\r\n",
                 f"quadfmt: {tmp}: {os.strerror(errno.EISDIR)}\n"),
            ]
            for args, stdin, status, out, err in cases:
                with self.subTest(args=args):
                    r = run(args, stdin=stdin)
                    self.assertEqual((r.returncode, r.stdout, r.stderr.decode()), (status, out, err))

            # Messages and the locus name the file.
            bad = make("bad", b"a:ok\nr8:x\n")
            r = run(["-f", bad])
            self.assertEqual((r.returncode, r.stdout), (1, b" ok\r\n"))
            self.assertEqual(r.stderr.decode(), f"quadfmt: {bad}:2: 'r8:x': not a number\n")

    def test_usage_errors(self):
        cases = [
            (["-x"], "unknown option '-x'"),
            (["--bogus", "a:x"], "unknown option '--bogus'"),
            (["a:x", "-"], None),  # "-" alone is an item, and a bad one
            (["--plus=1"], "option '--plus' doesn't allow an argument"),
            (["--pl=1"], "option '--plus' doesn't allow an argument"),
            (["--help=1"], "option '--help' doesn't allow an argument"),
            (["--plusx"], "unknown option '--plusx'"),
            (["--decimal-comma", "--separator=,"],
             "--decimal-comma cannot be combined with a separator that holds ',' ','"),
            (["--sep= , ", "--dec", "a:x"],
             "--decimal-comma cannot be combined with a separator that holds ',' ' , '"),
            (["-\x1b[2J"], r"unknown option '-\x1B[2J'"),
            (["-f"], "option requires an argument: '-f'"),
            (["--file"], "option requires an argument: '--file'"),
            (["--separator"], "option requires an argument: '--separator'"),
            (["--separator="], "invalid separator ''"),
            (["--separator=a\tb"], r"invalid separator 'a\x09b'"),
            (["a:x", "-f", "-"], "items as arguments and --file cannot be combined"),
        ]
        for args, text in cases:
            with self.subTest(args=args):
                r = run(args, stdin=b"a:never\n")
                self.assertEqual(r.stdout, b"")
                if text is None:
                    self.assertEqual(r.returncode, 1)
                    self.assertEqual(r.stderr.decode(), f"quadfmt: (arguments):2: '-': {BadInput.UNKNOWN}\n")
                    continue
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stderr.decode(),
                                 f"quadfmt: {text}\nTry 'quadfmt --help' for more information.\n")


class Input(unittest.TestCase):
    """Reading: a failed read, a non-blocking standard input."""

    def run_on_pty(self, chunks, args=()):
        """quadfmt reading the master side of a pseudo-terminal while `chunks`
        go in on the other side, which is then closed: the reads after the
        last chunk fail with EIO."""
        master, slave = pty.openpty()
        tty.setraw(slave)  # no echo, no line editing, no translation
        def feed():
            for c in chunks:
                os.write(slave, c)
            os.close(slave)
        writer = threading.Thread(target=feed)
        try:
            p = subprocess.Popen([QUADFMT, *args], stdin=master, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
            writer.start()
            out, err = p.communicate(timeout=60)
        finally:
            writer.join()
            os.close(master)
        return p.returncode, out, err

    def test_read_error_drops_the_unfinished_line(self):
        eio = f"quadfmt: -: {os.strerror(errno.EIO)}\n".encode()
        cases = [
            ([b"a:one\nr8:1 a:tw"], b" one\r\n"),
            ([b"a:one\n", b"a:two\n"], b" one\r\n two\r\n"),
            # a line longer than the input buffer, whose record is under way
            ([b"a:one\na:", b"x" * 300_000, b" r4:1"], b" one\r\n"),
        ]
        for chunks, want in cases:
            with self.subTest(chunks=[c[:20] for c in chunks]):
                self.assertEqual(self.run_on_pty(chunks), (1, want, eio))

    def test_read_error_in_a_record_that_went_out_in_part(self):
        # Past the early write-out size a long record is under way on the
        # output: what went out ends as a line of its own, and the records
        # of the next input do not join it.
        with tempfile.TemporaryDirectory() as tmp:
            after = os.path.join(tmp, "after")
            with open(after, "wb") as f:
                f.write(b"a:next\n")
            status, out, err = self.run_on_pty([b"a:" + b"x" * 900_000, b" r4:1"],
                                               ["-f", "-", "-f", after])
        self.assertEqual((status, err), (1, f"quadfmt: -: {os.strerror(errno.EIO)}\n".encode()))
        self.assertTrue(out.endswith(b"\r\n next\r\n"), out[-40:])
        part = out[:-len(b"\r\n next\r\n")]
        self.assertGreater(len(part), 2 ** 19)
        self.assertTrue(part == b" " + b"x" * (len(part) - 1), "the part is not the record's start")

    def test_nonblocking_input_is_waited_for(self):
        # The read end of the pipe is non-blocking: quadfmt must wait for
        # each piece, and a token split across pieces stays one token.
        pieces = [b"a:x r8:", b"1", b".5 c4:1,", b"2\na", b":y\n"]
        rfd, wfd = os.pipe()
        fcntl.fcntl(rfd, fcntl.F_SETFL, fcntl.fcntl(rfd, fcntl.F_GETFL) | os.O_NONBLOCK)
        p = subprocess.Popen([QUADFMT], stdin=rfd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        os.close(rfd)
        for piece in pieces:
            time.sleep(0.05)
            os.write(wfd, piece)
        os.close(wfd)
        out, err = p.communicate(timeout=60)
        want = run(stdin=b"".join(pieces))
        self.assertEqual((p.returncode, err), (0, b""))
        self.assertEqual(out, want.stdout)
        self.assertEqual(out.count(b"\r\n"), 2)


class Delivery(unittest.TestCase):
    """Failed writes and closed pipes."""

    NOSPC = f"quadfmt: write error: {os.strerror(errno.ENOSPC)}\n".encode()
    BADF = f"quadfmt: write error: {os.strerror(errno.EBADF)}\n".encode()

    def run_into(self, stdout, args=(), stdin=b"a:x\n" * 10, env=None):
        return subprocess.run([QUADFMT, *args], input=stdin, stdout=stdout,
                              stderr=subprocess.PIPE, env=environment(env), timeout=60)

    def test_a_million_lines_go_out_in_few_large_writes(self):
        # 10^6 binary128 lines into a file and into a pipe: the records go
        # out in writes of at least 1 MiB (the last may be shorter), at most
        # 100 of them for the 48 MB.
        strace = shutil.which("strace")
        if strace is None:
            self.skipTest("strace is not installed")
        if os.environ.get("QUADLIST_SANITIZED"):
            self.skipTest("LeakSanitizer does not run under strace")
        rng = random.Random(13)
        with tempfile.TemporaryDirectory() as tmp:
            src = os.path.join(tmp, "in")
            with open(src, "w") as f:
                f.writelines(f"r16:0x3FFF{rng.getrandbits(112):028X}\n" for _ in range(1_000_000))
            for how in ["file", "pipe"]:
                with self.subTest(how=how):
                    log = os.path.join(tmp, f"log-{how}")
                    sink = os.path.join(tmp, "out") if how == "file" else "/dev/null"
                    tail = f'> "{sink}"' if how == "file" else f'| cat > "{sink}"'
                    cmd = f'"{strace}" -e trace=write -e signal=none -s 0 -o "{log}" "{QUADFMT}" < "{src}" {tail}'
                    r = subprocess.run(["sh", "-c", cmd], stderr=subprocess.PIPE,
                                       env=environment(), timeout=300)
                    self.assertEqual((r.returncode, r.stderr), (0, b""))
                    with open(log) as f:
                        sizes = [int(m.group(1)) for m in
                                 re.finditer(r"^write\(1, .*\)\s+=\s+(\d+)$", f.read(), re.M)]
                    self.assertEqual(sum(sizes), 1_000_000 * 48)
                    self.assertLessEqual(len(sizes), 100)
                    self.assertTrue(all(n >= 1 << 20 for n in sizes[:-1]), sizes)

    def test_full_device_gathered(self):
        # The default on a device: records gathered, the failure seen when
        # they are written out.
        for args, stdin in [((), b"a:x\n" * 10), (("a:x",), b""), ((), b"a:x\n" * 100_000)]:
            with self.subTest(args=args, lines=stdin.count(b"\n")):
                with open("/dev/full", "wb") as full:
                    r = self.run_into(full, args, stdin)
                self.assertEqual((r.returncode, r.stderr), (1, self.NOSPC))

    def test_full_device_record_by_record(self):
        with open("/dev/full", "wb") as full:
            r = self.run_into(full, env={"GFORTRAN_UNBUFFERED_ALL": "y"})
        self.assertEqual((r.returncode, r.stderr), (1, self.NOSPC))

    def test_closed_standard_output(self):
        r = subprocess.run(["sh", "-c", '"$0" >&-', QUADFMT], input=b"a:x\n",
                           stderr=subprocess.PIPE, timeout=60)
        self.assertEqual((r.returncode, r.stderr), (1, self.BADF))

    def head_1(self, env=None, ignore_sigpipe=False):
        """`yes r8:1 | quadfmt | head -1`: quadfmt's status, its standard
        error and what head printed.  Times out unless quadfmt ends at once."""
        yes = subprocess.Popen(["yes", "r8:1"], stdout=subprocess.PIPE)
        q = subprocess.Popen([QUADFMT], stdin=yes.stdout, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, env=environment(env),
                             preexec_fn=(lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN))
                             if ignore_sigpipe else None)
        yes.stdout.close()
        head = subprocess.Popen(["head", "-1"], stdin=q.stdout, stdout=subprocess.PIPE)
        q.stdout.close()
        try:
            printed = head.communicate(timeout=5)[0]
            status = q.wait(timeout=5)  # "at once"
            err = q.stderr.read()
        finally:
            for p in (yes, q, head):
                if p.poll() is None:
                    p.kill()
                    p.wait()
            q.stderr.close()
        return status, err, printed

    def test_behind_a_closed_pipe_quadfmt_ends_at_once_by_sigpipe(self):
        # Gathered records, and one write per record.
        for env in [{}, {"GFORTRAN_UNBUFFERED_ALL": "y"}]:
            with self.subTest(env=env):
                self.assertEqual(self.head_1(env),
                                 (-signal.SIGPIPE, b"", b"   1.0000000000000000     \r\n"))

    def test_sigpipe_ignored_ends_silently_with_status_1(self):
        status, err, printed = self.head_1(ignore_sigpipe=True)
        self.assertEqual((status, err, printed), (1, b"", b"   1.0000000000000000     \r\n"))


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

    def test_long_line_arriving_in_pieces(self):
        # The record of the line before reaches the reader while the long
        # line is still coming; then the long line's record, whole.
        p = subprocess.Popen([QUADFMT], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        try:
            p.stdin.write(b"a:first\na:" + b"x" * 300_000)
            p.stdin.flush()
            want, got = b" first\r\n", b""
            while len(got) < len(want):
                ready, _, _ = select.select([p.stdout], [], [], 10)
                self.assertTrue(ready, "no record for the first line while the second is coming")
                got += os.read(p.stdout.fileno(), len(want) - len(got))
            self.assertEqual(got, want)
            time.sleep(0.1)
            p.stdin.write(b"yz r4:1\n")
            p.stdin.close()
            rest, err = p.stdout.read(), p.stderr.read()
        finally:
            p.wait(timeout=60)
            p.stdout.close()
            p.stderr.close()
        self.assertEqual((p.returncode, err), (0, b""))
        self.assertTrue(rest == b" " + b"x" * 300_000 + b"yz " + Options.ONE.encode() + b"\r\n",
                        rest[-40:])

    def test_bit_pattern_lines_across_the_input_buffer(self):
        # A file is read 256 KiB at a time: a filler line puts that boundary
        # at each place in a bit-pattern line, so that the line's first read
        # has its token cut short, whole without the newline, or whole with
        # "\r" but without "\n".
        patterns = Records.PATTERNS[:4]
        field = {t: run([t]).stdout for t in patterns}
        for crlf in (False, True):
            end = "\r\n" if crlf else "\n"
            line = patterns[1] + end
            for offset in (0, 1, 4, 5, 12, 20, 21, len(line) - 1):
                with self.subTest(crlf=crlf, offset=offset):
                    head = 1000 // len(line)  # the lines of kind 8 before the boundary
                    body = [patterns[1]] * (head + 1) + [patterns[i % 4] for i in range(100)]
                    filler = "a:" + "f" * (256 * 1024 - 3 - head * len(line) - offset) + "\n"
                    text = filler + "".join(t + end for t in body)
                    self.assertEqual(len(filler) + head * len(line) + offset, 256 * 1024)
                    with tempfile.TemporaryDirectory() as tmp:
                        src = os.path.join(tmp, "in")
                        with open(src, "wb") as f:
                            f.write(text.encode())
                        with open(src, "rb") as f:
                            r = subprocess.run([QUADFMT], stdin=f, capture_output=True,
                                               env=environment(), timeout=60)
                    want = b" " + filler[2:-1].encode() + b"\r\n" + b"".join(field[t] for t in body)
                    self.assertEqual((r.returncode, r.stderr), (0, b""))
                    self.assertTrue(r.stdout == want, "records differ")

    def test_lines_of_many_lengths_across_the_reads(self):
        # A line one read cuts off is read on with the next: lines from empty
        # to longer than the input buffer, at many places across the reads
        # of a file and of a pipe, between bit-pattern lines and lines of
        # several tokens, with either line end.
        rng = random.Random(29)
        lengths = [0, 1, 40, 4000, 4093, 4094, 4095, 4096, 4097, 4100, 8192, 65_536,
                   126_000, 127_000, 200_000, 262_140, 262_150, 300_000]
        patterns = Records.PATTERNS[:4]
        several = "r8:-2.5e-3 a:p c4:1,-1 " + patterns[2]
        fields = fields_of(patterns + several.split())
        lines, want = [], []
        for k in range(400):
            choice = rng.random()
            if choice < 0.5:
                lines.append(patterns[k % 4])
                want.append(fields[patterns[k % 4]].join([" ", "\r\n"]).encode())
            elif choice < 0.6:
                lines.append(several)
                want.append(record(items_of(several.split(), fields)))
            else:
                text = chr(ord("a") + k % 26) * rng.choice(lengths)
                lines.append("a:" + text)
                want.append(b" " + text.encode() + b"\r\n")
        data = "".join(line + ("\r\n" if k % 3 == 0 else "\n") for k, line in enumerate(lines))
        want = b"".join(want)
        with tempfile.TemporaryDirectory() as tmp:
            src = os.path.join(tmp, "in")
            with open(src, "wb") as f:
                f.write(data.encode())
            with open(src, "rb") as f:
                r = subprocess.run([QUADFMT], stdin=f, capture_output=True, env=environment(),
                                   timeout=60)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertTrue(r.stdout == want, "records from a file differ")
        cuts = [rng.randrange(1, len(data)) for _ in range(40)]
        self.assertTrue(run_split(data.encode(), cuts, pause=0.001) == (0, want, b""),
                        "records from a pipe differ")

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
        self.assertEqual(r.stderr, b"quadfmt: -:1: 'r4:oops': not a number\n")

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
                         "quadfmt: -:1: 'r4:oops': not a number\n"
                         "quadfmt: -:1: 'c8:1': a complex value needs two parts separated by ','\n")

    def test_numbers_longer_than_the_input_buffer_are_read_whole(self):
        # Each long token gives the record its short equivalent gives: the
        # digits past the buffer still decide the rounding, and a bad one
        # beyond it is still "not a number".
        mid = "1.000000059604644775390625"  # halfway between binary32 1 and its successor
        pad = "0" * 400_000
        cases = [
            ("r4:" + mid + pad, "r4:0x3F800000"),
            ("r4:" + mid + pad + "1", "r4:0x3F800001"),
            ("r4:-" + mid + pad + "1e0", "r4:0xBF800001"),
            ("r8:0." + pad + "25e400000", "r8:0.25"),
            ("r8:" + "1" * 300_000, "r8:inf"),
            ("r16:" + "1" * 300_000 + "e-299999", "r16:1.1111111111111111111111111111111111111111111"),
            ("c8:" + mid + pad + "1,-" + mid + pad, "c8:1.0000000596046448,-1.0000000596046448"),
            ("r10:000" + "0" * 300_000 + "2.5", "r10:2.5"),
        ]
        for long, short in cases:
            with self.subTest(short=short):
                want = run([short, "a:x"])
                r = run(stdin=(long + " a:x\na:next\n").encode())
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(r.stdout, want.stdout + b" next\r\n")
        bad = [("r8:" + "1" * 300_000 + "x", "not a number"),
               ("r8:" + "1" * 300_000 + "e", "not a number"),
               ("c8:" + "1" * 300_000, "a complex value needs two parts separated by ','"),
               ("r8:0x" + "1" * 300_000, "a bit pattern of kind 8 needs 0x and exactly 16 hex digits")]
        for token, text in bad:
            with self.subTest(token=token[:10]):
                r = run(stdin=(token + " a:x\na:next\n").encode())
                self.assertEqual(r.returncode, 1)
                self.assertTrue(r.stdout.endswith(b" next\r\n"), r.stdout[-40:])
                self.assertEqual(r.stderr.decode(), f"quadfmt: -:1: '{token[:80]}...': {text}\n")

def run_split(data, splits, pause=0.01):
    """quadfmt reading `data` through a pipe that delivers it in pieces cut
    at the offsets `splits`, each piece left to be read before the next is
    written.  Returns (status, stdout, stderr)."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        read_end, write_end = os.pipe()
        p = subprocess.Popen([QUADFMT], stdin=read_end, stdout=out, stderr=err,
                             env=environment())
        os.close(read_end)
        try:
            last = 0
            for cut in sorted(splits) + [len(data)]:
                view = memoryview(data)[last:cut]
                while view:
                    view = view[os.write(write_end, view):]
                last = cut
                time.sleep(pause)
        finally:
            os.close(write_end)
        status = p.wait(timeout=60)
        out.seek(0)
        err.seek(0)
        return status, out.read(), err.read()


class Splits(unittest.TestCase):
    """What quadfmt reads does not depend on how its input arrives: a token
    cut by a read, the input buffer's end inside it, reads the same as in one
    piece."""

    BUFFER = 256 * 1024  # quadfmt's input buffer

    def lines_over_the_buffer(self, rng):
        tokens = ["r16:0x3FFB999999999999999999999999999A", "r8:-2.5e-3", "c4:1,-1", "a:z",
                  "r10:0.1", "r4:0x3F800000", "r8:" + "1" * 40 + "e-30", "c16:1,3"]
        line = "a:" + "h" * rng.randrange(self.BUFFER - 400, self.BUFFER - 10)
        while len(line) < self.BUFFER + 200:
            line += " " + rng.choice(tokens)
        return line + "\n" + " ".join(rng.choice(tokens) for _ in range(5)) + "\n"

    def test_token_across_the_buffer_end_at_every_offset(self):
        # A 37-byte token lies across the buffer's end; the input is cut at
        # every offset in and around it.
        token = "r16:0x3FFB999999999999999999999999999A"
        head = "a:" + "h" * (self.BUFFER - 20) + " "
        data = (head + token + " r8:0.5\na:next\n").encode()
        want = run(stdin=data)
        self.assertEqual((want.returncode, want.stderr), (0, b""))
        start = len(head)
        for cut in range(start - 2, start + len(token) + 3):
            with self.subTest(cut=cut):
                self.assertEqual(run_split(data, [cut], pause=0.005), (0, want.stdout, b""))

    def test_random_splits_of_lines_over_the_buffer(self):
        rng = random.Random(25)
        lines = [self.lines_over_the_buffer(rng).encode() for _ in range(20)]
        for k in range(1000):
            data = lines[k % len(lines)]
            if k < len(lines):
                wants = getattr(self, "wants", {})
                wants[k] = run(stdin=data)
                self.wants = wants
                self.assertEqual((wants[k].returncode, wants[k].stderr), (0, b""))
            want = self.wants[k % len(lines)]
            cuts = [rng.randrange(1, len(data)) for _ in range(rng.randrange(1, 4))]
            with self.subTest(k=k, cuts=cuts):
                self.assertEqual(run_split(data, cuts, pause=0.001), (0, want.stdout, b""))


if __name__ == "__main__":
    QUADFMT, PEAK_RSS = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)
