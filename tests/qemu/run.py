#!/usr/bin/env python3
"""The test set of the Linux cross builds: runs the programs cross-built for
aarch64 or s390x under qemu-user and compares them with the build of this
machine (x86-64).

    run.py --arch aarch64|s390x --target build-ARCH/bin --reference build/bin
           [--seed N] [-v]

Checks:
  - every program is a static executable of the target without libquadmath;
  - bt_child: the fatal-signal reports (signal line, address backtrace from
    the printer down to the start, status: ended by the signal) and the full
    backtrace (function names and source lines) as on x86-64;
  - quaddemo: the same bytes as on x86-64, to a pipe and to a file;
  - a table of environment settings: same records, same place (stdout,
    fort.6, stderr), same report, named frames and status as on x86-64;
  - quadfmt: the same bytes as on x86-64 for bit patterns and decimal
    numbers of every kind, real and complex, also with the plus and separator
    settings.
Prints one line per failure and "N passed, N failed"; exit status 1 on any
failure.
"""

import argparse
import os
import random
import re
import shutil
import signal
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from cross_e2e import (TIMEOUT, Runner, quadfmt_lines, simple_frames_ok,  # noqa: E402
                       split_backtrace, test_demo, test_environment, test_quadfmt,
                       FORMAT_OPTIONS)

PROGRAMS = ("quaddemo", "quadfmt", "bt_child", "value_child")

# Per target: the machine readelf names in the ELF header.
MACHINES = {"aarch64": r"AArch64", "s390x": r"IBM S/390"}

# What qemu-user itself says when the program it runs is ended by a signal
# whose default action dumps core; the program wrote none of it.
QEMU_SIGNAL_LINE = re.compile(rb"qemu: uncaught target signal \d+ \([^)\n]*\) - [a-z ]+\n\Z")

# The address of a frame line: a full one ("#0  0x4021c4 in main") or a
# simple one ("#0  0x4021c4").
FRAME_ADDRESS = re.compile(rb"^(#\d+  )0x[0-9a-f]+", re.M)


class QemuRunner(Runner):
    ref_name = "x86-64"

    def __init__(self, args):
        super().__init__(args.target, args.reference, args.verbose)
        self.name = args.arch
        qemu = "qemu-" + args.arch
        self.qemu = shutil.which(qemu)
        if not self.qemu:
            sys.exit("run.py: %s not found (tools/install-qemu-deps.sh installs it)" % qemu)
        self.tools = {}
        for tool in ("readelf", "nm", "addr2line"):
            self.tools[tool] = shutil.which(args.arch + "-linux-gnu-" + tool)
            if not self.tools[tool]:
                sys.exit("run.py: %s-linux-gnu-%s not found" % (args.arch, tool))

    def target_command(self, program, args):
        return [self.qemu, os.path.join(self.target, program), *args]

    def clean_stderr(self, err):
        return QEMU_SIGNAL_LINE.sub(b"", err)

    def tool(self, name, *args):
        return subprocess.run([self.tools[name], *args], capture_output=True, text=True,
                              timeout=TIMEOUT).stdout

    def resolve(self, side, program, frames):
        """The function names of simple frame lines of a program of one
        build, from its debug information ("??" where none covers the
        address)."""
        pcs = [line.split()[1].decode() for line in frames or []]
        if not pcs:
            return []
        if side == "target":
            cmd = [self.tools["addr2line"], "-e", os.path.join(self.target, program)]
        else:
            cmd = ["addr2line", "-e", os.path.join(self.reference, program)]
        out = subprocess.run([*cmd, "-f", "-C", *pcs], capture_output=True, text=True,
                             timeout=TIMEOUT).stdout
        return out.splitlines()[0::2]


def without_addresses(frames):
    """Frame lines with the addresses taken out: what must be the same on
    every build of the same sources."""
    return [FRAME_ADDRESS.sub(rb"\1", line) for line in frames or []]


# ---------------------------------------------------------------- programs

