"""Statements in a host program with threads: the process ends while threads
write, a thread is cancelled inside a statement, the process forks while a
statement runs, the numeric locale, and the cost of a statement as threads
are added.  The host program is threads_child.

usage: test_threads.py THREADS_CHILD [unittest arguments]
"""
import concurrent.futures
import os
import re
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import qltest  # noqa: E402

CHILD = None
THREADS = 8
RECORD = re.compile(rb" T(\d) (\d+)\r")
PARENT_MARKER = b"--- the parent's count"
TORN = re.compile(rb" (T(\d( \d*)?)?)?")  # the start of a record


def exit_run(scenario, stdout_to_file):
    """One run of an exit scenario in a fresh folder: (status of the
    scenario's process, completed statements per thread, {file name: bytes}
    of what is in the folder afterwards, standard output)."""
    with tempfile.TemporaryDirectory() as tmp:
        out_path = os.path.join(tmp, "stdout")
        with open(out_path, "wb") as out:
            p = qltest.run([CHILD, scenario], cwd=tmp, stdout=out, timeout=60)
        with open(out_path, "rb") as f:
            report = f.read()
        files = {}
        for name in os.listdir(tmp):
            if name.startswith("fort."):
                with open(os.path.join(tmp, name), "rb") as f:
                    files[name] = f.read()
    assert p.returncode == 0, p.stderr
    # The parent's lines come after whatever the scenario wrote to unit 6,
    # behind a line of their own (the scenario's output may end in a torn
    # record without a line end).
    records, marker, parent = report.rpartition(b"\n" + PARENT_MARKER + b"\n")
    assert marker, "the parent's count is missing"
    completed = {}
    status = None
    for line in parent.split(b"\n"):
        m = re.fullmatch(rb"completed (\d) (\d+)", line)
        if m:
            completed[int(m.group(1))] = int(m.group(2))
        m = re.fullmatch(rb"status (\d+)", line)
        if m:
            status = int(m.group(1))
    return status, completed, files, records


def records_by_thread(data):
    """Each thread's sequence numbers in the order they appear; None when a
    line is not one whole record.  The one exception is the file's last
    bytes: the process may end while a thread's write of a record that
    straddles a page of the file is under way, and the kernel stops such a
    write at the page (that statement never completed)."""
    seqs = {}
    lines = data.split(b"\n")
    for n, line in enumerate(lines):
        if line == b"":
            continue
        m = RECORD.fullmatch(line)
        if not m:
            if n == len(lines) - 1 and len(data) % 4096 == 0 and TORN.fullmatch(line):
                break
            return None, line
        seqs.setdefault(int(m.group(1)), []).append(int(m.group(2)))
    return seqs, None


class ExitWithThreads(unittest.TestCase):
    """main returns while eight threads write: every statement completed
    before or while the run-time wrote its units out is in its file, whole
    and in order; no statement's record lands anywhere else."""

    RUNS = 50

    def check(self, scenario, per_thread_files):
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            runs = list(pool.map(lambda _: exit_run(scenario, True), range(self.RUNS)))
        for n, (status, completed, files, stdout) in enumerate(runs):
            with self.subTest(run=n):
                self.assertEqual(status, 0)
                self.assertEqual(len(completed), THREADS)
                if per_thread_files:
                    self.assertEqual(sorted(files), sorted("fort.%d" % (10 + i) for i in range(THREADS)))
                    sources = {i: files["fort.%d" % (10 + i)] for i in range(THREADS)}
                else:
                    self.assertEqual(files, {}, "no fort.6 beside standard output")
                    sources = {None: stdout}
                for owner, data in sources.items():
                    seqs, bad = records_by_thread(data)
                    self.assertIsNone(bad, "a line that is no whole record")
                    for i, got in seqs.items():
                        if owner is not None:
                            self.assertEqual(i, owner, "a record in another thread's file")
                        # In order, none lost, none twice.
                        self.assertEqual(got, list(range(len(got))), "thread %d" % i)
                    for i in ([owner] if owner is not None else range(THREADS)):
                        self.assertGreaterEqual(len(seqs.get(i, [])), completed[i],
                                                "thread %d lost completed records" % i)

    def test_each_thread_on_its_own_unit(self):
        self.check("exit-own", True)

    def test_all_threads_on_standard_output(self):
        self.check("exit-six", False)


