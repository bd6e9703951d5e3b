"""Failing and short writes to standard output, injected below the run-time.

usage: test_faults.py FAULT_CHILD

fault_child writes one record per argument through a write seam that fails
chosen writes.  Whatever fails, the program ends with status 0 and nothing on
standard error; the bytes that arrive are the records in order, each byte at
most once; the bytes a write did not send are the first bytes of the next
write; a failure before the last statement loses nothing, a failure in the
last statement loses at most that statement's record, and a failure while
the program ends loses exactly the bytes that write left unsent.  EINTR and
short counts lose nothing at all.
"""
import errno
import os
import subprocess
import sys
import tempfile
import unittest

CHILD = sys.argv.pop(1)
ERRORS = ["EAGAIN", "EPIPE", "ENOSPC"]
QUIET = {k: v for k, v in os.environ.items() if not k.startswith("GFORTRAN_")}


def record(i, n):
    """Record i (from 1) of fault_child with an item of n bytes."""
    text = ("%d:" % i).encode()
    k = 0
    while len(text) < n:
        text += bytes([ord("a") + k % 26])
        k += 1
    return b" " + text[:n] + b"\r\n"


def records(lengths):
    return [record(i + 1, n) for i, n in enumerate(lengths)]


def run(lengths, plan="", to_file=False, env=None):
    """Runs the child; returns (process, bytes on stdout, writes).  Each write
    is (data, result, errno, stage), stage being the number of the statement
    that made it, or len(lengths) + 1 for the exit."""
    with tempfile.TemporaryDirectory() as tmp:
        log_path = os.path.join(tmp, "log")
        full_env = dict(QUIET, QL_FAULT_PLAN=plan, QL_FAULT_LOG=log_path, **(env or {}))
        args = [CHILD] + [str(n) for n in lengths]
        out_path = os.path.join(tmp, "out")
        with open(out_path, "wb") as out:
            p = subprocess.run(args, stdout=out if to_file else subprocess.PIPE,
                               stderr=subprocess.PIPE, env=full_env, timeout=20)
        with open(out_path, "rb") as f:
            data = f.read() if to_file else p.stdout
        writes, stage = [], 1
        with open(log_path) as f:
            for line in f:
                words = line.split()
                if words[0] == "mark":
                    stage += words[1] == "statement"
                    continue
                payload = bytes.fromhex(words[4]) if len(words) > 4 else b""
                assert len(payload) == int(words[1])
                writes.append((payload, int(words[2]), int(words[3]), stage))
    return p, data, writes


def difference(out, full):
    """Where the bytes that arrived leave the records, in a few words."""
    i = next((k for k, (a, b) in enumerate(zip(out, full)) if a != b), min(len(out), len(full)))
    return "%d bytes arrived of %d, first difference at byte %d: %r instead of %r" % (
        len(out), len(full), i, out[i:i + 16], full[i:i + 16])


def fault_plans(call, size, at):
    """Plans that disturb write number `call` (of `size` bytes) at each byte
    position p of `at`: p bytes go out, then the write fails (with nothing
    sent when p is 0); or p bytes go out and the rest in the next write."""
    plans = []
    for p in at:
        for action in ["EINTR"] + ERRORS:
            plans.append("%d:%s" % (call, action) if p == 0 else
                         "%d:short=%d,%d:%s" % (call, p, call + 1, action))
        if 0 < p < size:
            plans.append("%d:short=%d" % (call, p))
    return plans


