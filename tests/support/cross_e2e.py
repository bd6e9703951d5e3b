"""End-to-end checks shared by the cross builds (Windows under Wine, Linux
aarch64 and s390x under qemu): each runs the cross-built programs and compares them with
the build of this machine, the reference.

A driver subclasses Runner (how to start a program of the cross build) and
calls the test_* functions below with it.
"""

import os
import random
import re
import resource
import signal
import subprocess
import tempfile
from fractions import Fraction

import qltest

TIMEOUT = 120
DEMO_BYTES = 704
DEMO_RECORDS = 13

BACKTRACE_HEADERS = (b"\nError termination. Backtrace:\n",
                     b"\nBacktrace for this error:\n",
                     b"\nProgram aborted. Backtrace:\n")
SIMPLE_FRAME = re.compile(rb"#(\d+)  0x[0-9a-f]+\Z")


class Runner:
    """Runs the programs of both builds and counts the checks.

    A subclass sets `name` (the cross build's, for messages) and defines
    target_command(program, args)."""

    name = "target"
    ref_name = "x86-64"

    def __init__(self, target_dir, reference_dir, verbose=False):
        self.target = os.path.abspath(target_dir)
        self.reference = os.path.abspath(reference_dir)
        self.verbose = verbose
        self.passed = 0
        self.failed = 0
        # No setting of the caller's may leak into a run.
        self.base_env = qltest.clean_env()

    def target_command(self, program, args):
        raise NotImplementedError

    def check(self, ok, name, detail=""):
        if ok:
            self.passed += 1
            if self.verbose:
                print("ok    " + name)
        else:
            self.failed += 1
            print("FAIL  " + name + (": " + detail if detail else ""))
        return ok

    def summary(self):
        print("%d passed, %d failed" % (self.passed, self.failed))
        return 1 if self.failed else 0

    def run(self, side, program, args=(), env=None, stdin=b"", stdout_file=False):
        """Runs one program of one build ("target" or "reference") in a fresh
        working directory.  Returns (status, stdout bytes, stderr bytes,
        {file name: bytes}); a status below 0 is the signal that ended it."""
        full_env = dict(self.base_env)
        full_env.update(env or {})
        if side == "target":
            cmd = self.target_command(program, list(args))
        else:
            cmd = [os.path.join(self.reference, program), *args]
        with tempfile.TemporaryDirectory(prefix="quadlist-cross-") as cwd:
            out_path = os.path.join(cwd, ".stdout")
            with open(out_path, "wb") as out_file:
                p = subprocess.run(cmd, input=stdin, cwd=cwd, env=full_env,
                                   stdout=out_file if stdout_file else subprocess.PIPE,
                                   stderr=subprocess.PIPE, timeout=TIMEOUT,
                                   preexec_fn=no_core_files)
            out = open(out_path, "rb").read() if stdout_file else p.stdout
            files = {}
            for name in os.listdir(cwd):
                if name != ".stdout":
                    with open(os.path.join(cwd, name), "rb") as f:
                        files[name] = f.read()
        return p.returncode, out, self.clean_stderr(p.stderr), files

    def clean_stderr(self, err):
        """What the program itself wrote on standard error (a subclass drops
        lines of its emulator here)."""
        return err


def no_core_files():
    """A program ended by a signal leaves no core file in its working
    directory (an emulator would write one of its own there).  It also
    starts with the default actions for SIGINT and SIGQUIT: a runner started
    in the background by a non-interactive shell inherits them ignored, and
    an ignored signal stays ignored across exec, which would change what the
    signal cases see."""
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    for s in (signal.SIGINT, signal.SIGQUIT):
        signal.signal(s, signal.SIG_DFL)


def split_backtrace(stderr):
    """(text up to the frames, frame lines) of a report; frame lines None
    when it has no backtrace."""
    for header in BACKTRACE_HEADERS:
        at = stderr.find(header)
        if at >= 0:
            end = at + len(header)
            # split at LF only, so that a stray CR stays visible in a line
            frames = stderr[end:].split(b"\n")
            return stderr[:end], frames[:-1] if frames[-1] == b"" else frames
    return stderr, None


def simple_frames_ok(lines):
    """An address backtrace: numbered addresses from 0 without gaps."""
    if not lines:
        return False, "no frame lines"
    for i, line in enumerate(lines):
        m = SIMPLE_FRAME.match(line)
        if not m or int(m.group(1)) != i:
            return False, "line %d: %r" % (i, line)
    return True, ""


