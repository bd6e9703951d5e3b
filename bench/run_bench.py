#!/usr/bin/env python3
"""Runs the three benchmarks and prints one table.

  items     bench_items: one list item through a whole statement (and inside a
            100-item record) against the bare snprintf/quadmath_snprintf call;
            best of five runs
  bulk      quadfmt against the stdio baseline on a million values: binary128
            near 1 file to file and into a pipe, binary64 near 1, binary128
            over the whole exponent range; runs alternating; median wall
            time; peak memory
  item instructions
            binary64 items through whole statements into a file, one per
            record and 100 per record, against snprintf + stdio
            (callgrind, the difference of two run lengths)
  from_chars
            instructions (callgrind) per text read by quadlist::from_chars:
            binary64 beside std::from_chars, binary128 beside strtoflt128
  decimal   instructions (callgrind) per 36-digit decimal text read into
            binary128 by decimal_to_binary, beside the 36-digit conversion
            that formats the same values
  start-up  instructions executed from start to exit (callgrind) by quaddemo,
            by a C program printing the same bytes with printf, and by a
            static program writing the 704 precomputed bytes in one call;
            with a small fixed, an empty and the caller's environment
  digits    one binary-to-decimal conversion per kind and magnitude:
            instructions (callgrind) and time, beside std::to_chars with
            chars_format::scientific and precision 16 for binary64

Every ratio is quadlist / alternative: below 1 quadlist is cheaper.
"""

import argparse
import datetime
import json
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import time

KINDS = ["r4", "r8", "r10", "r16", "c4", "c8", "c10", "c16"]

CONDITIONS = """\
- Items: time per item (best of five runs) through st_write, the transfer call
  and st_write_done, the record's bytes counted and dropped in place of the
  descriptor write, against one snprintf (quadmath_snprintf for kind 16; two
  for a complex item) with the conversion the value's layout needs.  Values:
  random significands, binary exponents uniform over about ±40 (kind 4) to
  ±130 (kind 16), so both layouts occur.
- Bulk: quadfmt and bench/quadfmt_stdio.c (the same records through
  quadmath_snprintf or snprintf and stdio with a 64 KiB buffer; both print
  identical bytes, which is checked) on the same million lines, runs
  alternating; median wall time of five runs (three for the whole exponent
  range, whose baseline takes some ten seconds a run).  Near 1: random
  sign and significand, binary exponent uniform in [-130, 130], `r16:0x`
  or `r8:0x`.  Whole exponent range: `r16:0x`, random sign and
  significand, biased exponent uniform over 0 .. 32766 (subnormals
  included).  File to file: standard input and output regular files; into
  a pipe: standard output a pipe drained by `cat > /dev/null`, timed until
  both have exited.  The per-line ratio compares quadfmt's two binary128
  file-to-file times.  Peak RSS by GNU time.
- Item instructions: bench/item_cost.cpp (st_write, the binary64 transfer
  calls, st_write_done on unit 6) and bench/item_cost_stdio.c (one snprintf
  per value with the conversion its layout needs, one fwrite per record),
  both static, standard output a regular file, environment
  `PATH=/usr/bin:/bin` only.  Each is counted by callgrind at two numbers
  of records; the difference divided by the extra items is the cost of one
  item, start-up and exit cancelled out.  Values as for the items above
  (binary64, exponents within ±70).  Peak RSS by GNU time at two numbers of
  records.
- Digits: bench/conversion_cost converts 1000 values of one magnitude (the
  binary exponent of 10^k, random significands; "min" the smallest
  subnormal) once each with the digit count list editing asks for (d
  significant digits, d - k after the point in F layout); instructions per
  conversion of real_to_decimal (unpacking and digits) by callgrind, time per conversion
  the best of seven runs of twenty passes.  to_chars: the same binary64
  values through std::to_chars(..., chars_format::scientific, 16).
- Decimal input: bench/decimal_input.cpp, 4096 texts of 36 random significant
  digits (decimal exponents within ±30, and within ±4900), each read 16 times;
  instructions per text (callgrind, the preparation subtracted), beside the
  digit conversion of the same values near 1.
- from_chars: bench/from_chars_cost.cpp, 4096 texts read 16 times each:
  binary64 as "%.16e" of random bit patterns (the whole range) through
  quadlist::from_chars and std::from_chars, binary128 as 36 random
  significant digits near 1 through quadlist::from_chars and strtoflt128;
  instructions per text (callgrind, the preparation subtracted).
- Standard layouts: bench/layouts_cost.cpp, 1000 values a case through one
  call of each side, instructions per value (callgrind).  Near 1: binary128
  in [1, 2); whole range: random bit patterns of every finite exponent.
  The x87 argument reaches both sides as its bytes (valgrind copies x87
  registers at double precision); the C library still copies it through
  the x87 unit itself and so formats a rounded value, mostly 0 or inf,
  under valgrind: its count is below its real cost.
- Start-up: instructions executed from process start to exit (callgrind) by
  quaddemo (static), bench/demo_printf.c (the 704 bytes through printf and
  quadmath_snprintf, dynamic and static) and bench/demo_floor.c (one write,
  static), in three environments: `PATH=/usr/bin:/bin` alone (the target's),
  none at all, and the caller's.  The C library's own start-up grows with the
  size of the environment.
"""