class Delivery(unittest.TestCase):
    def check(self, lengths, plan, to_file=False, env=None):
        """Runs one plan and checks the rules of the module docstring."""
        recs = records(lengths)
        full = b"".join(recs)
        p, out, writes = run(lengths, plan, to_file, env)
        what = "plan %r on a %s" % (plan, "file" if to_file else "pipe")
        self.assertEqual((p.returncode, p.stderr), (0, b""), what)
        # What arrived is what the successful writes sent, and it is the
        # records in order, nothing twice.
        self.assertEqual(out, b"".join(d[:r] for d, r, _, _ in writes if r > 0), what)
        self.assertTrue(full.startswith(out), "%s: %s" % (what, difference(out, full)))
        # The bytes a write left unsent lead the next write; an interrupted
        # write is repeated as it was.
        for (data, result, _, _), (following, _, _, _) in zip(writes, writes[1:]):
            if result < len(data):
                self.assertTrue(following.startswith(data[max(result, 0):]), what)
        failed = [(d, s) for d, r, e, s in writes if r < 0 and e != errno.EINTR]
        last = len(lengths)
        if not failed or failed[0][1] < last:
            self.assertTrue(out == full, "%s: %s" % (what, difference(out, full)))
        elif failed[0][1] == last:
            # the last record may be lost, nothing before it
            self.assertGreaterEqual(len(out), len(full) - len(recs[-1]), what)
        else:
            # at exit, exactly what the failed write did not send is lost
            self.assertEqual(out, full[:len(full) - len(failed[0][0])], what)
        self.assertLessEqual(len(failed), plan.count(":E") - plan.count("EINTR"), what)
        return writes

    def test_pipe_every_position_of_every_record(self):
        lengths = [6, 11, 3, 20]
        recs = records(lengths)
        # Undisturbed, each record is one write when its statement ends.
        _, out, writes = run(lengths)
        self.assertEqual(writes, [(r, len(r), 0, i + 1) for i, r in enumerate(recs)])
        for i, rec in enumerate(recs):
            for plan in fault_plans(i + 1, len(rec), range(len(rec))):
                with self.subTest(plan=plan):
                    self.check(lengths, plan)

    def test_pipe_failures_in_a_row(self):
        lengths = [6, 11, 3, 20]
        recs = records(lengths)
        cases = [
            # plan, the write that finally carries what was left unsent
            ("2:EPIPE,3:ENOSPC", recs[1] + recs[2] + recs[3]),
            ("2:short=4,3:EAGAIN,4:short=2,5:EPIPE", recs[1][6:] + recs[2] + recs[3]),
        ]
        for plan, carrier in cases:
            with self.subTest(plan=plan):
                writes = self.check(lengths, plan)
                self.assertEqual(writes[-1], (carrier, len(carrier), 0, 4))

    def test_descriptor_that_always_fails(self):
        for action in ERRORS:
            for to_file in (False, True):
                with self.subTest(action=action, to_file=to_file):
                    p, out, writes = run([6, 11, 3], "*:" + action, to_file)
                    self.assertEqual((p.returncode, p.stderr, out), (0, b"", b""))
                    self.assertTrue(writes)
                    self.assertTrue(all(r == -1 for _, r, _, _ in writes))

    def test_regular_file_every_write_out(self):
        # A small write-behind buffer, so that write-outs of several records,
        # direct writes of long records and the final write-out all occur;
        # then the default buffer with records of some thousand bytes, which
        # also makes a record that does not fit behind the pending ones.
        cases = [
            ([10, 25, 5, 40, 12, 8, 30, 3], {"GFORTRAN_FORMATTED_BUFFER_SIZE": "64"}),
            ([3000, 3000, 5000, 3000, 6000, 10], {}),
        ]
        for lengths, env in cases:
            _, out, writes = run(lengths, to_file=True, env=env)
            self.assertEqual(out, b"".join(records(lengths)))
            stages = {s for _, _, _, s in writes}
            self.assertIn(len(lengths) + 1, stages)  # a write-out at exit
            self.assertGreater(len(stages), 2)
            for call, (data, _, _, _) in enumerate(writes, 1):
                n = len(data)
                for plan in fault_plans(call, n, sorted({0, 1, n // 2, n - 1})):
                    with self.subTest(lengths=lengths, plan=plan):
                        self.check(lengths, plan, to_file=True, env=env)


if __name__ == "__main__":
    unittest.main(verbosity=1)