def records(data):
    return data.split(b"\r\n")[:-1] if data.endswith(b"\r\n") else None


# ---------------------------------------------------------------- quaddemo

def test_demo(r):
    """The 704 bytes to a pipe and to a file; returns the reference's
    output (None if the reference itself is wrong)."""
    status, ref_out, _, _ = r.run("reference", "quaddemo")
    if not r.check(status == 0 and len(ref_out) == DEMO_BYTES, "%s quaddemo reference" % r.ref_name,
                   "status %d, %d bytes" % (status, len(ref_out))):
        return None
    recs = records(ref_out)
    r.check(recs is not None and len(recs) == DEMO_RECORDS
            and all(b"\r" not in x and b"\n" not in x for x in recs),
            "reference: 13 records, each ending in one CR LF")
    for to_file in (False, True):
        where = "file" if to_file else "pipe"
        status, out, err, files = r.run("target", "quaddemo", stdout_file=to_file)
        r.check(status == 0, "quaddemo to a %s: status" % where, "status %d" % status)
        r.check(out == ref_out, "quaddemo to a %s: the 704 bytes" % where,
                "%d bytes, %d CR, %d LF" % (len(out), out.count(b"\r"), out.count(b"\n")))
        r.check(err == b"" and not files, "quaddemo to a %s: nothing else" % where,
                repr(err[:200]) + " " + repr(sorted(files)))
    return ref_out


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


def test_environment(r, default_out, check_frames):
    """Each setting of ENV_CASES on both builds: same status, records, files
    and report text.  check_frames(name, target frame lines, reference frame
    lines) judges the backtrace of a report, which holds addresses of the
    build."""
    for name, env, to_file, want_status, records_to, changed in ENV_CASES:
        rs, rout, rerr, rfiles = r.run("reference", "quaddemo", env=env, stdout_file=to_file)
        ts, tout, terr, tfiles = r.run("target", "quaddemo", env=env, stdout_file=to_file)
        r.check(rs == want_status and ts == want_status, name + ": status",
                "%s %d, %s %d, want %d" % (r.ref_name, rs, r.name, ts, want_status))
        r.check(tout == rout, name + ": stdout as on " + r.ref_name, repr(tout[:200]))
        r.check(tfiles == rfiles, name + ": files as on " + r.ref_name,
                repr(sorted(tfiles)) + " vs " + repr(sorted(rfiles)))
        rhead, rframes = split_backtrace(rerr)
        thead, tframes = split_backtrace(terr)
        r.check(thead == rhead, name + ": report as on " + r.ref_name,
                "%s %r\n%s %r" % (r.name, thead[:300], r.ref_name, rhead[:300]))
        r.check((tframes is None) == (rframes is None), name + ": backtrace as on " + r.ref_name)
        if tframes is not None and rframes is not None:
            check_frames(name, tframes, rframes)
        if want_status != 0:
            r.check(b"Fortran runtime error: " in terr or b"Internal Error: " in terr,
                    name + ": an error report")
        # The setting took effect: the records are where they belong.
        got = {"stdout": tout, "stderr": terr, "fort.6": tfiles.get("fort.6", b"")}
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


def decimal_token(rnd):
    """A random decimal number: up to 40 significant digits, an exponent
    across the ranges of every kind, sometimes a sign, sometimes no point,
    sometimes the form binary128 values are written in (D.DDD...e+-X)."""
    digits = "".join(rnd.choice("0123456789") for _ in range(rnd.randint(1, 40)))
    sign = rnd.choice(("", "", "-", "+"))
    if rnd.random() < 0.2:
        # scientific notation of 33 to 38 digits, as binary128 values are written
        lead = rnd.choice("123456789") + "." + "".join(
            rnd.choice("0123456789") for _ in range(rnd.randint(32, 37)))
        return "%s%se%d" % (sign, lead, rnd.randint(-40, 40) if rnd.random() < 0.7
                            else rnd.randint(-4940, 4940))
    if rnd.random() < 0.3:
        return sign + digits
    point = rnd.randint(0, len(digits))
    mantissa = (digits[:point] or "0") + "." + digits[point:]
    # mostly where the layout changes, else out to binary128's extremes
    exponent = rnd.randint(-45, 45) if rnd.random() < 0.7 else rnd.randint(-5000, 5000)
    return "%s%se%d" % (sign, mantissa, exponent)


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