# The environment of the instruction counts: small and fixed, so that the
# C library's start-up, which scans it, costs the same in every run.
FIXED_ENV = {"PATH": "/usr/bin:/bin"}


def clean_env():
    """The environment without the run-time's settings: defaults only."""
    return {k: v for k, v in os.environ.items() if not k.startswith("GFORTRAN_")}


def run_timed(argv, stdin_path, stdout_path, env):
    """Wall time of one run, file to file."""
    with open(stdin_path, "rb") as fin, open(stdout_path, "wb") as fout:
        start = time.perf_counter()
        status = subprocess.run(argv, stdin=fin, stdout=fout, env=env).returncode
        elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{argv[0]} exited with status {status}")
    return elapsed


def peak_rss(exe, stdin_path, workdir, env):
    """Peak resident size (KiB) of one run, or None.  Measured by GNU time:
    a child forked from this interpreter would report the interpreter's own
    size, which it carries until exec."""
    if not os.path.exists("/usr/bin/time"):
        return None
    report = os.path.join(workdir, "rss.txt")
    with open(stdin_path, "rb") as fin:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report, exe], stdin=fin,
                       stdout=subprocess.DEVNULL, env=env, check=True)
    with open(report) as f:
        return int(f.read().split()[-1])


def write_input(path, lines, seed, shape="near1"):
    """One item per line.  near1: r16:0x, random sign and significand, binary
    exponent uniform in [-130, 130] (about 1e-39 to 1e39), so both layouts
    occur; r8: the same for binary64 (r8:0x); wide: r16:0x, random sign and
    significand, biased exponent uniform over every finite value's (0 to
    32766, subnormals included)."""
    rng = random.Random(seed)
    with open(path, "w") as f:
        for _ in range(lines):
            sign = rng.getrandbits(1)
            if shape == "r8":
                bits = sign << 63 | (1023 + rng.randint(-130, 130)) << 52 | rng.getrandbits(52)
                f.write(f"r8:0x{bits:016X}\n")
                continue
            exponent = rng.randint(0, 32766) if shape == "wide" else 16383 + rng.randint(-130, 130)
            bits = sign << 127 | exponent << 112 | rng.getrandbits(112)
            f.write(f"r16:0x{bits:032X}\n")


def run_piped(argv, stdin_path, env):
    """Wall time of one run whose standard output is a pipe drained by cat
    into /dev/null, until both have exited."""
    with open(stdin_path, "rb") as fin:
        start = time.perf_counter()
        prog = subprocess.Popen(argv, stdin=fin, stdout=subprocess.PIPE, env=env)
        reader = subprocess.Popen(["cat"], stdin=prog.stdout, stdout=subprocess.DEVNULL)
        prog.stdout.close()
        status = prog.wait()
        reader.wait()
        elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{argv[0]} exited with status {status}")
    return elapsed


