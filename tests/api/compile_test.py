"""What the public headers accept and refuse, by compiling small programs.

    compile_test.py CC CXX SOURCE_INCLUDE BUILD_INCLUDE HAVE_FMT [SHARED_LIBRARY]

The headers go together with the C and C++ libraries' own (<execinfo.h>
among them, whose backtrace() once clashed), clean under -Wall -Wextra
-Wpedantic -Werror: quadlist.h and runtime.h in C89, C99 and C11,
quadlist.hpp and fmt.h in C++17 and C++20 (ISO and GNU dialects), with the
given compilers and clang where it is installed; so do the README's
examples.  quadlist.h leaves every
name without the quadlist_ prefix to the program; a value of any type
without a kind, handed to the kind-from-type forms, must not compile.  With
SHARED_LIBRARY, a program built by the other compiler prints a binary128
complex value through it.
"""

import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

cc, cxx, src_inc, build_inc, have_fmt = sys.argv[1:6]
shared_library = sys.argv[6] if len(sys.argv) > 6 and sys.argv[6] else None
have_fmt = have_fmt not in ("0", "", "FALSE", "OFF")

C_HEADERS = """
#include <assert.h>
#include <complex.h>
#include <ctype.h>
#include <errno.h>
#include <execinfo.h>
#include <fenv.h>
#include <float.h>
#include <inttypes.h>
#include <limits.h>
#include <locale.h>
#include <math.h>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tgmath.h>
#include <time.h>
#include <unistd.h>
"""

CXX_HEADERS = C_HEADERS.replace("#include <complex.h>\n", "").replace("#include <tgmath.h>\n", "") + """
#include <algorithm>
#include <charconv>
#include <complex>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>
"""

# The value API in C89: declarations first, no // comments.
C89_VALUE_USE = """
int use_values(void) {
  char buf[QUADLIST_BUFFER_SIZE];
  double d = 1;
  int n = quadlist_format_real(buf, sizeof buf, &d, 8, QUADLIST_PLUS | QUADLIST_TRIM);
  n += quadlist_format_complex(buf, sizeof buf, &d, 4, QUADLIST_DECIMAL_COMMA);
  return n + (int)quadlist_strerror(5002)[0] + QUADLIST_VERSION_MAJOR + QUADLIST_LDBL_KIND;
}
"""

# Output statements in C89.
C89_STATEMENT_USE = """
static const int32_t opts[QUADLIST_OPTION_COUNT] = QUADLIST_DEFAULT_OPTIONS;
int use_statements(int argc, char **argv) {
  st_parameter_dt dt;
  int32_t status = 0;
  double d = 1;
  memset(&dt, 0, sizeof dt);
  set_args(argc, argv);
  set_options(QUADLIST_OPTION_COUNT, opts);
  quadlist_backtrace();
  dt.common.flags = LIST_FORMAT | HAS_IOSTAT;
  dt.common.iostat = &status;
  st_write(&dt);
  transfer_character_write(&dt, "x", 1);
  transfer_real_write(&dt, &d, 8);
  transfer_complex_write(&dt, &d, 4);
  transfer_real128_write(&dt, &d, 16);
  transfer_complex128_write(&dt, &d, 16);
  st_write_done(&dt);
  return (dt.common.flags & RETURN_MASK) == RETURN_OK ? 0 : (int)quadlist_strerror(status)[0];
}
"""

# The kind-from-type forms (C11) beside the C library's backtrace().
C11_USE = """
int use_generic(void) {
  char buf[QUADLIST_BUFFER_SIZE];
  void *frames[4];
  double d = 1; float f = 1; long double ld = 1; __float128 q = 1;
  float _Complex cf = 1; double _Complex cd = 1; long double _Complex cld = 1;
  quadlist_complex128 cq = 1;
  int n = backtrace(frames, 4);  /* the C library's */
  n += quadlist_format(buf, sizeof buf, d) + quadlist_format(buf, sizeof buf, f)
     + quadlist_format(buf, sizeof buf, ld) + quadlist_format(buf, sizeof buf, q)
     + quadlist_format(buf, sizeof buf, cf) + quadlist_format(buf, sizeof buf, cd)
     + quadlist_format(buf, sizeof buf, cld) + quadlist_format(buf, sizeof buf, cq)
     + quadlist_format_flags(buf, sizeof buf, 0.5, QUADLIST_PLUS | QUADLIST_TRIM);
  return n;
}
"""

