"""Records as they reach the descriptors: shapes, delivery, the
write-failure policy, failed statements, start-up and host programs, with
the test program io_child run as a child process.

usage: test_records.py IO_CHILD [unittest arguments]
io_child has the write seam (tests/support/write_seam.h) under its platform
layer: QL_SEAM_PLAN disturbs chosen writes, QL_SEAM_LOG logs them.
"""
import errno
import os
import resource
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import qltest  # noqa: E402

CHILD = None
CRLF = b"\r\n"
QUIET = {"GFORTRAN_ERROR_BACKTRACE": "0"}  # error reports without backtrace


def counter_text(count):
    """The bytes of the child's n:COUNT item."""
    s = "".join("%07d," % i for i in range(count // 8 + 1))
    return s[:count].encode()


def record(*items):
    """A record of character items alone: they touch."""
    return b" " + b"".join(items) + CRLF


def run(args, stdout=subprocess.PIPE, env=None, cwd=None, stdin=subprocess.DEVNULL, **kw):
    return qltest.run([CHILD] + args, stdout=stdout, env=env, cwd=cwd, stdin=stdin, timeout=60,
                      **kw)


class Seamed:
    """A run of the child with the seam's log: the process, the bytes that
    reached standard output, the writes and the marks."""

    def __init__(self, args, to_file=False, plan=None, env=None, cwd=None, **kw):
        with tempfile.TemporaryDirectory() as tmp:
            log = os.path.join(tmp, "log")
            env = dict(env or {}, QL_SEAM_LOG=log)
            if plan:
                env["QL_SEAM_PLAN"] = plan
            out_path = os.path.join(tmp, "out")
            with open(out_path, "wb") as out:
                self.p = run(args, stdout=out if to_file else subprocess.PIPE, env=env,
                             cwd=cwd or tmp, **kw)
            with open(out_path, "rb") as f:
                self.out = f.read() if to_file else self.p.stdout
            self.writes, self.marks = qltest.read_seam_log(log)

    def sizes(self):
        """(requested, result) of each write."""
        return [(len(w.data), w.result) for w in self.writes]

    def ends(self):
        """(result bits, iostat, iomsg) of each statement, from its mark."""
        ends = []
        for m in self.marks:
            words = m.split(" ", 4)
            if words[0] == "end":
                ends.append((int(words[2]), words[3], words[4]))
        return ends


def run_to_file(args, env=None, plan=None):
    """Runs with standard output on a regular file; returns (process, file
    bytes, (requested, result) of the writes)."""
    r = Seamed(args, to_file=True, plan=plan, env=env)
    return r.p, r.out, r.sizes()


def run_seam_pipe(args, plan=None, env=None):
    r = Seamed(args, plan=plan, env=env)
    return r.p, r.sizes()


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

    def test_stdio_text_and_records_in_program_order(self):
        # On a regular file the records wait in the write-behind buffer: a
        # statement that flushes stdio text written after them writes them
        # out first.
        cases = [
            (["print:hello", "a:x", "/", "print:bye"], b"hello x" + CRLF + b"bye"),
            (["print:A", "a:r1", "/", "print:B", "a:r2", "/", "a:r3", "/", "print:C", "a:r4", "/"],
             b"A r1" + CRLF + b"B r2" + CRLF + b" r3" + CRLF + b"C r4" + CRLF),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                p = run(args)
                self.assertClean(p)
                self.assertEqual(p.stdout, expected)
                p, data, _ = run_to_file(args)
                self.assertClean(p)
                self.assertEqual(data, expected)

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

    def test_real_item_reaching_early_flush_size(self):
        # A real item whose field ends the record's first 524288 bytes
        # (512 KiB, the early-flush size) writes them out at once, behind its
        # editing; one that ends a byte short leaves the whole record to its
        # end.  Every kind, since each reserves a field of its own width.
        early = 524288
        for kind in (4, 8, 10, 16):
            token = f"r{kind}:-1.5"
            field = self.field(token)
            # The leading blank, the text, the separator, the field.
            text_len = early - 2 - len(field)
            for short, writes in ((0, [(early, early), (2, 2)]),
                                  (1, [(early - 1 + 2, early - 1 + 2)])):
                with self.subTest(kind=kind, short=short):
                    text = counter_text(text_len - short)
                    args = [f"n:{text_len - short}", token, "/"]
                    p, got = run_seam_pipe(args)
                    self.assertClean(p)
                    self.assertEqual(p.stdout, b" " + text + b" " + field + CRLF)
                    self.assertEqual(got, writes)


class Delivery(Case):
    def test_pipe_gets_each_record_when_its_statement_ends(self):
        records = [record(b"one"), record(b"two", b"2"), CRLF]
        args = ["sync", "a:one", "/", "a:two", "a:2", "/", "/"]
        with tempfile.TemporaryDirectory() as tmp:
            log = os.path.join(tmp, "log")
            p = subprocess.Popen([CHILD] + args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, env=qltest.clean_env(QL_SEAM_LOG=log),
                                 cwd=tmp)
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
            writes, _ = qltest.read_seam_log(log)
            self.assertEqual([w.data for w in writes], records)

    def test_slow_non_blocking_reader_gets_every_record(self):
        # 300 KB through a pipe whose write end is non-blocking, read slowly:
        # the pipe fills, writes meet EAGAIN and partial counts, and every
        # record still arrives whole and in order.
        texts = [("%05d-" % i).encode() + counter_text(200 + i % 97) for i in range(1400)]
        args = []
        for t in texts:
            args += ["a:" + t.decode(), "/"]
        r, w = os.pipe()
        os.set_blocking(w, False)  # the child shares the open file description
        p = subprocess.Popen([CHILD] + args, stdout=w, stderr=subprocess.PIPE,
                             env=qltest.clean_env(), stdin=subprocess.DEVNULL)
        os.close(w)
        got = b""
        time.sleep(0.3)
        while True:
            chunk = os.read(r, 4096)
            if not chunk:
                break
            got += chunk
            time.sleep(0.0005)
        os.close(r)
        self.assertEqual(p.wait(timeout=60), 0)
        self.assertEqual(p.stderr.read(), b"")
        p.stderr.close()
        self.assertEqual(got, b"".join(record(t) for t in texts))

    def test_overlong_record_to_a_full_device_stays_small(self):
        # 100 MB of items in one record: the early write of its first part
        # fails, the statement fails there, and the record stops growing.
        args = ["many:100000:1000", "/"]
        for status in (False, True):
            with self.subTest(status=status), open("/dev/full", "wb") as full:
                p = subprocess.Popen([CHILD] + (["iostat"] if status else []) + args,
                                     stdout=full, stderr=subprocess.PIPE,
                                     env=qltest.clean_env(**QUIET), stdin=subprocess.DEVNULL)
                err = p.stderr.read()
                p.stderr.close()
                _, wait_status, usage = os.wait4(p.pid, 0)
                p.returncode = os.waitstatus_to_exitcode(wait_status)
                if status:
                    self.assertEqual((p.returncode, err), (0, b""))
                else:
                    self.assertEqual(p.returncode, 2)
                    self.assertIn(os.strerror(errno.ENOSPC).encode(), err)
                # The sanitizers' shadow memory and quarantine say nothing
                # about the run-time's own.
                if not os.environ.get("QUADLIST_SANITIZED"):
                    self.assertLess(usage.ru_maxrss, 40 * 1024, "peak resident KiB")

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
        p, data, writes = run_to_file(args)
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
                p, data, writes = run_to_file(args, env=env)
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

    def test_undeliverable_output_is_reported(self):
        args = ["a:x", "/", "a:y", "/"]
        locus = b"At line 1 of file io_child.cpp (unit = 6, file = 'stdout')\n"
        cases = [
            # what, standard output, preparation in the child, report
            ("full device", "/dev/full", None, os.strerror(errno.ENOSPC)),
            ("descriptor 1 closed", None, lambda: os.close(1), os.strerror(errno.EBADF)),
        ]
        for what, path, prep, text in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as tmp:
                out = open(path, "wb") if path else None
                try:
                    # A file the program opens after start-up may get
                    # descriptor 1; the records must not land in it.
                    p = run(["openfile:f"] + args, stdout=out, env=QUIET, preexec_fn=prep,
                            cwd=tmp)
                finally:
                    if out:
                        out.close()
                self.assertEqual(p.returncode, 2)
                self.assertEqual(p.stderr, locus + b"Fortran runtime error: " + text.encode() + b"\n")
                with open(os.path.join(tmp, "f"), "rb") as f:
                    self.assertEqual(f.read(), b"")

    def test_reader_gone(self):
        args = ["a:x", "/", "a:y", "/"]
        with self.subTest("SIGPIPE at its default action: the process ends by it, silently"):
            r, w = os.pipe()
            os.close(r)
            try:
                p = run(args, stdout=w, preexec_fn=lambda: signal.signal(signal.SIGPIPE, signal.SIG_DFL))
            finally:
                os.close(w)
            self.assertEqual((p.returncode, p.stderr), (-signal.SIGPIPE, b""))
        with self.subTest("SIGPIPE ignored: the statement fails with EPIPE"):
            r, w = os.pipe()
            os.close(r)
            try:
                p = run(["iomsg"] + args, stdout=w, env=QUIET,
                        preexec_fn=lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN))
            finally:
                os.close(w)
            self.assertEqual((p.returncode, p.stderr), (2, b"At line 2 of file io_child.cpp"
                             b" (unit = 6, file = 'stdout')\nFortran runtime error: "
                             + os.strerror(errno.EPIPE).encode() + b"\n"))


class WritePolicy(Case):
    """Every outcome of a write under the policy, on every kind of stream,
    for statements with and without a status variable: interrupted, short
    and not-ready writes deliver everything; a failed write fails its
    statement (LIBERROR_OS, the platform's text) and drops that statement's
    record whole; a failed write-out at process end is reported with status
    1.  The bytes that arrive are exactly the records that were not dropped,
    whole and in order."""

    TEXTS = ["r1", "r2-abcdefgh", "r3-abcdefghijklmnop", "r4-x", "r5-abc", "r6-abcdef", "r7"]
    STREAMS = [
        # name, to a file, settings
        ("pipe", False, {}),
        ("unbuffered file", True, {"GFORTRAN_UNBUFFERED_ALL": "1"}),
        # a small write-behind buffer: write-outs of several records, one
        # before a record that does not fit behind them, a record written
        # directly, a write-out at exit
        ("buffered file", True, {"GFORTRAN_FORMATTED_BUFFER_SIZE": "40"}),
    ]
    FAILURES = [("ENOSPC", errno.ENOSPC), ("EPIPE", errno.EPIPE), ("EIO", errno.EIO)]
    LOCUS = "At line %d of file io_child.cpp (unit = 6, file = 'stdout')\n"
    AT_EXIT = ("Operating system error: %s\n"
               "Cannot write the output of unit 6 (file 'stdout') at process end\n")

    def args(self, with_status):
        args = []
        for t in self.TEXTS:
            args += (["iomsg"] if with_status else []) + ["a:" + t, "/"]
        return args

    def outcomes(self, writes):
        """(plan, failure or None) for every write of an undisturbed run."""
        for i, w in enumerate(writes, 1):
            n = len(w.data)
            for k in range(1, n):
                yield "%d:short=%d" % (i, k), None
            yield "%d:EINTR" % i, None
            yield "%d:EAGAIN" % i, None
            yield "%d-%d:EAGAIN" % (i, i + 4), None
            yield "%d:short=1,%d-%d:EAGAIN" % (i, i + 1, i + 3), None
            for name, number in self.FAILURES:
                yield "%d:%s" % (i, name), (number, i, w.stage)

    def expect(self, with_status, failure, writes):
        """(exit status, stderr, delivered bytes, statement ends) of a run."""
        records = [record(t.encode()) for t in self.TEXTS]
        ok = (0, "0", "-" * 64) if with_status else (0, "-", "-")
        ends = [ok] * len(records)
        if failure is None:
            return 0, b"", b"".join(records), ends
        number, call, stage = failure
        text = os.strerror(number)
        if stage == len(records):  # the write-out at process end
            sent = b"".join(w.data for w in writes[:call - 1])
            return 1, (self.AT_EXIT % text).encode(), sent, ends
        if with_status:
            ends[stage] = (1, str(number), text)
            return 0, b"", b"".join(records[:stage] + records[stage + 1:]), ends
        report = (self.LOCUS % (stage + 1) + "Fortran runtime error: " + text + "\n").encode()
        return 2, report, b"".join(records[:stage]), ends[:stage]

    def test_every_outcome(self):
        for name, to_file, env in self.STREAMS:
            for with_status in (False, True):
                env = dict(env, **QUIET)
                base = Seamed(self.args(with_status), to_file=to_file, env=env)
                self.assertEqual(base.out, b"".join(record(t.encode()) for t in self.TEXTS))
                if name == "buffered file":
                    stages = [w.stage for w in base.writes]
                    self.assertIn(len(self.TEXTS), stages, "a write-out at exit")
                    self.assertEqual([len(w.data) for w in base.writes], [19, 22, 28, 5])
                else:
                    self.assertEqual(len(base.writes), len(self.TEXTS))
                for plan, failure in self.outcomes(base.writes):
                    with self.subTest(stream=name, status=with_status, plan=plan):
                        r = Seamed(self.args(with_status), to_file=to_file, plan=plan, env=env)
                        status, err, out, ends = self.expect(with_status, failure, base.writes)
                        self.assertEqual((r.p.returncode, r.p.stderr), (status, err))
                        self.assertEqual(r.out, out)
                        self.assertEqual(r.ends(), ends)
                        # what arrived is what the writes sent
                        self.assertEqual(r.out, b"".join(w.data[:max(w.result, 0)] for w in r.writes))

    def test_failing_early_write_of_a_long_record(self):
        # The record passes the early-flush size with its second item; that
        # write fails, the statement fails, its first part is all that went
        # out of it, and the statements after it are not disturbed.
        first, last = record(b"r1"), record(b"r3")
        args = ["a:r1", "/", "iostat", "n:600000", "n:600000", "/", "a:r3", "/"]
        for name, to_file, env in self.STREAMS:
            with self.subTest(stream=name):
                r = Seamed(args, to_file=to_file, plan="2:ENOSPC", env=env)
                self.assertEqual((r.p.returncode, r.p.stderr), (0, b""))
                self.assertEqual(r.ends(), [(0, "-", "-"), (1, str(errno.ENOSPC), "-"),
                                            (0, "-", "-")])
                self.assertEqual(r.out, first + last)


def file_size_limit(limit):
    """A preexec_fn: writes beyond `limit` bytes fail with EFBIG (SIGXFSZ
    ignored, as a program may)."""
    def limited():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return limited


class FailedStatement(Case):
    def test_file_size_limit_leaves_whole_records(self):
        # A record that reaches the limit fails (its statements have a
        # status variable and go on); what of it went into the file is taken
        # back, so the file ends after the last whole record, whatever the
        # stream and wherever the limit falls.
        rec = record(counter_text(30))  # 33 bytes
        many = ["iostat", "n:30", "/"] * 160
        big = record(counter_text(600000))
        cases = [
            # name, args, settings, limit, status, file
            ("unbuffered", many, {"GFORTRAN_UNBUFFERED_ALL": "y"}, 1000, 0, rec * 30),
            ("buffer of one record", many, {"GFORTRAN_FORMATTED_BUFFER_SIZE": "66"}, 1000, 0,
             rec * 30),
            # the write-out of 125 pending records fails inside them: the
            # file is cut back to the last whole one that fitted, the rest
            # stays pending and fails again at exit (status 1)
            ("buffered", many, {}, 1000, 1, rec * 30),
            # the second record fails after its first part went out whole
            ("long records", ["iostat", "n:600000", "/"] * 2 + ["iostat", "a:x", "/"], {},
             1000000, 0, big + record(b"x")),
        ]
        for name, args, env, limit, status, data in cases:
            with self.subTest(name):
                with tempfile.TemporaryDirectory() as tmp:
                    path = os.path.join(tmp, "out")
                    with open(path, "wb") as out:
                        p = run(args, stdout=out, env=dict(env, **QUIET), cwd=tmp,
                                preexec_fn=file_size_limit(limit))
                    with open(path, "rb") as f:
                        got = f.read()
                self.assertEqual(p.returncode, status, p.stderr)
                self.assertEqual(got, data)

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


class SmallFileSystem(Case):
    """A file system that fills up under the records: on a regular file the
    failed record is taken back out, so the file ends after the last whole
    record, and the statement gets the failure or the program its report."""

    STATEMENTS = 2100  # of 33 bytes each: more than 64 KiB
    NOSPACE = os.strerror(errno.ENOSPC)

    def text(self, i):
        return ("%029d," % i).encode()

    def run_on(self, mount, unit, env, with_status):
        """Runs the statements into `mount`, unit 6 redirected into a file
        there or unit 10 on its file fort.10 there; returns (process, file
        bytes, iostat of each statement's end)."""
        per = (["iostat"] if with_status else []) + (["unit:10"] if unit == 10 else [])
        args = []
        for i in range(1, self.STATEMENTS + 1):
            args += per + ["a:" + self.text(i).decode(), "/"]
        path = os.path.join(mount, "out" if unit == 6 else "fort.10")
        with tempfile.TemporaryDirectory() as tmp:
            log = os.path.join(tmp, "log")
            with open(os.path.join(mount, "out"), "wb") as out:
                p = run(args, stdout=out, env=dict(env, QL_SEAM_LOG=log, **QUIET), cwd=mount)
            with open(path, "rb") as f:
                data = f.read()
            _, marks = qltest.read_seam_log(log)
        return p, data, [m.split(" ")[3] for m in marks if m.startswith("end ")]

    def test_full_file_system_leaves_whole_records(self):
        size = 64 * 1024
        for unit, name in ((6, "stdout"), (10, "fort.10")):
            for buffering, env in (("unbuffered", {"GFORTRAN_UNBUFFERED_ALL": "y"}),
                                   ("buffered", {})):
                for with_status in (True, False):
                    with self.subTest(unit=unit, stream=buffering, status=with_status), \
                            qltest.small_file_system(size) as mount:
                        fs = os.statvfs(mount)
                        fit = fs.f_blocks * fs.f_frsize // len(record(self.text(1)))
                        p, data, ends = self.run_on(mount, unit, env, with_status)
                        self.check(p, data, ends, unit, name, buffering, with_status, fit)

    def check(self, p, data, ends, unit, name, buffering, with_status, fit):
        records = [record(self.text(i)) for i in range(1, self.STATEMENTS + 1)]
        at_exit = ("Operating system error: %s\nCannot write the output of unit %d (file '%s')"
                   " at process end\n" % (self.NOSPACE, unit, name)).encode()
        if not with_status:
            # The first failed statement ends the program; what reached the
            # file is the whole records of the statements before it.
            first = b"At line "
            self.assertTrue(p.stderr.startswith(first), p.stderr)
            line = int(p.stderr[len(first):].split(b" ")[0])
            self.assertEqual(p.stderr, b"At line %d of file io_child.cpp (unit = %d, file = '%s')"
                             b"\nFortran runtime error: %s\n"
                             % (line, unit, name.encode(), self.NOSPACE.encode()))
            self.assertEqual(p.returncode, 2)
            self.assertEqual(len(ends), line - 1)
            whole = len(data) // len(records[0])
            self.assertEqual(data, b"".join(records[:whole]))
            self.assertLessEqual(whole, line - 1)
            if buffering == "unbuffered":
                self.assertEqual(line, fit + 1)
            return
        self.assertEqual(len(ends), self.STATEMENTS)
        self.assertEqual(set(ends), {"0", str(errno.ENOSPC)})
        ok = [r for r, e in zip(records, ends) if e == "0"]
        if buffering == "unbuffered":
            # each statement's record goes out at its end: every one that
            # fits succeeds, every later one fails, and the program ends 0
            self.assertEqual(ends, ["0"] * fit + [str(errno.ENOSPC)] * (self.STATEMENTS - fit))
            self.assertEqual((p.returncode, p.stderr), (0, b""))
            self.assertEqual(data, b"".join(ok))
        else:
            # statements succeed while their records wait in the buffer; the
            # records still pending at the end cannot be written out.  The
            # cut goes back to a noted record end: of the 8 KiB buffer's
            # some 250 records every fourth at least is noted, so at most
            # three that fitted are cut with the failed one.
            self.assertEqual((p.returncode, p.stderr), (1, at_exit))
            whole = len(data) // len(records[0])
            self.assertEqual(data, b"".join(ok[:whole]))
            self.assertGreaterEqual(whole, fit - 3)
            self.assertLessEqual(whole, fit)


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

    def test_unit_files_never_take_a_standard_descriptor(self):
        # With descriptor 1 or 2 closed at start, unit 6's own file must not
        # take its number: stdio text or a report would land in the file.
        records = record(b"x") + record(b"y")
        cases = [
            # descriptor closed, args
            (1, ["a:x", "/", "print:stdio text", "a:y", "/"]),
            (2, ["a:x", "/", "a:y", "/", "unit:-3", "/"]),
        ]
        for fd, args in cases:
            with self.subTest(closed=fd), tempfile.TemporaryDirectory() as tmp:
                p = run(args, env=dict(QUIET, GFORTRAN_STDOUT_UNIT="7"), cwd=tmp,
                        stdout=None if fd == 1 else subprocess.PIPE,
                        stderr=None if fd == 2 else subprocess.PIPE,
                        preexec_fn=lambda: os.close(fd))
                self.assertEqual(p.returncode, 2 if fd == 2 else 0)
                with open(os.path.join(tmp, "fort.6"), "rb") as f:
                    self.assertEqual(f.read(), records)


class HostProgram(Case):
    """Statements from a program's own static initialiser (before the
    run-time's) and finaliser (after the run-time's exit work)."""

    def test_statements_before_start_and_after_exit(self):
        expected = record(b"early") + record(b"main") + record(b"late")
        env = {"QL_CHILD_EARLY": "early", "QL_CHILD_LATE": "late"}
        for to_file in (False, True):
            with self.subTest(to_file=to_file), tempfile.TemporaryDirectory() as tmp:
                r = Seamed(["a:main", "/"], to_file=to_file, env=env, cwd=tmp)
                self.assertClean(r.p)
                self.assertEqual(r.out, expected)
                self.assertEqual(os.listdir(tmp), [])  # no stray fort.6

    def test_late_statement_on_a_unit_file_goes_behind_the_records(self):
        with tempfile.TemporaryDirectory() as tmp:
            env = {"QL_CHILD_EARLY": "early", "QL_CHILD_LATE": "late", "GFORTRAN_STDOUT_UNIT": "7"}
            p = run(["a:main", "/"], env=env, cwd=tmp)
            self.assertClean(p)
            self.assertEqual(p.stdout, b"")
            with open(os.path.join(tmp, "fort.6"), "rb") as f:
                self.assertEqual(f.read(), record(b"early") + record(b"main") + record(b"late"))

    def test_late_statement_that_cannot_be_written_is_reported(self):
        with open("/dev/full", "wb") as full:
            p = run([], stdout=full, env=dict(QUIET, QL_CHILD_LATE="late"))
        self.assertEqual(p.returncode, 2)
        # the statement's own connection is in no table: the locus names
        # the unit only
        self.assertEqual(p.stderr, b"At line 0 of file io_child.cpp (unit = 6)\n"
                         b"Fortran runtime error: " + os.strerror(errno.ENOSPC).encode() + b"\n")


if __name__ == "__main__":
    CHILD = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:])