def first_difference(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        for n, (la, lb) in enumerate(zip(fa, fb), 1):
            if la != lb:
                return f"record {n}: {la!r} != {lb!r}"
    return "lengths differ"


def bench_items(bindir, env, min_time):
    exe = os.path.join(bindir, "bench_items")
    if not os.path.exists(exe):
        print("bench_items not built (Google Benchmark missing): per-item rows skipped")
        return None
    # Five repetitions in random interleaving, the best kept: other work on
    # the machine only ever slows a run down, and interleaving spreads its
    # bursts over all benchmarks alike.
    out = subprocess.run([exe, "--benchmark_format=json", f"--benchmark_min_time={min_time}",
                          "--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true"],
                         env=env, check=True, capture_output=True, text=True).stdout
    rates = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("error_occurred"):
            sys.exit(f"{b['name']}: {b.get('error_message')}")
        if b.get("run_type") == "iteration":
            rates[b["run_name"]] = max(rates.get(b["run_name"], 0), b["items_per_second"])
    return rates


# The bulk workloads: input shape, where standard output goes, and how many
# runs of each program (the wide baseline takes some ten seconds a run).
BULK = {
    "near1": ("near1", "file", 0),
    "pipe": ("near1", "pipe", 0),
    "r8": ("r8", "file", 0),
    "wide": ("wide", "file", 3),
}


def bench_bulk(bindir, workdir, env, lines, runs):
    quadfmt = os.path.join(bindir, "quadfmt")
    baseline = os.path.join(bindir, "quadfmt_stdio")
    if not os.path.exists(quadfmt):
        print("quadfmt not built: bulk rows skipped")
        return None
    result = {}
    for key, (shape, into, own_runs) in BULK.items():
        big = os.path.join(workdir, f"{shape}-{lines}.txt")
        if not os.path.exists(big):
            write_input(big, lines, {"near1": 1, "r8": 2, "wide": 3}[shape], shape)
        out_q = os.path.join(workdir, "out-quadfmt.txt")
        out_b = os.path.join(workdir, "out-stdio.txt")
        times = {"quadfmt": [], "stdio": []}
        for i in range(own_runs or runs):
            # Alternate which program goes first so that drift hits both alike.
            order = [("quadfmt", quadfmt, out_q), ("stdio", baseline, out_b)]
            for name, exe, out in order if i % 2 == 0 else reversed(order):
                if into == "pipe":
                    times[name].append(run_piped([exe], big, env))
                else:
                    times[name].append(run_timed([exe], big, out, env))
            if i == 0 and into == "file" and not filecmp_same(out_q, out_b):
                sys.exit(f"quadfmt and quadfmt_stdio disagree ({key}): "
                         + first_difference(out_q, out_b))
        result[key] = {name: statistics.median(t) for name, t in times.items()}
    small = os.path.join(workdir, "near1-10000.txt")
    if not os.path.exists(small):
        write_input(small, 10000, 1)
    result["rss_big"] = peak_rss(quadfmt, os.path.join(workdir, f"near1-{lines}.txt"), workdir, env)
    result["rss_small"] = peak_rss(quadfmt, small, workdir, env)
    return result


def filecmp_same(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            x, y = fa.read(1 << 20), fb.read(1 << 20)
            if x != y:
                return False
            if not x:
                return True


def callgrind_instructions(exe, env):
    proc = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", exe],
                          env=env, capture_output=True)
    m = re.search(rb"Collected : (\d+)", proc.stderr)
    if proc.returncode != 0 or not m:
        sys.exit(f"callgrind failed on {exe}: {proc.stderr.decode(errors='replace')[-500:]}")
    return int(m.group(1))


def callgrind_count(argv, env, stdout_path):
    """Instructions of one run (callgrind), standard output to a file."""
    with open(stdout_path, "wb") as out:
        proc = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + argv,
                              env=env, stdout=out, stderr=subprocess.PIPE)
    m = re.search(rb"Collected : (\d+)", proc.stderr)
    if proc.returncode != 0 or not m:
        sys.exit(f"callgrind failed on {argv[0]}: {proc.stderr.decode(errors='replace')[-500:]}")
    return int(m.group(1))