def test_executables(r):
    """Every program is a static executable of the target, and nothing of
    libquadmath is in it (the platform has none)."""
    for program in PROGRAMS:
        path = os.path.join(r.target, program)
        header = r.tool("readelf", "-h", "-l", path)
        r.check(re.search(r"Machine:\s+" + MACHINES[r.name], header) is not None,
                program + ": " + r.name)
        r.check("INTERP" not in header and "DYNAMIC" not in header, program + ": static")
        symbols = r.tool("nm", path)
        r.check(re.search(r" [TtWw] main$", symbols, re.M) is not None
                and "quadmath" not in symbols and "flt128" not in symbols,
                program + ": no libquadmath in it")


# ---------------------------------------------------------------- signals

# bt_child's way of ending (see tests/backtrace/bt_child.cpp), the report's
# signal line (None: no report), the signal that must end the process, and
# whether the frames below the handler must name the same functions as on
# the reference (not for a stack overflow, whose depth is the stack's size).
SIGNAL_CASES = [
    (["fault", "segv"], b"SIGSEGV: Segmentation fault - invalid memory reference", signal.SIGSEGV,
     True),
    (["fault", "ill"], b"SIGILL: Illegal instruction", signal.SIGILL, True),
    (["fault", "trap"], b"SIGTRAP: Trace/breakpoint trap", signal.SIGTRAP, True),
    (["fault", "fpe"], b"SIGFPE: Floating-point exception - erroneous arithmetic operation",
     signal.SIGFPE, True),
    (["fault", "bus"], b"SIGBUS: Access to an undefined portion of a memory object", signal.SIGBUS,
     True),
    (["fault", "abrt"], b"SIGABRT: Process abort signal", signal.SIGABRT, True),
    (["fault", "sys"], b"SIGSYS: Bad system call", signal.SIGSYS, True),
    (["record"], b"SIGSEGV: Segmentation fault - invalid memory reference", signal.SIGSEGV, True),
    # abort from inside free while another thread allocates: no heap call
    # in the report (heap_watch.cpp would break the frame lines)
    (["doublefree"], b"SIGABRT: Process abort signal", signal.SIGABRT, True),
    # the report runs on the alternate signal stack
    (["overflow"], b"SIGSEGV: Segmentation fault - invalid memory reference", signal.SIGSEGV,
     False),
    # not registered: the default action, no report
    (["fault", "int"], None, signal.SIGINT, False),
    # a signal while a report is in progress is raised again at once
    (["reentry"], None, signal.SIGQUIT, False),
]


def after_addresses(out):
    """bt_child's standard output without the two address lines it starts
    with (the addresses differ between builds)."""
    return b"".join(out.splitlines(keepends=True)[2:])


def test_signals(r):
    for args, line, signum, same_frames in SIGNAL_CASES:
        what = "signal, bt_child " + " ".join(args)
        rs, rout, rerr, _ = r.run("reference", "bt_child", args)
        ts, tout, terr, tfiles = r.run("target", "bt_child", args)
        r.check(ts == rs == -signum, what + ": ended by the signal as on " + r.ref_name,
                "%s %d, %s %d" % (r.name, ts, r.ref_name, rs))
        r.check(after_addresses(tout) == after_addresses(rout) and not tfiles,
                what + ": stdout as on " + r.ref_name, repr(tout[:200]))
        head, frames = split_backtrace(terr)
        rhead, _ = split_backtrace(rerr)
        r.check(head == rhead, what + ": report as on " + r.ref_name,
                "%s %r\n%s %r" % (r.name, terr[:300], r.ref_name, rerr[:300]))
        if line is None:
            r.check(terr == b"", what + ": no report", repr(terr[:200]))
            continue
        want = b"\nProgram received signal " + line + b".\n\nBacktrace for this error:\n"
        # (after whatever the C library said before it aborted)
        r.check(head.endswith(want), what + ": report", repr(terr[:300]))
        ok, why = simple_frames_ok(frames)
        r.check(ok, what + ": address backtrace", why)
        # The printer and the handler, then (past the signal's return
        # trampoline, and the C library's raise where only this build raises
        # the signal) the interrupted program down to its start, as on the
        # reference.
        names = r.resolve("target", "bt_child", frames)
        r.check(names[:2] == ["quadlisti_show_backtrace", "quadlisti_backtrace_handler"],
                what + ": the first frames are the printer's and the handler's", repr(names[:4]))
        if same_frames:
            ref_names = r.resolve("reference", "bt_child", split_backtrace(rerr)[1])
            own = [i for i, n in enumerate(ref_names)
                   if n == "main" or n.startswith("(anonymous namespace)::")]
            tail = ref_names[own[0]:] if own else []
            r.check("_start" in tail and names[-len(tail):] == tail,
                    what + ": then the program's frames down to the start, as on " + r.ref_name,
                    "%s %r\n%s %r" % (r.name, names, r.ref_name, ref_names))