CXX_USE = """
int use() {
  void *frames[4];
  int n = backtrace(frames, 4);
  char buf[QUADLIST_BUFFER_SIZE];
  std::complex<double> z(1, 2);
  quadlist::complex128 zq = 1;
  auto r = quadlist::to_list_chars(buf, buf + sizeof buf, 1.0f);
  n += int(r.ptr - buf);
  n += int(quadlist::format(z, quadlist::flags::plus | quadlist::flags::trim).size());
  n += int(quadlist::format(zq).size() + quadlist::format(__float128(1)).size());
  n += int(quadlist::format(std::complex<long double>(1)).size());
  std::cout << quadlist::list(1.0L) << quadlist::list(z, quadlist::flags::decimal_comma);
  std::string label = "x =";
  quadlist::record(6) << "third =" << 1.0 / 3 << label << std::string_view("sv") << z << zq;
  int32_t status;
  { quadlist::record rec(6, status); rec << 1.0f; }
  return n + status + int(std::strlen(quadlist_strerror(status)));
}
"""

FMT_USE = """
std::string use_fmt() {
  return fmt::format("{} {}", quadlist::list(1.0),
                     quadlist::list(std::complex<float>(1), quadlist::flags::trim));
}
"""

# A program of its own with the statement interface's names, which only
# wants to format values: quadlist.h must leave all of them free.
OWN_NAMES = """
typedef struct st_parameter_dt { int mine; } st_parameter_dt;
typedef int st_parameter_common;
enum { RETURN_OK, RETURN_ERROR = 7, RETURN_END, RETURN_EOR, RETURN_MASK };
enum { HAS_ERR, HAS_END, HAS_EOR, HAS_IOSTAT, HAS_IOMSG, LIST_FORMAT };
static int st_write(int x) { return x + RETURN_OK; }
static int st_write_done(st_parameter_dt *p) { return p->mine; }
static void set_options(void) {}
static long set_args(long n) { return n; }
static int transfer_real_write, transfer_real128_write, transfer_complex_write,
    transfer_complex128_write, transfer_character_write;
static double quadlist_backtrace;
int use_own(void) {
  char buf[QUADLIST_BUFFER_SIZE];
  double d = 0.5;
  st_parameter_dt p;
  p.mine = 1;
  set_options();
  return st_write(LIST_FORMAT) + st_write_done(&p) + (int)set_args(HAS_IOMSG)
      + transfer_real_write + transfer_real128_write + transfer_complex_write
      + transfer_complex128_write + transfer_character_write + (int)quadlist_backtrace
      + quadlist_format_real(buf, sizeof buf, &d, 8, 0);
}
"""

C_STDS = ["c89", "c99", "c11"]
CXX_STDS = ["c++17", "c++20", "gnu++17", "gnu++20"]

# (name, language, standards, source, must compile)
CASES = []
for std in C_STDS:
    CASES += [
        ("C: quadlist.h among the C library's headers", "c", [std],
         C_HEADERS + "#include <quadlist/quadlist.h>\n" + C89_VALUE_USE, True),
        ("C: runtime.h before the C library's headers", "c", [std],
         "#include <quadlist/runtime.h>\n" + C_HEADERS + C89_VALUE_USE + C89_STATEMENT_USE, True),
        ("C: runtime.h after the C library's headers", "c", [std],
         C_HEADERS + "#include <quadlist/runtime.h>\n" + C89_VALUE_USE + C89_STATEMENT_USE, True),
        ("C: quadlist.h leaves the statement names to the program", "c", [std],
         "#include <quadlist/quadlist.h>\n" + OWN_NAMES, True),
        ("C: the statement names are runtime.h's", "c", [std],
         "#include <quadlist/runtime.h>\n" + OWN_NAMES, False),
    ]