def bench_item_instructions(bindir, workdir, items_per_record, extra_items):
    """Instructions per binary64 item, run-time and snprintf + stdio, with
    items_per_record items in each record: the counts of two runs that differ
    by extra_items items, divided by extra_items."""
    programs = {"quadlist": os.path.join(bindir, "item_cost"),
                "stdio": os.path.join(bindir, "item_cost_stdio")}
    if not all(os.path.exists(p) for p in programs.values()):
        print("item_cost not built: item instruction rows skipped")
        return None
    if not shutil.which("valgrind"):
        print("valgrind missing: item instruction rows skipped")
        return None
    base = max(1, 1000 // items_per_record)
    more = base + extra_items // items_per_record
    out = os.path.join(workdir, "item_cost.out")
    result = {}
    for name, exe in programs.items():
        low = callgrind_count([exe, str(items_per_record), str(base)], FIXED_ENV, out)
        high = callgrind_count([exe, str(items_per_record), str(more)], FIXED_ENV, out)
        result[name] = (high - low) / ((more - base) * items_per_record)
    return result


def bench_item_memory(bindir, workdir):
    """Peak RSS (KiB) of item_cost at 10^3 and 10^5 records of 100 items."""
    exe = os.path.join(bindir, "item_cost")
    if not os.path.exists(exe) or not os.path.exists("/usr/bin/time"):
        return None
    report = os.path.join(workdir, "rss.txt")
    sizes = {}
    for records in (1000, 100000):
        with open(os.path.join(workdir, "item_cost.out"), "wb") as out:
            subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report, exe, "100", str(records)],
                           stdout=out, env=FIXED_ENV, check=True)
        with open(report) as f:
            sizes[records] = int(f.read().split()[-1])
    return sizes


def callgrind_args(exe, args, env):
    proc = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", exe]
                          + args, env=env, capture_output=True)
    m = re.search(rb"Collected : (\d+)", proc.stderr)
    if proc.returncode != 0 or not m:
        sys.exit(f"callgrind failed on {exe}: {proc.stderr.decode(errors='replace')[-500:]}")
    return int(m.group(1))


def per_call(exe, args, base, env, calls=4096 * 16):
    """Instructions per call of a cost program's run beyond its set-up run
    (`base`): both programs make `calls` calls of 4096 texts x 16 passes."""
    return (callgrind_args(exe, args, env) - base) / calls


def bench_decimal_input(bindir, env):
    exe = os.path.join(bindir, "decimal_input")
    if not os.path.exists(exe) or not shutil.which("valgrind"):
        print("decimal_input or valgrind missing: decimal input rows skipped")
        return None
    result = {}
    for cls in ("near1", "wide"):
        base = callgrind_args(exe, ["setup", cls], env)
        result[f"parse/{cls}"] = per_call(exe, ["parse", cls], base, env)
        if cls == "near1":
            result["format/near1"] = per_call(exe, ["format", cls], base, env)
    return result


def bench_from_chars(bindir, env):
    exe = os.path.join(bindir, "from_chars_cost")
    if not os.path.exists(exe) or not shutil.which("valgrind"):
        print("from_chars_cost or valgrind missing: from_chars rows skipped")
        return None
    result = {}
    for kind in ("8", "16"):
        base = callgrind_args(exe, ["setup", kind], env)
        for who in ("quadlist", "reference"):
            result[f"{who}/{kind}"] = per_call(exe, [who, kind], base, env)
    return result


def bench_startup(bindir, env):
    # Start-up scans the environment (the C library's tunables, the
    # run-time's twelve settings), so the counts grow with its size, by some
    # 500 instructions a variable for every program: the table says how many
    # variables there were.
    programs = ["quaddemo", "demo_printf", "demo_printf_static", "demo_floor"]
    paths = {p: os.path.join(bindir, p) for p in programs}
    if not os.path.exists(paths["quaddemo"]):
        print("quaddemo not built: start-up rows skipped")
        return None
    if not shutil.which("valgrind"):
        print("valgrind missing: start-up rows skipped")
        return None
    # All four must print the same bytes, or the comparison means nothing.
    expected = subprocess.run([paths["demo_floor"]], env=env, check=True,
                              capture_output=True).stdout
    for p in programs:
        got = subprocess.run([paths[p]], env=env, check=True, capture_output=True).stdout
        if got != expected:
            sys.exit(f"{p} does not print the demonstration's {len(expected)} bytes")
    counts = {p: callgrind_instructions(paths[p], env) for p in programs}
    counts["env_count"] = len(env)
    # The target's comparison, in a small fixed and in an empty environment.
    for label, e in (("fixed", FIXED_ENV), ("empty", {})):
        counts[label] = {p: callgrind_instructions(paths[p], e) for p in ("quaddemo", "demo_floor")}
    return counts