def decimal_lines(rnd, per_kind):
    """Random decimal input of every kind, real and complex."""
    lines = []
    for kind in (4, 8, 10, 16):
        for i in range(0, per_kind, 4):
            lines.append(" ".join("r%d:%s" % (kind, decimal_token(rnd)) for _ in range(4)))
            lines.append("c%d:%s,%s" % (kind, decimal_token(rnd), decimal_token(rnd)))
    return lines


DECIMAL_TOKENS = ["0.1", "1e-1", "9.5", "99999999.5", "1e16", "9.999999999999999e15",
                  "0.3333333333333333333333333333333333333", "1e36", "1e-36", "-0",
                  "inf", "-inf", "nan", "1e-4940", "1.18973149535723176502e4932",
                  "3.4028235e38", "1.401298464324817e-45", "123456789012345678901234567890"]


# quadfmt --format runs: real items in printf conversions and in shortest
# digits through the value API's layouts instead of the list field.
FORMAT_OPTIONS = (["--format=shortest"], ["--format=%.40e"], ["--format=%.16e"], ["--format=%E"],
                  ["--format=%+#.25G"], ["--format=%a"], ["--format=%.3A"])


def test_quadfmt(r, seed, per_kind, decimal_per_kind=0, settings=({},), options=()):
    """quadfmt on both builds: the same bytes for bit patterns of every kind,
    boundary decimals and (decimal_per_kind) random decimal numbers, under
    each environment of `settings` and then with each list of command-line
    `options`."""
    rnd = random.Random(seed)
    lines = quadfmt_lines(rnd, per_kind)
    lines += [" ".join("r%d:%s" % (k, t) for t in DECIMAL_TOKENS) for k in (4, 8, 10, 16)]
    lines += decimal_lines(rnd, decimal_per_kind)
    lines += ["a:label r16:0x3ffd5555555555555555555555555555 a:x a:y", ""]
    data = ("\n".join(lines) + "\n").encode()
    runs = [(env, []) for env in settings] + [({}, list(o)) for o in options]
    for env, opts in runs:
        what = "quadfmt" + "".join(" %s=%s" % kv for kv in sorted(env.items()))
        what += "".join(" " + o for o in opts)
        rs, rout, rerr, _ = r.run("reference", "quadfmt", opts, env=env, stdin=data)
        ts, tout, terr, _ = r.run("target", "quadfmt", opts, env=env, stdin=data)
        r.check(rs == 0 and rerr == b"", what + ": reference (%s)" % r.ref_name, repr(rerr[:300]))
        r.check(ts == 0 and terr == b"", what + ": status and stderr", repr(terr[:300]))
        end = b"\n" if "--lf" in opts else b"\r\n"
        rrec, trec = [out.split(end)[:-1] if out.endswith(end) else [] for out in (rout, tout)]
        r.check(len(rrec) == len(lines), what + ": one record per line",
                "%d records for %d lines" % (len(rrec), len(lines)))
        diffs = [i for i in range(max(len(rrec), len(trec)))
                 if i >= len(rrec) or i >= len(trec) or rrec[i] != trec[i]]
        detail = ""
        for i in diffs[:5]:
            detail += "\n  line %d: %s\n    %-7s %r\n    %-7s %r" % (
                i + 1, lines[i] if i < len(lines) else "?",
                r.ref_name, rrec[i] if i < len(rrec) else None,
                r.name, trec[i] if i < len(trec) else None)
        r.check(tout == rout, "%s: %d records (seed %d) as on %s" % (what, len(lines), seed, r.ref_name),
                "%d differing records%s" % (len(diffs), detail))

    # Items from the command line take the same path.
    args = ["a:x", "r16:0x3ffd5555555555555555555555555555", "c10:0x3fffc000000000000000,-1.5",
            "r4:0x7f800001", "r8:0.1"]
    rs, rout, _, _ = r.run("reference", "quadfmt", args)
    ts, tout, _, _ = r.run("target", "quadfmt", args)
    r.check(rs == ts == 0 and tout == rout and len(tout) > 0,
            "quadfmt arguments as on " + r.ref_name, repr(tout) + " vs " + repr(rout))
