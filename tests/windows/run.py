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
    every kind and for decimal boundary values.
Prints one line per failure and "N passed, N failed"; exit status 1 on any
failure.
"""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
from fractions import Fraction

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import qltest  # noqa: E402

TIMEOUT = 120
DEMO_BYTES = 704
DEMO_RECORDS = 13

BACKTRACE_HEADERS = (b"\nError termination. Backtrace:\n",
                     b"\nBacktrace for this error:\n",
                     b"\nProgram aborted. Backtrace:\n")
SIMPLE_FRAME = re.compile(rb"#(\d+)  0x[0-9a-f]+\Z")


class Runner:
    def __init__(self, args):
        self.win = os.path.abspath(args.windows)
        self.linux = os.path.abspath(args.linux)
        self.verbose = args.verbose
        self.passed = 0
        self.failed = 0
        self.wine = shutil.which("wine")
        if not self.wine:
            sys.exit("run.py: wine not found (tools/install-windows-deps.sh installs it)")
        self.addr2line = shutil.which("i686-w64-mingw32-addr2line")
        if not self.addr2line:
            sys.exit("run.py: i686-w64-mingw32-addr2line not found")
        self.prefix = os.environ.get("WINEPREFIX") or os.path.join(
            tempfile.gettempdir(), "quadlist-wine-%d" % os.getuid())
        self.base_env = {k: v for k, v in os.environ.items()
                         if not k.startswith("GFORTRAN_")}
        self.base_env.update(WINEPREFIX=self.prefix, WINEDEBUG="-all",
                             # no Mono or Gecko installer when the prefix is made
                             WINEDLLOVERRIDES="mscoree,mshtml=")
        self.base_env.pop("DISPLAY", None)

    def check(self, ok, name, detail=""):
        if ok:
            self.passed += 1
            if self.verbose:
                print("ok    " + name)
        else:
            self.failed += 1
            print("FAIL  " + name + (": " + detail if detail else ""))
        return ok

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

    def run(self, side, program, args=(), env=None, stdin=b"", stdout_file=False):
        """Runs one program of one build in a fresh working directory.
        Returns (status, stdout bytes, stderr bytes, {file name: bytes})."""
        full_env = dict(self.base_env)
        full_env.update(env or {})
        if side == "windows":
            cmd = [self.wine, os.path.join(self.win, program + ".exe"), *args]
        else:
            cmd = [os.path.join(self.linux, program), *args]
        with tempfile.TemporaryDirectory(prefix="quadlist-win-") as cwd:
            out_path = os.path.join(cwd, ".stdout")
            with open(out_path, "wb") as out_file:
                p = subprocess.run(cmd, input=stdin, cwd=cwd, env=full_env,
                                   stdout=out_file if stdout_file else subprocess.PIPE,
                                   stderr=subprocess.PIPE, timeout=TIMEOUT)
            out = open(out_path, "rb").read() if stdout_file else p.stdout
            files = {}
            for name in os.listdir(cwd):
                if name != ".stdout":
                    with open(os.path.join(cwd, name), "rb") as f:
                        files[name] = f.read()
        return p.returncode, out, p.stderr, files


def split_backtrace(stderr):
    """(text before the frames, frame lines) of a report."""
    for header in BACKTRACE_HEADERS:
        at = stderr.find(header)
        if at >= 0:
            end = at + len(header)
            # split at LF only, so that a stray CR stays visible in a line
            frames = stderr[end:].split(b"\n")
            return stderr[:end], frames[:-1] if frames[-1] == b"" else frames
    return stderr, None


def simple_frames_ok(lines):
    """A Windows backtrace: numbered addresses from 0 without gaps."""
    if not lines:
        return False, "no frame lines"
    for i, line in enumerate(lines):
        m = SIMPLE_FRAME.match(line)
        if not m or int(m.group(1)) != i:
            return False, "line %d: %r" % (i, line)
    return True, ""


def records(data):
    return data.split(b"\r\n")[:-1] if data.endswith(b"\r\n") else None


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
    status, out, err, _ = r.run("windows", "win_platform_check")
    r.check(status == 0 and re.search(rb"^\d+ passed, 0 failed", out, re.M) is not None,
            "platform checks", (out + err).decode(errors="replace").strip())

    for how, line in SIGNAL_CASES:
        status, out, err, _ = r.run("windows", "win_platform_check", [how])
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


# ---------------------------------------------------------------- quaddemo

def test_demo(r):
    status, linux_out, _, _ = r.run("linux", "quaddemo")
    if not r.check(status == 0 and len(linux_out) == DEMO_BYTES, "linux quaddemo reference",
                   "status %d, %d bytes" % (status, len(linux_out))):
        return None
    recs = records(linux_out)
    r.check(recs is not None and len(recs) == DEMO_RECORDS
            and all(b"\r" not in x and b"\n" not in x for x in recs),
            "reference: 13 records, each ending in one CR LF")
    for to_file in (False, True):
        where = "file" if to_file else "pipe"
        status, out, err, files = r.run("windows", "quaddemo", stdout_file=to_file)
        r.check(status == 0, "quaddemo to a %s: status" % where, "status %d" % status)
        r.check(out == linux_out, "quaddemo to a %s: the 704 bytes" % where,
                "%d bytes, %d CR, %d LF" % (len(out), out.count(b"\r"), out.count(b"\n")))
        r.check(err == b"" and not files, "quaddemo to a %s: nothing else" % where,
                repr(err[:200]) + " " + repr(sorted(files)))
    return linux_out


# name, environment, stdout to a file, expected status, where the records go
# (None: nowhere), whether they differ from the default records
ENV_CASES = [
    ("unit move", {"GFORTRAN_STDOUT_UNIT": "7"}, False, 0, "fort.6", False),
    ("unit move, file", {"GFORTRAN_STDOUT_UNIT": "7"}, True, 0, "fort.6", False),
    ("records on stderr", {"GFORTRAN_STDOUT_UNIT": "7", "GFORTRAN_STDERR_UNIT": "6"},
     False, 0, "stderr", False),
    ("separator", {"GFORTRAN_LIST_SEPARATOR": " , "}, False, 0, "stdout", True),
    ("separator ignored", {"GFORTRAN_LIST_SEPARATOR": ";"}, False, 0, "stdout", False),
    ("plus sign", {"GFORTRAN_OPTIONAL_PLUS": "y"}, False, 0, "stdout", True),
    ("plus sign, file", {"GFORTRAN_OPTIONAL_PLUS": "yes"}, True, 0, "stdout", True),
    ("unbuffered file", {"GFORTRAN_UNBUFFERED_ALL": "1"}, True, 0, "stdout", False),
    ("small buffer file", {"GFORTRAN_FORMATTED_BUFFER_SIZE": "100"}, True, 0, "stdout", False),
    ("read-only unit", {"GFORTRAN_STDIN_UNIT": "6", "GFORTRAN_STDOUT_UNIT": "7"},
     False, 2, None, False),
    ("read-only unit, no backtrace",
     {"GFORTRAN_STDIN_UNIT": "6", "GFORTRAN_STDOUT_UNIT": "7",
      "GFORTRAN_ERROR_BACKTRACE": "0"}, False, 2, None, False),
    ("read-only unit, no locus",
     {"GFORTRAN_STDIN_UNIT": "6", "GFORTRAN_STDOUT_UNIT": "7", "GFORTRAN_SHOW_LOCUS": "n"},
     False, 2, None, False),
    # a report before any unit sits on standard error
    ("read-only unit, no error unit",
     {"GFORTRAN_STDIN_UNIT": "6", "GFORTRAN_STDOUT_UNIT": "7", "GFORTRAN_STDERR_UNIT": "-1"},
     False, 2, None, False),
    # reports while the units are being created
    ("duplicate unit", {"GFORTRAN_STDIN_UNIT": "6"}, False, 3, None, False),
    ("duplicate unit, no backtrace",
     {"GFORTRAN_STDERR_UNIT": "6", "GFORTRAN_ERROR_BACKTRACE": "n"}, False, 3, None, False),
]


def test_environment(r, default_out):
    for name, env, to_file, want_status, records_to, changed in ENV_CASES:
        ls, lout, lerr, lfiles = r.run("linux", "quaddemo", env=env, stdout_file=to_file)
        ws, wout, werr, wfiles = r.run("windows", "quaddemo", env=env, stdout_file=to_file)
        r.check(ls == want_status and ws == want_status, name + ": status",
                "linux %d, windows %d, want %d" % (ls, ws, want_status))
        r.check(wout == lout, name + ": stdout as on Linux", repr(wout[:200]))
        r.check(wfiles == lfiles, name + ": files as on Linux",
                repr(sorted(wfiles)) + " vs " + repr(sorted(lfiles)))
        lhead, lframes = split_backtrace(lerr)
        whead, wframes = split_backtrace(werr)
        r.check(whead == lhead, name + ": report as on Linux",
                "windows %r\nlinux   %r" % (whead[:300], lhead[:300]))
        r.check((wframes is None) == (lframes is None), name + ": backtrace as on Linux")
        if wframes is not None:
            ok, why = simple_frames_ok(wframes)
            r.check(ok, name + ": backtrace lines", why)
            names = r.resolve("quaddemo", wframes)
            r.check(names[:1] == ["quadlisti_show_backtrace"] and "main" in names
                    and "__tmainCRTStartup" in names,
                    name + ": the frames are the report's, down to the start", repr(names))
        if want_status != 0:
            r.check(b"Fortran runtime error: " in werr or b"Internal Error: " in werr,
                    name + ": an error report")
        # The setting took effect: the records are where they belong.
        got = {"stdout": wout, "stderr": werr, "fort.6": wfiles.get("fort.6", b"")}
        if records_to is not None:
            recs = records(got[records_to])
            r.check(recs is not None and len(recs) == DEMO_RECORDS,
                    name + ": 13 records on " + records_to,
                    "%d bytes" % len(got[records_to]))
            others = [k for k in got if k != records_to and got[k]]
            r.check(not others, name + ": records only on " + records_to, repr(others))
            if changed:
                r.check(got[records_to] != default_out, name + ": the setting changes the records")
            else:
                r.check(got[records_to] == default_out, name + ": the records as by default")


# ---------------------------------------------------------------- quadfmt

# kind: (total bits, exponent bits, stored significand bits, explicit integer bit)
KINDS = {kind: (k["bits"], k["ebits"], k["mbits"], k["explicit"])
         for kind, k in qltest.KINDS.items()}
pattern = qltest.compose  # (kind, sign, biased exponent, stored significand)
encode = qltest.encode    # the pattern of a Fraction, rounded to nearest, ties to even


def special_patterns(kind):
    total, ebits, mbits, explicit = KINDS[kind]
    top = (1 << ebits) - 1
    lead = 1 << (mbits - 1) if explicit else 0  # the integer bit, where stored
    frac_max = (1 << mbits) - 1
    quiet = 1 << (mbits - 2) if explicit else 1 << (mbits - 1)
    out = []
    for sign in (0, 1):
        out += [pattern(kind, sign, 0, 0),                     # zero
                pattern(kind, sign, 0, 1),                     # smallest subnormal
                pattern(kind, sign, 0, frac_max >> explicit),  # largest subnormal
                pattern(kind, sign, 1, lead),                  # smallest normal
                pattern(kind, sign, top - 1, frac_max),        # largest finite
                pattern(kind, sign, top, lead),                # infinity
                pattern(kind, sign, top, lead | 1),            # signalling NaN
                pattern(kind, sign, top, lead | quiet),        # quiet NaN
                pattern(kind, sign, (1 << (ebits - 1)) - 1, lead)]    # one
    if explicit:  # encodings without the integer bit, and a pseudo-denormal
        out += [pattern(kind, 0, 5, 1), pattern(kind, 0, top, 0),
                pattern(kind, 0, top, 1), pattern(kind, 0, 0, 1 << 63)]
    return out


def random_patterns(kind, rnd, count):
    total, ebits, mbits, explicit = KINDS[kind]
    bias = (1 << (ebits - 1)) - 1
    out = []
    for i in range(count):
        if i % 2:
            out.append(rnd.getrandbits(total))
        else:
            # magnitudes from 1e-12 to 1e40, where the layout changes
            e = bias + rnd.randint(-40, 133)
            m = rnd.getrandbits(mbits)
            if explicit:
                m |= 1 << (mbits - 1)
            out.append(pattern(kind, rnd.getrandbits(1), e, m))
    return out


def boundary_patterns(kind):
    """Powers of ten and their neighbours, and the halfway points of the
    rounding to the kind's digits (a value an ulp off each side)."""
    out = []
    for k in range(-12, 42):
        v = encode(kind, Fraction(10) ** k)
        out += [v - 1, v, v + 1]
    return out