MAGNITUDES = ["min", "-4900", "-300", "-30", "0", "30", "300", "4900"]
DIGIT_KINDS = {"4": ("binary32", 38), "8": ("binary64", 308), "10": ("extended", 4932),
               "16": ("binary128", 4932)}


def reaches(kind, magnitude):
    limit = DIGIT_KINDS[kind][1]
    return magnitude == "min" or -limit - 16 <= int(magnitude) <= limit


def callgrind_per_call(exe, args, function, calls, env):
    proc = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                           f"--toggle-collect={function}", exe] + args,
                          env=env, capture_output=True)
    m = re.search(rb"Collected : (\d+)", proc.stderr)
    if not m:
        sys.exit(f"callgrind failed on {exe} {args}: {proc.stderr.decode(errors='replace')[-500:]}")
    if int(m.group(1)) == 0:  # the function was never entered: its name is wrong
        sys.exit(f"callgrind collected nothing in {function} on {exe} {args}")
    return int(m.group(1)) / calls


def bench_digits(bindir, env):
    exe = os.path.join(bindir, "conversion_cost")
    if not os.path.exists(exe) or not shutil.which("valgrind"):
        print("conversion_cost or valgrind missing: digit rows skipped")
        return None
    result = {}
    for kind in DIGIT_KINDS:
        for m in MAGNITUDES:
            if reaches(kind, m):
                result[(kind, m)] = callgrind_per_call(
                    exe, [kind, m], "quadlisti_real_to_decimal", 1000, env)
    for m in MAGNITUDES:
        if reaches("8", m):
            result[("to_chars", m)] = callgrind_per_call(exe, ["8", m, "to_chars"],
                                                         "bench_to_chars", 1000, env)
    out = subprocess.run([exe, "--time"], env=env, check=True, capture_output=True,
                         text=True).stdout
    for line in out.splitlines():
        f = line.split()
        result[("ns", f[0], f[1])] = float(f[2])
        if len(f) > 3:
            result[("ns", "to_chars", f[1])] = float(f[3])
    return result


def digits_table(digits):
    head = "| digits: instructions (ns) per conversion | " + " | ".join(
        "smallest subnormal" if m == "min" else f"1e{m}" for m in MAGNITUDES) + " |"
    rows = [head, "|---" * (len(MAGNITUDES) + 1) + "|"]

    def cell(key, m):
        if (key, m) not in digits:
            return "—"
        ns = digits.get(("ns", key, m))
        return f"{digits[(key, m)]:.0f}" + (f" ({ns:.1f})" if ns is not None else "")

    for kind, (name, _) in DIGIT_KINDS.items():
        rows.append(f"| {name} (kind {kind}) | " + " | ".join(cell(kind, m) for m in MAGNITUDES) + " |")
    rows.append("| std::to_chars, binary64, scientific 16 | " +
                " | ".join(cell("to_chars", m) for m in MAGNITUDES) + " |")
    return "\n".join(rows)


# The standard layouts (bench/layouts_cost.cpp): (case, what, reference, target ratio).
LAYOUT_CASES = [
    ("b64_shortest", "binary64 shortest: quadlist::to_chars", "std::to_chars", 1.0),
    ("b64_sci16", "binary64 scientific 16: quadlist::to_chars", "std::to_chars", 0.5),
    ("b128_e35_near1", "binary128 %.35Qe near 1: quadlist_snprintf", "quadmath_snprintf", 0.05),
    ("b128_shortest_near1", "binary128 shortest near 1: quadlist::to_chars", "quadmath_snprintf %.35Qe", 0.05),
    ("b128_e35_range", "binary128 %.35Qe, whole range: quadlist_snprintf", "quadmath_snprintf", 0.01),
    ("b128_shortest_range", "binary128 shortest, whole range: quadlist::to_chars", "quadmath_snprintf %.35Qe", 0.01),
    ("x87_e20", "x87 %.20Le, whole range: quadlist_snprintf", "snprintf", 0.05),
    ("f100", "binary64 %.100f: quadlist_snprintf", "snprintf", 0.5),
    ("f1000", "binary64 %.1000f: quadlist_snprintf", "snprintf", 0.5),
    ("f10000", "binary64 %.10000f: quadlist_snprintf", "snprintf", 0.5),
    ("fixed1000", "binary64 fixed 1000: quadlist::to_chars", "std::to_chars", 0.5),
]


