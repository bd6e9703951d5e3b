"""How the buffering settings shape the platform writes of unit 6.

Runs io_child (given as the first argument), which writes one record per
length (a statement with one character item of that many bytes), with the
write seam logging each write.  The expected writes come from the
write-behind rule of the buffered stream, modelled in `buffered_writes`
below; an unbuffered connection writes each record once.
"""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import qltest  # noqa: E402

PROGRAM = None


def record_bytes(length):
    """A record with one character item: leading blank, the item, CR LF."""
    text = "".join("%07d," % i for i in range(length // 8 + 1))[:length]
    return b" " + text.encode() + b"\r\n"


def buffered_writes(sizes, buffer_size):
    """Write sizes of records of `sizes` bytes through a write-behind buffer.

    A record is copied behind pending bytes when it fits there, or into the
    empty buffer when it is at most half its size; otherwise the pending bytes
    go out first and the record is buffered (at most half) or written
    directly.  At a record end at least half a buffer pending goes out; at
    process end whatever is pending."""
    half = buffer_size // 2
    pending, writes = 0, []
    for n in sizes:
        if (pending and pending + n <= buffer_size) or (not pending and n <= half):
            pending += n
        else:
            if pending:
                writes.append(pending)
                pending = 0
            if n <= half:
                pending = n
            else:
                writes.append(n)
        if pending >= half:
            writes.append(pending)
            pending = 0
    if pending:
        writes.append(pending)
    return writes


def run(lengths, env, to_file=True):
    """Runs the program in a fresh directory; returns (writes per descriptor,
    stdout bytes, fort.6 bytes or None)."""
    with tempfile.TemporaryDirectory() as work:
        log_path = os.path.join(work, "writes.log")
        out_path = os.path.join(work, "stdout")
        args = []
        for n in lengths:
            args += ["n:%d" % n, "/"]
        with open(out_path, "wb") as out:
            proc = qltest.run([PROGRAM] + args, stdout=out if to_file else subprocess.PIPE,
                              env=dict(env, QL_SEAM_LOG=log_path), cwd=work)
        if proc.returncode != 0 or proc.stderr:
            raise AssertionError(f"status {proc.returncode}, stderr {proc.stderr!r}")
        writes = {}
        for w in qltest.read_seam_log(log_path)[0]:
            writes.setdefault(w.fd, []).append(len(w.data))
        with open(out_path, "rb") as f:
            stdout_bytes = f.read() if to_file else proc.stdout
        fort6 = os.path.join(work, "fort.6")
        fort6_bytes = None
        if os.path.exists(fort6):
            with open(fort6, "rb") as f:
                fort6_bytes = f.read()
        return writes, stdout_bytes, fort6_bytes


class WritePattern(unittest.TestCase):
    MIXED = [100] * 60 + [5000, 100, 5000, 4000, 4500, 3000, 3000, 3000, 0, 700]

    def check(self, env, lengths, want_writes, to_file=True):
        writes, out, _ = run(lengths, env, to_file)
        records = b"".join(record_bytes(n) for n in lengths)
        self.assertEqual(out, records)
        self.assertEqual(writes, {1: want_writes})

    def test_write_behind_rule(self):
        # (settings, unit 6 on its own file fort.6, lengths, writes).  On its
        # own file unit 6 is not preconnected: only the setting for all units
        # unbuffers it.
        sizes = [len(record_bytes(n)) for n in self.MIXED]
        fort6 = {"GFORTRAN_STDOUT_UNIT": "7"}
        cases = [
            # 103-byte records: 40 of them are the first to reach 4096 bytes.
            ({}, False, [100] * 60, [40 * 103, 20 * 103]),
            ({}, False, self.MIXED, buffered_writes(sizes, 8192)),
            ({"GFORTRAN_FORMATTED_BUFFER_SIZE": "1000"}, False, self.MIXED,
             buffered_writes(sizes, 1000)),
            ({"GFORTRAN_FORMATTED_BUFFER_SIZE": "65536"}, False, self.MIXED,
             buffered_writes(sizes, 65536)),
            ({"GFORTRAN_FORMATTED_BUFFER_SIZE": "0"}, False, self.MIXED,
             buffered_writes(sizes, 8192)),
            ({"GFORTRAN_FORMATTED_BUFFER_SIZE": "-5"}, False, self.MIXED,
             buffered_writes(sizes, 8192)),
            ({"GFORTRAN_FORMATTED_BUFFER_SIZE": "1000x"}, False, self.MIXED,
             buffered_writes(sizes, 8192)),
            ({"GFORTRAN_UNBUFFERED_ALL": "y"}, False, self.MIXED, sizes),
            ({"GFORTRAN_UNBUFFERED_PRECONNECTED": "1"}, False, self.MIXED, sizes),
            ({"GFORTRAN_UNBUFFERED_ALL": "true"}, False, self.MIXED,
             buffered_writes(sizes, 8192)),
            ({"GFORTRAN_UNBUFFERED_ALL": "n", "GFORTRAN_FORMATTED_BUFFER_SIZE": "1000"}, False,
             self.MIXED, buffered_writes(sizes, 1000)),
            (fort6, True, self.MIXED, buffered_writes(sizes, 8192)),
            (dict(fort6, GFORTRAN_UNBUFFERED_PRECONNECTED="y"), True, self.MIXED,
             buffered_writes(sizes, 8192)),
            (dict(fort6, GFORTRAN_UNBUFFERED_ALL="y"), True, self.MIXED, sizes),
            (dict(fort6, GFORTRAN_FORMATTED_BUFFER_SIZE="1000"), True, self.MIXED,
             buffered_writes(sizes, 1000)),
        ]
        # The cases must tell the settings apart.
        self.assertNotEqual(cases[1][3], cases[2][3])
        self.assertNotEqual(cases[1][3], sizes)
        for env, on_fort6, lengths, want in cases:
            with self.subTest(env=env):
                writes, out, fort6_bytes = run(lengths, env)
                records = b"".join(record_bytes(n) for n in lengths)
                if on_fort6:
                    self.assertEqual(out, b"")
                    self.assertEqual(fort6_bytes, records)
                    self.assertEqual(list(writes.values()), [want])
                    self.assertNotIn(1, writes)
                else:
                    self.assertEqual(out, records)
                    self.assertEqual(writes, {1: want})

    def test_pipe_gets_one_write_per_record(self):
        lengths = [100] * 50 + [5000]
        for env in ({}, {"GFORTRAN_FORMATTED_BUFFER_SIZE": "1000"}):
            with self.subTest(env=env):
                self.check(env, lengths, [len(record_bytes(n)) for n in lengths],
                           to_file=False)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main()