CASES += [
    ("C: kind from the type", "c", ["c11"],
     C_HEADERS + "#include <quadlist/quadlist.h>\n" + C11_USE, True),
    ("C++: quadlist.h leaves the statement names to the program", "c++",
     ["c++11", "c++14"] + CXX_STDS,
     "#include <quadlist/quadlist.h>\n" + OWN_NAMES, True),
    ("C: an int has no kind", "c", ["c11"],
     "#include <quadlist/quadlist.h>\nint f(char *b) { return quadlist_format(b, 8, 1); }\n", False),
    ("C: a pointer has no kind", "c", ["c11"],
     "#include <quadlist/quadlist.h>\nint f(char *b) { return quadlist_format(b, 8, b); }\n", False),
    ("C: a long has no kind", "c", ["c11"],
     "#include <quadlist/quadlist.h>\nint f(char *b, long x) { return quadlist_format_flags(b, 8, x, 0); }\n",
     False),
    ("C++: quadlist.hpp among the libraries' headers", "c++", CXX_STDS,
     CXX_HEADERS + "#include <quadlist/quadlist.hpp>\n" + CXX_USE, True),
    ("C++: quadlist.hpp first", "c++", CXX_STDS,
     "#include <quadlist/quadlist.hpp>\n" + CXX_HEADERS + CXX_USE, True),
    ("C++: quadlist.hpp before C++17", "c++", ["c++14"],
     "#include <quadlist/quadlist.hpp>\n", False),
]
for what, expr in [("an int", "1"), ("a char", "'c'"), ("a bool", "true"), ("a long", "1L"),
                   ("an unsigned", "1u"), ("a complex int", "std::complex<int>(1)")]:
    CASES += [
        ("C++: record << %s" % what, "c++", ["c++17"],
         "#include <quadlist/quadlist.hpp>\nvoid f() { quadlist::record(6) << %s; }\n" % expr, False),
        ("C++: to_list_chars of %s" % what, "c++", ["c++17"],
         "#include <quadlist/quadlist.hpp>\nvoid f(char *b) { quadlist::to_list_chars(b, b + 9, %s); }\n" % expr,
         False),
        ("C++: format of %s" % what, "c++", ["c++17"],
         "#include <quadlist/quadlist.hpp>\nvoid f() { quadlist::format(%s); }\n" % expr, False),
        ("C++: list of %s" % what, "c++", ["c++17"],
         "#include <quadlist/quadlist.hpp>\nvoid f() { quadlist::list(%s); }\n" % expr, False),
    ]
if have_fmt:
    CASES += [
        ("{fmt}: list items", "c++", CXX_STDS, CXX_HEADERS + "#include <quadlist/fmt.h>\n" + FMT_USE,
         True),
        ("{fmt}: fill, align and width of a list field", "c++", ["c++17", "c++20"],
         "#include <quadlist/fmt.h>\nstd::string f() { return fmt::format(\"{:*>50}\", quadlist::list(1.0)); }\n",
         True),
        ("{fmt}: a plain value and binary128 with a floating-point specification", "c++",
         ["gnu++17", "gnu++20"],
         "#include <quadlist/fmt.h>\nstd::string f() { return fmt::format(\"{:+.3e} {:a}\", "
         "quadlist::value(1.0L), (__float128)1); }\n",
         True),
        # Checked at compile time from C++20 on; {fmt} refuses them when
        # formatting before that.
        ("{fmt}: a precision of a list field is refused", "c++", ["c++20", "gnu++20"],
         "#include <quadlist/fmt.h>\nstd::string f() { return fmt::format(\"{:.3}\", quadlist::list(1.0)); }\n",
         False),
        ("{fmt}: a type a real value has not is refused", "c++", ["c++20", "gnu++20"],
         "#include <quadlist/fmt.h>\nstd::string f() { return fmt::format(\"{:d}\", quadlist::value(1.0)); }\n",
         False),
    ]


# The README's examples, as a user copies them.
with open(os.path.join(src_inc, "..", "README.md"), encoding="utf-8") as f:
    readme = f.read()
for lang, block in re.findall(r"^```(c|cpp)\n(.*?)^```$", readme, re.M | re.S):
    if lang == "c":
        CASES.append(("README: C example", "c", ["c11"], block, True))
    elif "quadlist/fmt.h" not in block or have_fmt:
        CASES.append(("README: C++ example", "c++", CXX_STDS, block, True))

# The headers are for clang users too: where clang is installed, every case
# is compiled by it as well.
CLANG = next(((c, cx) for c, cx in [("clang", "clang++"), ("clang-14", "clang++-14")]
              if shutil.which(c) and shutil.which(cx)), None)
COMPILERS = [(cc, cxx)] + ([CLANG] if CLANG else [])
WARNINGS = ["-Wall", "-Wextra", "-Wpedantic", "-Werror"]