def bench_layouts(bindir, env):
    exe = os.path.join(bindir, "layouts_cost")
    if not os.path.exists(exe) or not shutil.which("valgrind"):
        print("layouts_cost or valgrind missing: layout rows skipped")
        return None
    return {(case, side): callgrind_per_call(exe, [case, side], "bench_layout", 1000, env)
            for case, _, _, _ in LAYOUT_CASES for side in ("quadlist", "reference")}


def layouts_table(costs):
    rows = ["| standard layouts, instructions per value (callgrind) | quadlist | alternative | ratio | target |",
            "|---|---|---|---|---|"]
    for case, what, reference, target in LAYOUT_CASES:
        q, r = costs[(case, "quadlist")], costs[(case, "reference")]
        rows.append(f"| {what} / {reference} | {q:,.0f} | {r:,.0f} | {q / r:.3f} | {target} |")
    return "\n".join(rows)


def fmt_rate(r):
    return f"{r / 1e6:.2f} M/s"


def table(items, item_ins, bulk, item_rss, startup, lines, decimal=None, from_chars=None):
    # The ratios that have a target get three decimals, so that a figure
    # close to its bound shows on which side of it it lies.
    rows = ["| measure | quadlist | alternative | ratio | target |", "|---|---|---|---|---|"]
    for per_record, target in ((1, "≤ 0.20"), (100, "≤ 0.15")):
        r = item_ins.get(per_record) if item_ins else None
        if r:
            rows.append(f"| r8 item, {per_record} per record, into a file, instructions per item "
                        f"| {r['quadlist']:,.0f} | snprintf + stdio {r['stdio']:,.0f} "
                        f"| {r['quadlist'] / r['stdio']:.3f} | {target} |")
    if item_rss:
        rows.append(f"| item_cost peak RSS, 10^3 / 10^5 records of 100 items | {item_rss[1000]} / "
                    f"{item_rss[100000]} KiB | | {item_rss[100000] / item_rss[1000]:.2f} | constant |")
    if items:
        for k in KINDS:
            stmt, rec, conv = (items[f"{b}/{k}"] for b in ("statement", "in_record", "conversion"))
            alt = "quadmath_snprintf" if k.endswith("16") else "snprintf"
            if k.startswith("c"):
                alt += " ×2"
            target = ""
            rows.append(f"| {k} item: one per statement (100 per record) | {fmt_rate(stmt)} "
                        f"({fmt_rate(rec)}) | {alt} {fmt_rate(conv)} | {conv / stmt:.2f} "
                        f"({conv / rec:.2f}) | {target} |")
    if bulk:
        for key, what, alt in (
                ("near1", "binary128 near 1, file to file", "stdio + quadmath_snprintf"),
                ("pipe", "binary128 near 1, into a pipe", "stdio + quadmath_snprintf"),
                ("r8", "binary64 near 1, file to file", "stdio + snprintf"),
                ("wide", "binary128 over the whole exponent range, file to file",
                 "stdio + quadmath_snprintf")):
            b = bulk[key]
            rows.append(f"| quadfmt, {lines:,} lines, {what} (median) | {b['quadfmt']:.3f} s "
                        f"| {alt} {b['stdio']:.3f} s | {b['quadfmt'] / b['stdio']:.3f} | ≤ 0.20 |")
        w, n = bulk["wide"]["quadfmt"], bulk["near1"]["quadfmt"]
        rows.append(f"| quadfmt per line, binary128 over the whole exponent range / near 1 "
                    f"| {w / lines * 1e9:.0f} ns / {n / lines * 1e9:.0f} ns | | {w / n:.3f} | ≤ 1.30 |")
        if bulk["rss_big"] and bulk["rss_small"]:
            rows.append(f"| quadfmt peak RSS, 10000 / {lines} lines | {bulk['rss_small']} / "
                        f"{bulk['rss_big']} KiB | | {bulk['rss_big'] / bulk['rss_small']:.2f} | constant |")
    if decimal:
        p, w, f = decimal["parse/near1"], decimal["parse/wide"], decimal["format/near1"]
        rows.append(f"| decimal input: 36 digits into binary128, instructions per value, near 1 "
                    f"(±4900) | decimal_to_binary {p:.0f} ({w:.0f}) | formatting the same "
                    f"value {f:.0f} | {p / f:.3f} | ≤ 2.00 |")
    if from_chars:
        for kind, what, ref, target in (
                ("8", "binary64, 17 digits over the whole range", "std::from_chars", "≤ 1.00"),
                ("16", "binary128, 36 digits near 1", "strtoflt128", "≤ 0.10")):
            q, r = from_chars[f"quadlist/{kind}"], from_chars[f"reference/{kind}"]
            rows.append(f"| from_chars, {what}, instructions per value | quadlist::from_chars "
                        f"{q:.0f} | {ref} {r:.0f} | {q / r:.3f} | {target} |")
    if startup:
        for label, what, target in (("fixed", "PATH only", "≤ 2.00"), ("empty", "no environment", "")):
            c = startup[label]
            rows.append(f"| quaddemo start to exit, instructions ({what}) | {c['quaddemo']:,} "
                        f"| one write of 704 bytes, static {c['demo_floor']:,} "
                        f"| {c['quaddemo'] / c['demo_floor']:.3f} | {target} |")
        d = startup["quaddemo"]
        rows.append(f"| start-up to exit, instructions ({startup['env_count']} environment variables) "
                    f"| quaddemo {d:,} | printf C program "
                    f"{startup['demo_printf']:,} | {d / startup['demo_printf']:.3f} | ≤ 1.00 |")
        rows.append(f"| | | printf C program, static {startup['demo_printf_static']:,} "
                    f"| {d / startup['demo_printf_static']:.2f} | |")
        rows.append(f"| | | one write of 704 bytes, static {startup['demo_floor']:,} "
                    f"| {d / startup['demo_floor']:.2f} | |")
    return "\n".join(rows)


