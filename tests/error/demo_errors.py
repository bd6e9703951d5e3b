"""The demonstration's error paths, end to end: settings that make its output
statements or its start-up fail, and records that cannot be delivered.

Usage: demo_errors.py PATH-TO-QUADDEMO
"""

import errno
import os
import re
import resource
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import qltest  # noqa: E402

DEMO = None
TREE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

LOCUS_STDIN = "At line 8 of file demo/quaddemo.cpp (unit = 6, file = 'stdin')\n"
BAD_ACTION = "Fortran runtime error: Cannot write to file opened for READ\n"
DUPLICATE = "Internal Error: insert(): Duplicate key found!\n"
ERROR_HEADER = "\nError termination. Backtrace:\n"
FRAME = re.compile(r"#(\d+)  0x[0-9a-f]+ in (.+)\n(\tat [^\n]*:\d+\n)?")


def run(env=None, cwd=None, stdout=subprocess.PIPE, preexec_fn=None):
    """Runs the demonstration with only the given GFORTRAN_ variables set."""
    child_env = qltest.clean_env(**(env or {}))
    with tempfile.TemporaryDirectory() as scratch:
        p = subprocess.run([DEMO], env=child_env, cwd=cwd or scratch, stdout=stdout,
                           stderr=subprocess.PIPE, preexec_fn=preexec_fn, check=False)
    return p


def frames(text):
    """The frame lines at the start of text, as (number, function) pairs;
    asserts that nothing else follows them."""
    found = []
    pos = 0
    while pos < len(text):
        m = FRAME.match(text, pos)
        if not m:
            raise AssertionError("not a frame line at %r" % text[pos:pos + 80])
        found.append((int(m.group(1)), m.group(2)))
        pos = m.end()
    return found


class StatementErrors(unittest.TestCase):
    MOVED = {"GFORTRAN_STDIN_UNIT": "6", "GFORTRAN_STDOUT_UNIT": "7"}

    def test_write_to_input_unit_reports_with_backtrace(self):
        p = run(self.MOVED)
        err = p.stderr.decode()
        self.assertEqual(p.returncode, 2)
        self.assertEqual(p.stdout, b"")
        head = LOCUS_STDIN + BAD_ACTION + ERROR_HEADER
        self.assertEqual(err[:len(head)], head)
        listed = frames(err[len(head):])
        self.assertEqual([n for n, _ in listed], list(range(len(listed))))
        names = [f for _, f in listed]
        self.assertIn("MAIN__", names)
        self.assertEqual(names[-1], "main")
        self.assertFalse([f for f in names if re.match(r"_*quadlisti?_", f)], names)

    def test_settings_shape_the_report(self):
        cases = [
            ({"GFORTRAN_ERROR_BACKTRACE": "0"}, LOCUS_STDIN + BAD_ACTION, False),
            ({"GFORTRAN_ERROR_BACKTRACE": "n"}, LOCUS_STDIN + BAD_ACTION, False),
            ({"GFORTRAN_SHOW_LOCUS": "0"}, BAD_ACTION + ERROR_HEADER, True),
            ({"GFORTRAN_SHOW_LOCUS": "0", "GFORTRAN_ERROR_BACKTRACE": "0"}, BAD_ACTION, False),
        ]
        for extra, expected, backtrace in cases:
            with self.subTest(extra=extra):
                p = run({**self.MOVED, **extra})
                err = p.stderr.decode()
                self.assertEqual(p.returncode, 2)
                self.assertEqual(p.stdout, b"")
                if backtrace:
                    self.assertEqual(err[:len(expected)], expected)
                    self.assertTrue(frames(err[len(expected):]))
                else:
                    self.assertEqual(err, expected)

    def test_unit_six_file_cannot_be_created(self):
        with tempfile.TemporaryDirectory() as cwd:
            os.mkdir(os.path.join(cwd, "fort.6"))
            p = run({"GFORTRAN_STDOUT_UNIT": "7", "GFORTRAN_ERROR_BACKTRACE": "0"}, cwd=cwd)
        self.assertEqual(p.returncode, 2)
        self.assertEqual(p.stdout, b"")
        self.assertEqual(
            p.stderr.decode(),
            "At line 8 of file demo/quaddemo.cpp (unit = 6)\n"
            "Fortran runtime error: Cannot open file 'fort.6': %s\n" % os.strerror(errno.EISDIR))


    def test_no_descriptor_above_two(self):
        """Standard output closed and room for three descriptors: fort.6
        could only take descriptor 1, which it must not.  The report gives the
        real reason, and no empty fort.6 is left behind; a fort.6 that was
        there before stays."""
        if os.environ.get("QUADLIST_SANITIZED"):
            self.skipTest("the sanitizers' run-time needs descriptors of its own at start-up")
        def limited():
            os.close(1)
            resource.setrlimit(resource.RLIMIT_NOFILE, (3, 3))
        for existing in (False, True):
            with self.subTest(existing=existing), tempfile.TemporaryDirectory() as cwd:
                path = os.path.join(cwd, "fort.6")
                if existing:
                    with open(path, "wb") as f:
                        f.write(b"kept\n")
                p = run({"GFORTRAN_STDOUT_UNIT": "7", "GFORTRAN_ERROR_BACKTRACE": "0"}, cwd=cwd,
                        stdout=None, preexec_fn=limited)
                self.assertEqual(p.returncode, 2)
                self.assertEqual(
                    p.stderr.decode(),
                    "At line 8 of file demo/quaddemo.cpp (unit = 6)\n"
                    "Fortran runtime error: Cannot open file 'fort.6': %s\n"
                    % os.strerror(errno.EMFILE))
                self.assertEqual(os.listdir(cwd), ["fort.6"] if existing else [])
                if existing:
                    with open(path, "rb") as f:
                        self.assertEqual(f.read(), b"kept\n")


