"""The demonstration under valgrind's memcheck, on its normal road and on its
error paths: no invalid access, no use of undefined values, and no heap block
left at exit (the run-time frees its units and record buffers when it ends,
also after an error report; libbacktrace's state, kept for the whole run on
purpose, lives in memory libbacktrace maps itself, not on the heap).  Each run
must also behave exactly as without valgrind: the same exit status, the same
bytes on standard output and standard error.

usage: memcheck.py VALGRIND QUADDEMO
"""
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import qltest  # noqa: E402

VALGRIND, DEMO = sys.argv.pop(1), sys.argv.pop(1)
MEMCHECK = [VALGRIND, "-q", "--error-exitcode=99", "--leak-check=full",
            "--show-leak-kinds=all", "--errors-for-leak-kinds=all"]


def run(prefix, env, to_file=False, fort6_is_dir=False, closed_stdout=False):
    """Runs the demonstration in a fresh folder; returns (status, stdout,
    stderr, contents of fort.6 or None)."""
    with tempfile.TemporaryDirectory() as tmp:
        if fort6_is_dir:
            os.mkdir(os.path.join(tmp, "fort.6"))
        out_path = os.path.join(tmp, "out")
        with open(out_path, "wb") as out:
            p = subprocess.run(prefix + [DEMO], cwd=tmp, env=qltest.clean_env(**env),
                               stdout=out if to_file else subprocess.PIPE, stderr=subprocess.PIPE,
                               preexec_fn=(lambda: os.close(1)) if closed_stdout else None,
                               timeout=100)
        with open(out_path, "rb") as f:
            stdout = f.read() if to_file else p.stdout
        fort6 = os.path.join(tmp, "fort.6")
        data = None
        if os.path.isfile(fort6):
            with open(fort6, "rb") as f:
                data = f.read()
        return p.returncode, stdout, p.stderr, data


class Memcheck(unittest.TestCase):
    CASES = [
        # name, environment, options of run(), exit status
        ("records on a pipe", {}, {}, 0),
        ("records on a regular file", {}, {"to_file": True}, 0),
        ("standard output closed", {}, {"closed_stdout": True}, 2),
        ("records in fort.6", {"GFORTRAN_STDOUT_UNIT": "7"}, {}, 0),
        ("unit 6 for reading only", {"GFORTRAN_STDIN_UNIT": "6", "GFORTRAN_STDOUT_UNIT": "7"}, {}, 2),
        ("the same without backtrace", {"GFORTRAN_STDIN_UNIT": "6", "GFORTRAN_STDOUT_UNIT": "7",
                                        "GFORTRAN_ERROR_BACKTRACE": "0"}, {}, 2),
        ("fort.6 cannot be opened", {"GFORTRAN_STDOUT_UNIT": "7"}, {"fort6_is_dir": True}, 2),
        ("two standard units on one number", {"GFORTRAN_STDOUT_UNIT": "0"}, {}, 3),
    ]

    def test_cases(self):
        # The runs under valgrind are slow: all of them at once.
        with concurrent.futures.ThreadPoolExecutor(len(self.CASES)) as pool:
            runs = [(pool.submit(run, [], env, **opts), pool.submit(run, MEMCHECK, env, **opts))
                    for _, env, opts, _ in self.CASES]
        for (name, _, _, status), (plain, checked) in zip(self.CASES, runs):
            plain, checked = masked(plain.result()), masked(checked.result())
            with self.subTest(name):
                self.assertEqual(plain[0], status, "without valgrind")
                # memcheck's own reports start with ==PID==
                reports = [l for l in checked[2].decode(errors="replace").splitlines()
                           if re.match(r"==\d+==", l)]
                self.assertEqual(reports, [])
                self.assertEqual(checked, plain)


def masked(result):
    """The run with the code addresses of a backtrace masked: valgrind loads
    the program elsewhere."""
    status, out, err, fort6 = result
    return status, out, re.sub(rb"0x[0-9a-f]+", b"0xX", err), fort6


if __name__ == "__main__":
    unittest.main(verbosity=1)