def machine():
    model = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{os.cpu_count()} CPUs (nproc {len(os.sched_getaffinity(0))}), {model}"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default="build", help="the CMake build folder")
    ap.add_argument("--lines", type=int, default=1000000, help="bulk input size")
    ap.add_argument("--runs", type=int, default=5, help="bulk runs per program")
    ap.add_argument("--min-time", default="0.1", help="seconds per item benchmark run")
    ap.add_argument("--only", help="run only these parts, comma-separated: items, "
                    "instructions, bulk, startup, digits, decimal, from_chars, layouts")
    ap.add_argument("--results", help="also write the table with date and machine to this file")
    args = ap.parse_args()

    bindir = os.path.join(args.build, "bin")
    workdir = os.path.join(args.build, "bench")
    os.makedirs(workdir, exist_ok=True)
    env = clean_env()

    parts = set(args.only.split(",")) if args.only else None

    def wanted(part):
        return parts is None or part in parts

    items = bench_items(bindir, env, args.min_time) if wanted("items") else None
    item_ins = ({n: bench_item_instructions(bindir, workdir, n, 5000) for n in (1, 100)}
                if wanted("instructions") else None)
    item_rss = bench_item_memory(bindir, workdir) if wanted("instructions") else None
    bulk = bench_bulk(bindir, workdir, env, args.lines, args.runs) if wanted("bulk") else None
    startup = bench_startup(bindir, env) if wanted("startup") else None
    digits = bench_digits(bindir, env) if wanted("digits") else None
    decimal = bench_decimal_input(bindir, env) if wanted("decimal") else None
    from_chars = bench_from_chars(bindir, env) if wanted("from_chars") else None
    layouts = bench_layouts(bindir, env) if wanted("layouts") else None

    result = table(items, item_ins, bulk, item_rss, startup, args.lines, decimal, from_chars)
    if digits:
        result += "\n\n" + digits_table(digits)
    if layouts:
        result += "\n\n" + layouts_table(layouts)
    stamp = f"{datetime.date.today().isoformat()}, {machine()}"
    print(stamp)
    print(result)
    if args.results:
        with open(args.results, "w") as f:
            f.write(f"# Benchmark results\n\n{stamp}. Produced by `make bench`; every ratio is "
                    f"quadlist / alternative (below 1: quadlist is cheaper).\n\n{result}\n\n"
                    f"{CONDITIONS}")


if __name__ == "__main__":
    main()