class StartupErrors(unittest.TestCase):
    def test_same_unit_for_input_and_output_or_error(self):
        cases = [
            {"GFORTRAN_STDOUT_UNIT": "0"},
            {"GFORTRAN_STDOUT_UNIT": ""},
            {"GFORTRAN_STDIN_UNIT": "6"},
            {"GFORTRAN_STDERR_UNIT": "5"},
            {"GFORTRAN_STDOUT_UNIT": "0", "GFORTRAN_ERROR_BACKTRACE": "n"},
        ]
        for env in cases:
            with self.subTest(env=env):
                p = run(env)
                self.assertEqual(p.returncode, 3)
                self.assertEqual(p.stdout, b"")
                self.assertEqual(p.stderr.decode(), DUPLICATE)

    def test_backtrace_only_when_the_environment_asks(self):
        p = run({"GFORTRAN_STDOUT_UNIT": "0", "GFORTRAN_ERROR_BACKTRACE": "y"})
        err = p.stderr.decode()
        self.assertEqual(p.returncode, 3)
        # The stack holds the run-time's start-up, called by the C
        # library's: no frame of the program.  None of the run-time's is
        # listed, and nothing nameless; with the C library's debug
        # information installed, a dynamic program shows the library's own
        # start-up frames, named and positioned, a static one nothing.
        head = DUPLICATE + ERROR_HEADER
        self.assertEqual(err[:len(head)], head)
        rest = err[len(head):]
        self.assertTrue(all(name != "???" for _, name in frames(rest)), rest)
        for part in ("runtime/", "io/"):
            self.assertNotIn(os.path.join(TREE, part), rest)


class UndeliveredRecords(unittest.TestCase):
    """A record that cannot reach standard output fails its statement: the
    report names the platform's error, and the program ends with status 2.
    Behind a pipe without reader it ends by SIGPIPE, like any filter."""

    LOCUS = b"At line 8 of file demo/quaddemo.cpp (unit = 6, file = 'stdout')\n"

    def check_reported(self, number, **kwargs):
        p = run(env={"GFORTRAN_ERROR_BACKTRACE": "0"}, **kwargs)
        self.assertEqual(p.returncode, 2)
        self.assertEqual(p.stderr, self.LOCUS + b"Fortran runtime error: "
                         + os.strerror(number).encode() + b"\n")

    def test_stdout_closed(self):
        self.check_reported(errno.EBADF, stdout=None, preexec_fn=lambda: os.close(1))

    def test_stdout_full_device(self):
        with open("/dev/full", "wb") as full:
            self.check_reported(errno.ENOSPC, stdout=full)

    def test_backtrace_follows_by_default(self):
        with open("/dev/full", "wb") as full:
            p = run(stdout=full)
        err = p.stderr.decode()
        head = self.LOCUS.decode() + "Fortran runtime error: No space left on device\n" + ERROR_HEADER
        self.assertEqual((p.returncode, err[:len(head)]), (2, head))
        self.assertIn("MAIN__", [f for _, f in frames(err[len(head):])])

    def test_stdout_broken_pipe(self):
        r, w = os.pipe()
        os.close(r)
        try:
            # The child gets SIGPIPE at its default action, as from a shell,
            # and ends by it like any filter.
            p = run(stdout=w, preexec_fn=lambda: signal.signal(signal.SIGPIPE, signal.SIG_DFL))
            self.assertEqual(p.stderr, b"")
            self.assertEqual(p.returncode, -signal.SIGPIPE)
        finally:
            os.close(w)


if __name__ == "__main__":
    DEMO = sys.argv.pop(1)
    unittest.main(verbosity=2)
