#!/usr/bin/env python3
"""The Windows test set: runs the cross-built programs under Wine and compares
them with the Linux build.

    run.py --windows build-win/bin --linux build/bin [--seed N] [-v]

Checks:
  - win_platform_check.exe: the platform layer's own checks, and the report
    of each fatal signal it raises (signal line, simple backtrace, status);
  - quaddemo.exe: the same bytes as the Linux build, to a pipe and to a file;
  - a table of environment settings: same records, same place (stdout,
    fort.6, stderr), same report and status as the Linux build;
  - quadfmt.exe: the same bytes as the Linux build for random bit patterns of
    every kind and for decimal boundary values, as list fields and under
    each --format conversion of cross_e2e.FORMAT_OPTIONS.
Prints one line per failure and "N passed, N failed"; exit status 1 on any
failure.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from cross_e2e import (FORMAT_OPTIONS, TIMEOUT, Runner, simple_frames_ok,  # noqa: E402
                       split_backtrace, test_demo, test_environment, test_quadfmt)


class WineRunner(Runner):
    name = "windows"
    ref_name = "Linux"

    def __init__(self, args):
        super().__init__(args.windows, args.linux, args.verbose)
        self.win = self.target
        self.wine = shutil.which("wine")
        if not self.wine:
            sys.exit("run.py: wine not found (tools/install-windows-deps.sh installs it)")
        self.addr2line = shutil.which("i686-w64-mingw32-addr2line")
        if not self.addr2line:
            sys.exit("run.py: i686-w64-mingw32-addr2line not found")
        self.prefix = os.environ.get("WINEPREFIX") or os.path.join(
            tempfile.gettempdir(), "quadlist-wine-%d" % os.getuid())
        self.base_env.update(WINEPREFIX=self.prefix, WINEDEBUG="-all",
                             # no Mono or Gecko installer when the prefix is made
                             WINEDLLOVERRIDES="mscoree,mshtml=")
        self.base_env.pop("DISPLAY", None)

    def target_command(self, program, args):
        return [self.wine, os.path.join(self.win, program + ".exe"), *args]

    def resolve(self, program, frames):
        """The function names of simple frame lines, from the program's
        debug information."""
        pcs = [line.split()[1].decode() for line in frames or []]
        if not pcs:
            return []
        p = subprocess.run([self.addr2line, "-f", "-e", os.path.join(self.win, program + ".exe"),
                            *pcs], capture_output=True, text=True, timeout=TIMEOUT)
        return p.stdout.splitlines()[0::2]

    def start_wine(self):
        # The first start creates the prefix and says so on stderr; do it
        # once here so that no test sees those lines.
        subprocess.run([self.wine, "wineboot", "--init"], env=self.base_env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=TIMEOUT)

    def stop_wine(self):
        server = shutil.which("wineserver")
        if server:
            subprocess.run([server, "-k"], env=self.base_env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


# ---------------------------------------------------------------- programs

# DLLs of the mingw tool chain that a static program must not need.
TOOLCHAIN_DLL = re.compile(r"^(libquadmath|libwinpthread|libstdc\+\+|libgcc|libssp)", re.I)


def test_executables(r):
    """Every program is a static 32-bit console executable."""
    objdump = shutil.which("i686-w64-mingw32-objdump")
    for program in ("quaddemo", "quadfmt", "win_platform_check"):
        p = subprocess.run([objdump, "-p", os.path.join(r.win, program + ".exe")],
                           capture_output=True, text=True, timeout=TIMEOUT)
        dlls = re.findall(r"DLL Name: (\S+)", p.stdout)
        r.check("file format pei-i386" in p.stdout and "(PE32)" in p.stdout,
                program + ": PE32 i386")
        r.check(re.search(r"Subsystem\s+00000003", p.stdout) is not None, program + ": console")
        r.check(dlls and not [d for d in dlls if TOOLCHAIN_DLL.match(d)],
                program + ": only system DLLs", repr(dlls))


# ---------------------------------------------------------------- platform

SIGNAL_CASES = [
    ("segv", b"SIGSEGV: Segmentation fault - invalid memory reference"),
    ("ill", b"SIGILL: Illegal instruction"),
    ("fpe", b"SIGFPE: Floating-point exception - erroneous arithmetic operation"),
    ("abort", b"SIGABRT: Process abort signal"),
]

# The C run-time ends a process with status 3 for the default action of a
# signal.
SIGNAL_STATUS = 3


def test_platform(r):
    status, out, err, _ = r.run("target", "win_platform_check")
    r.check(status == 0 and re.search(rb"^\d+ passed, 0 failed", out, re.M) is not None,
            "platform checks", (out + err).decode(errors="replace").strip())

    for how, line in SIGNAL_CASES:
        status, out, err, _ = r.run("target", "win_platform_check", [how])
        head, frames = split_backtrace(err)
        want = b"\nProgram received signal " + line + b".\n\nBacktrace for this error:\n"
        r.check(head == want, "signal %s: report" % how, repr(err[:300]))
        ok, why = simple_frames_ok(frames)
        r.check(ok, "signal %s: backtrace" % how, why)
        # From the printer down through the exception dispatch to the
        # program's start.
        names = r.resolve("win_platform_check", frames)
        r.check(names[:2] == ["quadlisti_show_backtrace", "quadlisti_backtrace_handler"]
                and "__tmainCRTStartup" in names,
                "signal %s: the frames are the handler's, down to the start" % how, repr(names))
        r.check(status == SIGNAL_STATUS and out == b"",
                "signal %s: status" % how, "status %d, stdout %r" % (status, out[:80]))


def check_report_frames(r):
    """Windows reports print addresses only: each must resolve, from the
    report's printer down to the program's start."""
    def check(name, frames, _reference_frames):
        ok, why = simple_frames_ok(frames)
        r.check(ok, name + ": backtrace lines", why)
        names = r.resolve("quaddemo", frames)
        r.check(names[:1] == ["quadlisti_show_backtrace"] and "main" in names
                and "__tmainCRTStartup" in names,
                name + ": the frames are the report's, down to the start", repr(names))
    return check


# ---------------------------------------------------------------- main

def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--windows", required=True, help="folder of the .exe files")
    ap.add_argument("--linux", required=True, help="folder of the Linux programs")
    ap.add_argument("--seed", type=int, default=20240601)
    ap.add_argument("--count", type=int, default=3000, help="random patterns per kind")
    ap.add_argument("-v", "--verbose", action="store_true")
    args = ap.parse_args()
    r = WineRunner(args)
    r.start_wine()
    try:
        test_executables(r)
        test_platform(r)
        default_out = test_demo(r)
        if default_out is not None:
            test_environment(r, default_out, check_report_frames(r))
        test_quadfmt(r, args.seed, args.count, options=FORMAT_OPTIONS)
    finally:
        r.stop_wine()
    return r.summary()


if __name__ == "__main__":
    sys.exit(main())
