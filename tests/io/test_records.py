"""Records as they reach descriptor 1: shapes, delivery, failed writes,
failed statements and start-up, with the test program io_child run as a
child process.

usage: test_records.py IO_CHILD IO_CHILD_SEAM [unittest arguments]
IO_CHILD_SEAM is the same program with the write seam (QL_SEAM_PLAN,
QL_SEAM_LOG) linked ahead of the library.
"""
import errno
import os
import signal
import subprocess
import sys
import tempfile
import threading
import unittest

CHILD = SEAM = None
CRLF = b"\r\n"
QUIET = {"GFORTRAN_ERROR_BACKTRACE": "0"}  # error reports without backtrace


def counter_text(count):
    """The bytes of the child's n:COUNT item."""
    s = "".join("%07d," % i for i in range(count // 8 + 1))
    return s[:count].encode()


def record(*items):
    """A record of character items alone: they touch."""
    return b" " + b"".join(items) + CRLF


def run(args, stdout=subprocess.PIPE, env=None, seam=False, cwd=None,
        stdin=subprocess.DEVNULL, pass_fds=()):
    full_env = {k: v for k, v in os.environ.items() if not k.startswith(("GFORTRAN_", "QL_SEAM"))}
    full_env.update(env or {})
    with tempfile.TemporaryDirectory() as tmp:
        return subprocess.run([SEAM if seam else CHILD] + args, stdout=stdout,
                              stderr=subprocess.PIPE, stdin=stdin, env=full_env,
                              cwd=cwd or tmp, timeout=20, pass_fds=pass_fds)


def run_to_file(args, env=None, seam=False, plan=None):
    """Runs with standard output on a regular file; returns (process, file
    bytes, list of (requested, result) writes seen by the seam)."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out")
        log = os.path.join(tmp, "log")
        env = dict(env or {})
        if seam:
            env["QL_SEAM_LOG"] = log
            if plan:
                env["QL_SEAM_PLAN"] = plan
        with open(out, "wb") as f:
            p = run(args, stdout=f, env=env, seam=seam, cwd=tmp)
        with open(out, "rb") as f:
            data = f.read()
        return p, data, read_log(log)


def read_log(path):
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [tuple(int(x) for x in line.split()) for line in f]


def run_seam_pipe(args, plan=None, env=None):
    with tempfile.TemporaryDirectory() as tmp:
        log = os.path.join(tmp, "log")
        env = dict(env or {}, QL_SEAM_LOG=log)
        if plan:
            env["QL_SEAM_PLAN"] = plan
        p = run(args, env=env, seam=True, cwd=tmp)
        return p, read_log(log)


class Case(unittest.TestCase):
    def assertClean(self, p, status=0):
        self.assertEqual(p.stderr, b"")
        self.assertEqual(p.returncode, status)


class RecordShape(Case):
    def field(self, token):
        """The edited text of one real or complex item, from a record that
        holds it alone."""
        p = run([token, "/"])
        self.assertClean(p)
        self.assertTrue(p.stdout.startswith(b" ") and p.stdout.endswith(CRLF))
        return p.stdout[1:-2]

    def test_character_records(self):
        cases = [
            (["/"], CRLF),                                   # empty statement
            (["a:abc", "/"], b" abc" + CRLF),
            (["a:ab", "a:cd", "/"], b" abcd" + CRLF),         # adjacent items touch
            (["a:", "/"], b" " + CRLF),                      # empty item, leading blank
            (["a0", "a:x", "/"], b" x" + CRLF),              # null empty item is a character item
            (["a: a ", "a:", "a:b", "/"], b"  a b" + CRLF),  # no trimming, no padding
            (["a:ab", "/", "/", "a:cd", "/"], b" ab" + CRLF + CRLF + b" cd" + CRLF),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                p = run(args)
                self.assertClean(p)
                self.assertEqual(p.stdout, expected)

    def test_separators_around_other_items(self):
        f = self.field("r8:1.5")
        g = self.field("r16:-2.25")
        c = self.field("c8:1,2")
        cases = [
            (["a:x", "r8:1.5", "/"], b" x " + f),
            (["r8:1.5", "a:x", "/"], b" " + f + b" x"),
            (["r8:1.5", "r16:-2.25", "/"], b" " + f + b" " + g),
            (["a:x", "c8:1,2", "r8:1.5", "/"], b" x " + c + b" " + f),
            # an empty character item after a real still gets the separator,
            # and the character item after it touches it
            (["r8:1.5", "a:", "a:y", "/"], b" " + f + b" y"),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                p = run(args)
                self.assertClean(p)
                self.assertEqual(p.stdout, expected + CRLF)

    def test_list_separator_setting(self):
        f = self.field("r8:1.5")
        p = run(["a:a", "r8:1.5", "a:b", "a:c", "/"], env={"GFORTRAN_LIST_SEPARATOR": ", "})
        self.assertClean(p)
        self.assertEqual(p.stdout, b" a, " + f + b", bc" + CRLF)

    def test_stdio_text_written_earlier_comes_first(self):
        p = run(["print:hello", "a:x", "/", "print:bye"])
        self.assertClean(p)
        self.assertEqual(p.stdout, b"hello x" + CRLF + b"bye")

    def test_record_beyond_early_flush_size(self):
        # 600000 bytes pass the early-flush size after the first item.
        t1, t2 = counter_text(600000), counter_text(300000)
        expected = record(t1, t2)
        p, writes = run_seam_pipe(["n:600000", "n:300000", "/"])
        self.assertClean(p)
        self.assertEqual(p.stdout, expected)
        self.assertEqual(writes, [(600001, 600001), (300002, 300002)])
        p, data, _ = run_to_file(["n:600000", "n:300000", "/"])
        self.assertClean(p)
        self.assertEqual(data, expected)


class Delivery(Case):
    def test_pipe_gets_each_record_when_its_statement_ends(self):
        records = [record(b"one"), record(b"two", b"2"), CRLF]
        args = ["sync", "a:one", "/", "a:two", "a:2", "/", "/"]
        with tempfile.TemporaryDirectory() as tmp:
            log = os.path.join(tmp, "log")
            env = {k: v for k, v in os.environ.items() if not k.startswith("GFORTRAN_")}
            env["QL_SEAM_LOG"] = log
            p = subprocess.Popen([SEAM] + args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, env=env, cwd=tmp)
            timer = threading.Timer(20, p.kill)
            timer.start()
            try:
                for rec in records:
                    got = b""
                    while len(got) < len(rec):
                        chunk = os.read(p.stdout.fileno(), len(rec) - len(got))
                        self.assertNotEqual(chunk, b"", "record not delivered")
                        got += chunk
                    self.assertEqual(got, rec)
                    p.stdin.write(b"g")
                    p.stdin.flush()
                self.assertEqual(p.stdout.read(), b"")
                self.assertEqual(p.wait(), 0)
                self.assertEqual(p.stderr.read(), b"")
            finally:
                timer.cancel()
                p.stdin.close(), p.stdout.close(), p.stderr.close()
            self.assertEqual(read_log(log), [(len(r), len(r)) for r in records])

    def test_regular_file_write_behind(self):
        # Record sizes (item + 3) and the writes the 8192-byte buffer makes:
        # write-out at a record end once 4096 are pending; a record that does
        # not fit behind the pending bytes first writes them out; a record
        # over 4096 at an empty buffer goes out directly; the rest at exit.
        sizes = [1000] * 5 + [5000, 3000, 6000, 100, 5000, 100]
        expected_writes = [5000, 5000, 3000, 6000, 5100, 100]
        args = []
        for n in sizes:
            args += ["n:%d" % (n - 3), "/"]
        expected = b"".join(record(counter_text(n - 3)) for n in sizes)
        p, data, writes = run_to_file(args, seam=True)
        self.assertClean(p)
        self.assertEqual(data, expected)
        self.assertEqual(writes, [(w, w) for w in expected_writes])

    def test_buffering_settings(self):
        args = ["n:597", "/"] * 4
        expected = record(counter_text(597)) * 4
        cases = [
            ({"GFORTRAN_UNBUFFERED_ALL": "y"}, [600] * 4),
            ({"GFORTRAN_UNBUFFERED_PRECONNECTED": "1"}, [600] * 4),
            ({"GFORTRAN_FORMATTED_BUFFER_SIZE": "2000"}, [1200, 1200]),  # half is 1000
        ]
        for env, expected_writes in cases:
            with self.subTest(env=env):
                p, data, writes = run_to_file(args, env=env, seam=True)
                self.assertClean(p)
                self.assertEqual(data, expected)
                self.assertEqual(writes, [(w, w) for w in expected_writes])

    def test_file_holds_the_bytes_a_pipe_gets(self):
        args = ["a:x", "r8:0.1", "/", "/", "c16:1,-1", "/", "a:\r\n", "/"]
        piped = run(args)
        self.assertClean(piped)
        p, data, _ = run_to_file(args)
        self.assertClean(p)
        self.assertEqual(data, piped.stdout)
        self.assertEqual(data.count(b"\n"), 5)

    def test_undeliverable_output_is_dropped_silently(self):
        args = ["a:x", "/", "a:y", "/"]
        with self.subTest("full device"):
            with open("/dev/full", "wb") as full:
                self.assertClean(run(args, stdout=full))
        with self.subTest("reader gone"):
            r, w = os.pipe()
            os.close(r)
            try:
                # Like any filter: ended by SIGPIPE, without a word.
                self.assertClean(run(args, stdout=w), status=-signal.SIGPIPE)
            finally:
                os.close(w)
        with self.subTest("descriptor 1 closed"):
            # The file opened after start-up gets descriptor 1; the records
            # must not land in it.
            with tempfile.TemporaryDirectory() as tmp:
                p = subprocess.run(
                    [CHILD, "openfile:f"] + args, stderr=subprocess.PIPE, cwd=tmp, timeout=20,
                    preexec_fn=lambda: os.close(1))
                self.assertClean(p)
                with open(os.path.join(tmp, "f"), "rb") as f:
                    self.assertEqual(f.read(), b"")


class FailedWrites(Case):
    R = [record(b"one"), record(b"two"), record(b"three")]
    ARGS = ["a:one", "/", "a:two", "/", "a:three", "/"]

    def test_failed_and_partial_writes(self):
        r1, r2, r3 = (len(r) for r in self.R)
        sizes = [1000] * 5 + [5000, 3000]
        file_args = []
        for n in sizes:
            file_args += ["n:%d" % (n - 3), "/"]
        file_records = [record(counter_text(n - 3)) for n in sizes]
        cases = [
            # to a file?, args, plan, writes (requested, result), records that arrive
            (False, self.ARGS, "2:fail", [(r1, r1), (r2, -1), (r2 + r3, r2 + r3)], self.R),
            # 3 bytes go out, then the write fails: the rest goes ahead of
            # the next record, nothing twice
            (False, self.ARGS, "2:part=3,3:fail",
             [(r1, r1), (r2, 3), (r2 - 3, -1), (r2 - 3 + r3, r2 - 3 + r3)], self.R),
            (False, self.ARGS, "1:part=2", [(r1, 2), (r1 - 2, r1 - 2), (r2, r2), (r3, r3)],
             self.R),  # short write
            (False, self.ARGS, "1:intr", [(r1, -1), (r1, r1), (r2, r2), (r3, r3)],
             self.R),  # interrupted
            (False, self.ARGS, "3:fail", [(r1, r1), (r2, r2), (r3, -1)],
             self.R[:2]),  # dropped at exit
            (False, self.ARGS, "1:fail,2:fail",
             [(r1, -1), (r1 + r2, -1), (r1 + r2 + r3, r1 + r2 + r3)], self.R),
            # the write-out of 5000 pending bytes fails: they stay pending and
            # go out before the next record, which does not fit behind them
            (True, file_args, "1:fail", [(5000, -1), (5000, 5000), (5000, 5000), (3000, 3000)],
             file_records),
            # 100 of them go out, then the write fails: 4900 stay pending
            (True, file_args, "1:part=100,2:fail",
             [(5000, 100), (4900, -1), (4900, 4900), (5000, 5000), (3000, 3000)], file_records),
            # a record written directly fails: it goes out with the next one
            (True, file_args, "2:fail", [(5000, 5000), (5000, -1), (8000, 8000)], file_records),
        ]
        for to_file, args, plan, expected_writes, expected in cases:
            with self.subTest(plan=plan, to_file=to_file):
                if to_file:
                    p, data, writes = run_to_file(args, seam=True, plan=plan)
                else:
                    p, writes = run_seam_pipe(args, plan=plan)
                    data = p.stdout
                self.assertClean(p)
                self.assertEqual(data, b"".join(expected))
                self.assertEqual(writes, expected_writes)

    def test_backlog_of_a_failing_descriptor_is_bounded(self):
        # Records stay for the next write while the backlog is below 1 MiB;
        # the write that would leave more unsent drops the backlog whole, at
        # a record boundary, so a dead descriptor cannot grow memory.
        counts = [400000, 400001, 400002, 400003]
        args = []
        for n in counts:
            args += ["n:%d" % n, "/"]
        r1, r2, r3, r4 = (len(record(counter_text(n))) for n in counts)
        # once the backlog passes the early-flush size, each item is tried
        # at once too (without its record's terminator)
        p, writes = run_seam_pipe(args, plan="1:fail,2:fail,3:fail,4:fail,5:fail")
        self.assertClean(p)
        self.assertEqual(writes, [(r1, -1), (r1 + r2 - 2, -1), (r1 + r2, -1),
                                  (r1 + r2 + r3 - 2, -1), (r1 + r2 + r3, -1), (r4, r4)])
        self.assertEqual(p.stdout, record(counter_text(counts[3])))


class FailedStatement(Case):
    def test_partial_record_never_appears(self):
        one, two = record(b"one"), record(b"two")
        lead = ["a:one", "/", "a:partial", "r8:1"]
        cases = [
            # args, status, stderr, stdout
            (lead + ["bad", "/", "a:two", "/"], 3,
             b"At line 2 of file io_child.cpp (unit = 6, file = 'stdout')\n"
             b"Internal Error: list_formatted_write(): Bad type\n", one),
            (lead + ["nest", "/", "a:two", "/"], 2,
             b"At line 2 of file io_child.cpp (unit = 6, file = 'stdout')\n"
             b"Fortran runtime error: Recursive I/O not allowed\n", one),
            (lead + ["eor", "/"], 2,
             b"At line 2 of file io_child.cpp (unit = 6, file = 'stdout')\n"
             b"Fortran runtime error: End of record\n", one),
            (["a:one", "/", "iostat", "a:partial", "eor", "a:more", "/", "a:two", "/"], 0, b"", one + two),
            # a nested statement with a status variable fails alone; the open
            # one goes on and completes its record
            (["a:one", "/", "a:x", "nest-iostat", "a:y", "/", "a:two", "/"], 0, b"",
             one + record(b"xiostat=5021y") + two),
            (lead, 0, b"", one),  # still open when main returns
        ]
        for args, status, err, out in cases:
            with self.subTest(args=args):
                p = run(args, env=QUIET)
                self.assertEqual((p.returncode, p.stderr), (status, err))
                self.assertEqual(p.stdout, out)
                # the same on a regular file, where "one" is still pending in
                # the write-behind buffer when the process ends
                p, data, _ = run_to_file(args, env=QUIET)
                self.assertEqual((p.returncode, p.stderr), (status, err))
                self.assertEqual(data, out)

    def test_unsent_bytes_survive_a_failed_statement(self):
        one, two = record(b"one"), record(b"two")
        args = ["a:one", "/", "iostat", "a:partial", "eor", "/", "a:two", "/"]
        p, writes = run_seam_pipe(args, plan="1:fail")
        self.assertClean(p)
        self.assertEqual(p.stdout, one + two)
        self.assertEqual(writes, [(len(one), -1), (len(one + two), len(one + two))])


class StartUp(Case):
    def test_two_standard_units_with_one_number(self):
        for env in ({"GFORTRAN_STDOUT_UNIT": "0"}, {"GFORTRAN_STDOUT_UNIT": ""},
                    {"GFORTRAN_STDIN_UNIT": "6"}, {"GFORTRAN_STDERR_UNIT": "5"}):
            with self.subTest(env=env):
                p = run(["a:x", "/"], env=env)
                self.assertEqual(p.returncode, 3)
                self.assertEqual(p.stderr, b"Internal Error: insert(): Duplicate key found!\n")
                self.assertEqual(p.stdout, b"")

    def test_unit_6_moved_to_its_default_file(self):
        args = ["a:x", "r8:0.5", "/", "/", "a:y", "/"]
        default = run(args)
        self.assertClean(default)
        for env in ({"GFORTRAN_STDOUT_UNIT": "7"}, {"GFORTRAN_STDOUT_UNIT": "-1"},
                    {"GFORTRAN_STDIN_UNIT": "-1", "GFORTRAN_STDOUT_UNIT": "-1"}):
            with self.subTest(env=env), tempfile.TemporaryDirectory() as tmp:
                fort6 = os.path.join(tmp, "fort.6")
                with open(fort6, "wb") as f:  # older, longer content is cut
                    f.write(b"#" * 5000)
                p = run(args, env=env, cwd=tmp)
                self.assertClean(p)
                self.assertEqual(p.stdout, b"")
                with open(fort6, "rb") as f:
                    self.assertEqual(f.read(), default.stdout)

    def test_statement_errors(self):
        isdir = os.strerror(errno.EISDIR).encode()
        cases = [
            # env, make fort.6 a directory, args, stderr
            ({"GFORTRAN_STDOUT_UNIT": "7"}, True, ["a:x", "/"],
             b"At line 1 of file io_child.cpp (unit = 6)\n"
             b"Fortran runtime error: Cannot open file 'fort.6': " + isdir + b"\n"),
            ({"GFORTRAN_STDOUT_UNIT": "7", "GFORTRAN_STDIN_UNIT": "6"}, False, ["a:x", "/"],
             b"At line 1 of file io_child.cpp (unit = 6, file = 'stdin')\n"
             b"Fortran runtime error: Cannot write to file opened for READ\n"),
            ({}, False, ["unit:-3", "a:x", "/"],
             b"At line 1 of file io_child.cpp\n"
             b"Fortran runtime error: Unit number is negative and unit was not already opened"
             b" with OPEN(NEWUNIT=...)\n"),
        ]
        for env, make_dir, args, err in cases:
            with self.subTest(env=env, args=args), tempfile.TemporaryDirectory() as tmp:
                if make_dir:
                    os.mkdir(os.path.join(tmp, "fort.6"))
                p = run(args, env=dict(QUIET, **env), cwd=tmp)
                self.assertEqual((p.returncode, p.stderr, p.stdout), (2, err, b""))

    def test_statement_errors_with_status_variable_go_on(self):
        with tempfile.TemporaryDirectory() as tmp:
            os.mkdir(os.path.join(tmp, "fort.6"))
            p = run(["iostat", "a:lost", "/", "iostat", "unit:-3", "a:lost", "/", "unit:0", "a:e", "/"],
                    env={"GFORTRAN_STDOUT_UNIT": "7"}, cwd=tmp)
            self.assertEqual((p.returncode, p.stdout), (0, b""))
            self.assertEqual(p.stderr, record(b"e"))  # unit 0 is standard error

    def test_refused_statement_leaves_a_read_only_unit_alone(self):
        # Unit 6 is the input unit: the statement is refused, and the file
        # on descriptor 0 (open for reading and writing) keeps its bytes.
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "input")
            with open(path, "wb") as f:
                f.write(b"precious input\n")
            fd = os.open(path, os.O_RDWR)
            try:
                p = run(["iostat", "a:x", "/"], stdin=fd,
                        env={"GFORTRAN_STDIN_UNIT": "6", "GFORTRAN_STDOUT_UNIT": "7"}, cwd=tmp)
            finally:
                os.close(fd)
            self.assertEqual((p.returncode, p.stdout, p.stderr), (0, b"", b""))
            with open(path, "rb") as f:
                self.assertEqual(f.read(), b"precious input\n")

    def test_unit_file_on_a_standard_descriptor_follows_its_buffering_setting(self):
        # With descriptor 1 closed at start, unit 6's own file is opened on
        # descriptor 1; unbuffered standard descriptors then mean one write
        # per record there too.
        with tempfile.TemporaryDirectory() as tmp:
            log = os.path.join(tmp, "log")
            env = {k: v for k, v in os.environ.items() if not k.startswith(("GFORTRAN_", "QL_SEAM"))}
            env.update(GFORTRAN_STDOUT_UNIT="7", GFORTRAN_UNBUFFERED_PRECONNECTED="1", QL_SEAM_LOG=log)
            p = subprocess.run([SEAM, "a:x", "/", "a:y", "/"], stderr=subprocess.PIPE, cwd=tmp,
                               env=env, timeout=20, preexec_fn=lambda: os.close(1))
            self.assertClean(p)
            self.assertEqual(read_log(log), [(4, 4), (4, 4)])
            with open(os.path.join(tmp, "fort.6"), "rb") as f:
                self.assertEqual(f.read(), record(b"x") + record(b"y"))


if __name__ == "__main__":
    CHILD, SEAM = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