def test_full_backtrace(r):
    """A backtrace on request: the same named frames and source lines."""
    rs, rout, rerr, _ = r.run("reference", "bt_child", ["full"])
    ts, tout, terr, _ = r.run("target", "bt_child", ["full"])
    r.check(ts == rs == 0, "full backtrace: status", "%d %d" % (ts, rs))
    r.check(after_addresses(tout) == after_addresses(rout), "full backtrace: stdout")
    want = without_addresses(rerr.split(b"\n"))
    got = without_addresses(terr.split(b"\n"))
    r.check(got == want and b" in bt_child::helper(int)" in terr,
            "full backtrace: frames as on " + r.ref_name,
            "%s %r\n%s %r" % (r.name, terr[:400], r.ref_name, rerr[:400]))


def check_report_frames(r):
    """Error reports print full backtraces: the same functions and source
    lines as on the reference, at the target's own addresses."""
    def check(name, frames, reference_frames):
        got, want = without_addresses(frames), without_addresses(reference_frames)
        r.check(got == want and any(b" in main" in f for f in frames),
                name + ": named frames as on " + r.ref_name,
                "%s %r\n%s %r" % (r.name, frames, r.ref_name, reference_frames))
    return check


# ---------------------------------------------------------------- value API

def test_value_api(r, seed, per_kind):
    """The fields of quadlist_format_real and quadlist_format_complex, with
    each flag, and the text of quadlist_to_chars in each format (shortest and
    at chosen precisions), of bit patterns of every kind laid out in the
    target's memory: the same text as on the reference."""
    tokens = " ".join(quadfmt_lines(random.Random(seed + 1), per_kind)).split()
    data = ("\n".join(tokens) + "\n").encode()
    rs, rout, rerr, _ = r.run("reference", "value_child", stdin=data)
    ts, tout, terr, _ = r.run("target", "value_child", stdin=data)
    r.check(rs == 0 and rout.count(b"\n") == len(tokens), "value API: reference",
            "status %d %r" % (rs, rerr[:200]))
    diffs = [(tokens[i], a, b) for i, (a, b) in
             enumerate(zip(rout.split(b"\n"), tout.split(b"\n"))) if a != b]
    r.check(ts == 0 and tout == rout,
            "value API: %d values, every flag, as on %s" % (len(tokens), r.ref_name),
            "status %d %r; %d differ, first %r" % (ts, terr[:200], len(diffs), diffs[:2]))


# ---------------------------------------------------------------- main

def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--arch", required=True, choices=sorted(MACHINES))
    ap.add_argument("--target", required=True, help="folder of the target's programs")
    ap.add_argument("--reference", required=True, help="folder of this machine's programs")
    ap.add_argument("--seed", type=int, default=20240601)
    ap.add_argument("--count", type=int, default=20000, help="random patterns per kind")
    ap.add_argument("--decimals", type=int, default=8000,
                    help="random decimal numbers per kind")
    ap.add_argument("-v", "--verbose", action="store_true")
    args = ap.parse_args()
    r = QemuRunner(args)
    test_executables(r)
    test_signals(r)
    test_full_backtrace(r)
    default_out = test_demo(r)
    if default_out is not None:
        test_environment(r, default_out, check_report_frames(r))
    test_value_api(r, args.seed, args.count // 4)
    test_quadfmt(r, args.seed, args.count, args.decimals,
                 settings=({}, {"GFORTRAN_OPTIONAL_PLUS": "y"},
                           {"GFORTRAN_LIST_SEPARATOR": " , "}),
                 options=(["--plus"], ["--decimal-comma"], ["--separator=;"], ["--lf"])
                 + FORMAT_OPTIONS)
    return r.summary()


if __name__ == "__main__":
    sys.exit(main())