def hex_token(kind, bits):
    return "0x%0*x" % (KINDS[kind][0] // 4, bits)


def quadfmt_lines(rnd, per_kind):
    lines = []
    for kind in (4, 8, 10, 16):
        pats = special_patterns(kind) + boundary_patterns(kind) + random_patterns(kind, rnd, per_kind)
        reals = ["r%d:%s" % (kind, hex_token(kind, p)) for p in pats]
        # four reals to a record, then complex values from pairs
        lines += [" ".join(reals[i:i + 4]) for i in range(0, len(reals), 4)]
        rnd.shuffle(pats)
        cplx = ["c%d:%s,%s" % (kind, hex_token(kind, a), hex_token(kind, b))
                for a, b in zip(pats[0::2], pats[1::2])]
        lines += [" ".join(cplx[i:i + 2]) for i in range(0, len(cplx), 2)]
    return lines


DECIMAL_TOKENS = ["0.1", "1e-1", "9.5", "99999999.5", "1e16", "9.999999999999999e15",
                  "0.3333333333333333333333333333333333333", "1e36", "1e-36", "-0",
                  "inf", "-inf", "nan", "1e-4940", "1.18973149535723176502e4932",
                  "3.4028235e38", "1.401298464324817e-45", "123456789012345678901234567890"]


def test_quadfmt(r, seed, per_kind):
    rnd = random.Random(seed)
    lines = quadfmt_lines(rnd, per_kind)
    lines += [" ".join("r%d:%s" % (k, t) for t in DECIMAL_TOKENS) for k in (4, 8, 10, 16)]
    lines += ["a:label r16:0x3ffd5555555555555555555555555555 a:x a:y", ""]
    data = ("\n".join(lines) + "\n").encode()
    ls, lout, lerr, _ = r.run("linux", "quadfmt", stdin=data)
    ws, wout, werr, _ = r.run("windows", "quadfmt", stdin=data)
    r.check(ls == 0 and lerr == b"", "quadfmt reference (linux)", repr(lerr[:300]))
    r.check(ws == 0 and werr == b"", "quadfmt status and stderr", repr(werr[:300]))
    lrec, wrec = records(lout) or [], records(wout) or []
    r.check(len(lrec) == len(lines), "quadfmt: one record per line",
            "%d records for %d lines" % (len(lrec), len(lines)))
    diffs = [i for i in range(max(len(lrec), len(wrec)))
             if i >= len(lrec) or i >= len(wrec) or lrec[i] != wrec[i]]
    detail = ""
    for i in diffs[:5]:
        detail += "\n  line %d: %s\n    linux   %r\n    windows %r" % (
            i + 1, lines[i] if i < len(lines) else "?",
            lrec[i] if i < len(lrec) else None, wrec[i] if i < len(wrec) else None)
    r.check(wout == lout, "quadfmt: %d records (seed %d) as on Linux" % (len(lines), seed),
            "%d differing records%s" % (len(diffs), detail))

    # Items from the command line take the same path.
    args = ["a:x", "r16:0x3ffd5555555555555555555555555555", "c10:0x3fffc000000000000000,-1.5",
            "r4:0x7f800001", "r8:0.1"]
    ls, lout, _, _ = r.run("linux", "quadfmt", args)
    ws, wout, _, _ = r.run("windows", "quadfmt", args)
    r.check(ls == ws == 0 and wout == lout and len(wout) > 0, "quadfmt arguments as on Linux",
            repr(wout) + " vs " + repr(lout))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--windows", required=True, help="folder of the .exe files")
    ap.add_argument("--linux", required=True, help="folder of the Linux programs")
    ap.add_argument("--seed", type=int, default=20240601)
    ap.add_argument("--count", type=int, default=3000, help="random patterns per kind")
    ap.add_argument("-v", "--verbose", action="store_true")
    args = ap.parse_args()
    r = Runner(args)
    r.start_wine()
    try:
        test_executables(r)
        test_platform(r)
        default_out = test_demo(r)
        if default_out is not None:
            test_environment(r, default_out)
        test_quadfmt(r, args.seed, args.count)
    finally:
        r.stop_wine()
    print("%d passed, %d failed" % (r.passed, r.failed))
    return 1 if r.failed else 0


if __name__ == "__main__":
    sys.exit(main())