def compile_case(tmp, index, case):
    name, lang, stds, source, ok = case
    path = os.path.join(tmp, "case%d.%s" % (index, "c" if lang == "c" else "cpp"))
    with open(path, "w") as f:
        f.write(source)
    problems = []
    for c, cx in COMPILERS:
        for std in stds:
            cmd = [c if lang == "c" else cx, "-std=" + std, *WARNINGS, "-fsyntax-only",
                   "-I", src_inc, "-I", build_inc, path]
            r = subprocess.run(cmd, capture_output=True, text=True)
            if (r.returncode == 0) != ok:
                problems.append("%s (%s -std=%s): %s\n%s" % (
                    name, cmd[0], std, "does not compile" if ok else "compiles", r.stderr[:1500]))
    return problems


def macros(compiler, lang, std, source, tmp, tag):
    path = os.path.join(tmp, "macros-%s.%s" % (tag, "c" if lang == "c" else "cpp"))
    with open(path, "w") as f:
        f.write(source)
    r = subprocess.run([compiler, "-std=" + std, "-dM", "-E", "-I", src_inc, "-I", build_inc, path],
                       capture_output=True, text=True, check=True)
    return {m.group(1) for m in re.finditer(r"^#define (\w+)", r.stdout, re.M)}


def stray_macros(tmp):
    """Macros quadlist.h defines beyond those of the standard headers it
    includes: each must carry the prefix."""
    problems = []
    base = "#include <float.h>\n#include <stddef.h>\n"
    for compiler, lang, std in [(cc, "c", "c89"), (cc, "c", "c11"), (cxx, "c++", "c++17")]:
        tag = "%s-%s" % (lang.replace("+", "x"), std.replace("+", "x"))
        added = (macros(compiler, lang, std, base + "#include <quadlist/quadlist.h>\n", tmp, tag + "-q")
                 - macros(compiler, lang, std, base, tmp, tag + "-b"))
        stray = sorted(m for m in added if not m.startswith(("QUADLIST_", "quadlist_")))
        if stray:
            problems.append("quadlist.h (%s -std=%s) defines macros without the prefix: %s"
                            % (compiler, std, " ".join(stray)))
        if "QUADLIST_BUFFER_SIZE" not in added:
            problems.append("quadlist.h (%s -std=%s): no QUADLIST_BUFFER_SIZE" % (compiler, std))
    return problems


COMPLEX128_PROGRAM = """
#include <quadlist/quadlist.hpp>
#include <iostream>
int main() {
  quadlist::complex128 z;
  __real__ z = 1;
  __imag__ z = 2;
  std::cout << quadlist::format(z, quadlist::flags::trim) << '\\n';
}
"""


def complex128_through_library(tmp):
    """Every C++ compiler's complex128 is the library's 32-byte binary128
    complex: (1,2) reads back as (1,2)."""
    if not shared_library:
        return []
    problems = []
    path = os.path.join(tmp, "complex128.cpp")
    with open(path, "w") as f:
        f.write(COMPLEX128_PROGRAM)
    lib_dir = os.path.dirname(shared_library)
    want = "(1.00000000000000000000000000000000000,2.00000000000000000000000000000000000)\n"
    for _, cx in COMPILERS:
        exe = os.path.join(tmp, "complex128-" + os.path.basename(cx))
        r = subprocess.run([cx, "-std=c++17", *WARNINGS, "-I", src_inc, "-I", build_inc, path,
                            shared_library, "-Wl,-rpath," + lib_dir, "-o", exe],
                           capture_output=True, text=True)
        if r.returncode != 0:
            problems.append("complex128 program (%s) does not build:\n%s" % (cx, r.stderr[:1500]))
            continue
        r = subprocess.run([exe], capture_output=True, text=True)
        if r.stdout != want or r.returncode != 0:
            problems.append("complex128 (1,2) built by %s prints %r, status %d: %s"
                            % (cx, r.stdout, r.returncode, r.stderr[:500]))
    return problems


with tempfile.TemporaryDirectory(prefix="quadlist-compile-") as tmp:
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(lambda ic: compile_case(tmp, *ic), enumerate(CASES)))
    failures = [p for r in results for p in r] + stray_macros(tmp) + complex128_through_library(tmp)
for f in failures:
    print("FAIL", f)
print("%d cases, %s, %d failures" % (len(CASES), " and ".join(c[1] for c in COMPILERS), len(failures)))
sys.exit(1 if failures else 0)