class CancelAndFork(unittest.TestCase):
    RUNS = 20

    def runs(self, scenario, env=None):
        """(status, standard error, standard output) of each run, standard
        output on a regular file."""
        def one(_):
            with tempfile.TemporaryFile() as out:
                p = qltest.run([CHILD, scenario], stdout=out, env=env, timeout=60)
                out.seek(0)
                return p.returncode, p.stderr, out.read()
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            return list(pool.map(one, range(self.RUNS)))

    def test_cancelled_writer_releases_its_unit(self):
        # The writer is cancelled while blocked in a write to a full pipe;
        # main's statement on the same unit and the exit then go through.
        for status, err, out in self.runs("cancel"):
            self.assertEqual(status, 0, err)

    # gcc 12's AddressSanitizer run-time does not take its allocator's locks
    # around fork: a child forked while another thread is inside it can hang
    # in its first allocation, whatever the program does.
    FORK_UNDER_ASAN = "the sanitizer's allocator is not fork-safe in this compiler's run-time"

    @unittest.skipIf(os.environ.get("QUADLIST_SANITIZED"), FORK_UNDER_ASAN)
    def test_child_of_a_fork_during_a_statement(self):
        # 20 forks per run while another thread writes to a regular file:
        # every child writes (or not) and exits through the exit hooks with
        # status 0; each record is in the file once, whole (the parent's
        # pending records are not written out by the children as well).
        for status, err, out in self.runs("fork"):
            self.assertEqual(status, 0, err)
            parent = int(re.search(rb"(\d+) parent records", err).group(1))
            lines = out.split(b"\n")
            self.assertEqual(lines[-1], b"")
            self.assertEqual(lines.count(b" parent record\r"), parent)
            self.assertEqual(lines.count(b" child record\r"), 10)
            self.assertEqual(len(lines) - 1, parent + 10)


    @unittest.skipIf(os.environ.get("QUADLIST_SANITIZED"), FORK_UNDER_ASAN)
    def test_fork_while_a_statement_waits_inside_a_statement(self):
        # The thread holds unit 6 and waits for unit 10, which the fork has
        # taken: the fork gives unit 6 up after a while, and the children
        # still write and end with status 0.
        p = qltest.run([CHILD, "fork-nested"], timeout=60)
        self.assertEqual(p.returncode, 0, p.stderr)


class Locale(unittest.TestCase):
    def test_statements_never_call_setlocale(self):
        # The host's numeric locale is C.UTF-8 (a name other than "C"): the
        # statements leave it in force and never call setlocale.
        p = qltest.run([CHILD, "locale", "1000"], env={"LC_ALL": "C.UTF-8"})
        self.assertEqual(p.returncode, 0, p.stderr)
        out = p.stdout.decode()
        self.assertIn("setlocale_calls 0\n", out)
        self.assertIn("numeric_locale C.UTF-8\n", out)


def cpu_per_statement(args):
    with tempfile.TemporaryDirectory() as tmp:
        p = qltest.run([CHILD, "scale"] + args, cwd=tmp, timeout=120)
    assert p.returncode == 0, p.stderr
    return float(re.search(rb"cpu_ns_per_statement ([\d.]+)", p.stdout).group(1))


class Scaling(unittest.TestCase):
    """Statements on separate units share no lock: two threads cost about
    what one does per statement (the bound is loose, the machine is
    shared; the locks of the table and of a locale switch cost 3.4 times)."""

    def test_two_threads_on_two_units(self):
        count = "300000"
        one = min(cpu_per_statement(["0", count]) for _ in range(3))
        two = min(cpu_per_statement(["2", count]) for _ in range(3))
        self.assertLess(two, 2.0 * one, "1 thread %.1f ns, 2 threads %.1f ns" % (one, two))


if __name__ == "__main__":
    CHILD = sys.argv.pop(1)
    unittest.main()
