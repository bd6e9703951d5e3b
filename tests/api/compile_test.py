"""What the public headers accept and refuse, by compiling small programs.

    compile_test.py CC CXX SOURCE_INCLUDE BUILD_INCLUDE HAVE_FMT

The headers go together with the C and C++ libraries' own (<execinfo.h>
among them, whose backtrace() once clashed); a value of any type without a
kind, handed to the kind-from-type forms, must not compile; the names
programs use today keep compiling.
"""

import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

cc, cxx, src_inc, build_inc, have_fmt = sys.argv[1:6]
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

C_USE = """
static const int32_t opts[QUADLIST_OPTION_COUNT] = QUADLIST_DEFAULT_OPTIONS;
int use(int argc, char **argv) {
  char buf[QUADLIST_BUFFER_SIZE];
  void *frames[4];
  st_parameter_dt dt = {0};
  double d = 1; float f = 1; long double ld = 1; __float128 q = 1;
  float _Complex cf = 1; double _Complex cd = 1; long double _Complex cld = 1;
  quadlist_complex128 cq = 1;
  int n = backtrace(frames, 4);  /* the C library's */
  set_args(argc, argv);
  set_options(QUADLIST_OPTION_COUNT, opts);
  quadlist_backtrace();
  dt.common.flags = LIST_FORMAT | HAS_IOSTAT;
  st_write(&dt);
  transfer_real_write(&dt, &d, 8);
  st_write_done(&dt);
  n += quadlist_format(buf, sizeof buf, d) + quadlist_format(buf, sizeof buf, f)
     + quadlist_format(buf, sizeof buf, ld) + quadlist_format(buf, sizeof buf, q)
     + quadlist_format(buf, sizeof buf, cf) + quadlist_format(buf, sizeof buf, cd)
     + quadlist_format(buf, sizeof buf, cld) + quadlist_format(buf, sizeof buf, cq)
     + quadlist_format_flags(buf, sizeof buf, 0.5, QUADLIST_PLUS | QUADLIST_TRIM)
     + quadlist_format_real(buf, sizeof buf, &d, 8, QUADLIST_DECIMAL_COMMA);
  return n + RETURN_OK + QUADLIST_VERSION_MAJOR;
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
  return n + status;
}
"""

# (name, language, source, must compile)
CASES = [
    ("C: headers before quadlist.h", "c", C_HEADERS + "#include <quadlist/quadlist.h>\n" + C_USE, True),
    ("C: headers after quadlist.h", "c", "#include <quadlist/quadlist.h>\n" + C_HEADERS + C_USE, True),
    ("C++: quadlist.h and quadlist.hpp among the libraries' headers", "c++",
     CXX_HEADERS + "#include <quadlist/quadlist.hpp>\n" + CXX_USE, True),
    ("C++: quadlist.hpp first", "c++",
     "#include <quadlist/quadlist.hpp>\n" + CXX_HEADERS + CXX_USE, True),
    ("C: an int has no kind", "c",
     "#include <quadlist/quadlist.h>\nint f(char *b) { return quadlist_format(b, 8, 1); }\n", False),
    ("C: a pointer has no kind", "c",
     "#include <quadlist/quadlist.h>\nint f(char *b) { return quadlist_format(b, 8, b); }\n", False),
    ("C: a long has no kind", "c",
     "#include <quadlist/quadlist.h>\nint f(char *b, long x) { return quadlist_format_flags(b, 8, x, 0); }\n",
     False),
]
for what, expr in [("an int", "1"), ("a char", "'c'"), ("a bool", "true"), ("a long", "1L"),
                   ("an unsigned", "1u"), ("a complex int", "std::complex<int>(1)")]:
    CASES += [
        ("C++: record << %s" % what, "c++",
         "#include <quadlist/quadlist.hpp>\nvoid f() { quadlist::record(6) << %s; }\n" % expr, False),
        ("C++: to_list_chars of %s" % what, "c++",
         "#include <quadlist/quadlist.hpp>\nvoid f(char *b) { quadlist::to_list_chars(b, b + 9, %s); }\n" % expr,
         False),
        ("C++: format of %s" % what, "c++",
         "#include <quadlist/quadlist.hpp>\nvoid f() { quadlist::format(%s); }\n" % expr, False),
    ]
if have_fmt:
    CASES += [
        ("{fmt}: list items", "c++",
         "#include <quadlist/fmt.h>\nstd::string f() { return fmt::format(\"{} {}\", "
         "quadlist::list(1.0), quadlist::list(std::complex<float>(1), quadlist::flags::trim)); }\n",
         True),
        ("{fmt}: fill, align and width of a list field", "c++",
         "#include <quadlist/fmt.h>\nstd::string f() { return fmt::format(\"{:*>50}\", quadlist::list(1.0)); }\n",
         True),
        ("{fmt}: a precision of a list field is refused", "c++",
         "#include <quadlist/fmt.h>\nstd::string f() { return fmt::format(\"{:.3}\", quadlist::list(1.0)); }\n",
         False),
        ("{fmt}: a plain value and binary128 with a floating-point specification", "c++",
         "#include <quadlist/fmt.h>\nstd::string f() { return fmt::format(\"{:+.3e} {:a}\", "
         "quadlist::value(1.0L), (__float128)1); }\n",
         True),
        ("{fmt}: a type a real value has not is refused", "c++",
         "#include <quadlist/fmt.h>\nstd::string f() { return fmt::format(\"{:d}\", quadlist::value(1.0)); }\n",
         False),
    ]


# The headers are for clang users too: where clang is installed, every case
# is compiled by it as well.
CLANG = next(((c, cx) for c, cx in [("clang", "clang++"), ("clang-14", "clang++-14")]
              if shutil.which(c) and shutil.which(cx)), None)
COMPILERS = [(cc, cxx)] + ([CLANG] if CLANG else [])


def compile_case(tmp, index, case):
    name, lang, source, ok = case
    path = os.path.join(tmp, "case%d.%s" % (index, "c" if lang == "c" else "cpp"))
    with open(path, "w") as f:
        f.write(source)
    std = ["-std=c11"] if lang == "c" else ["-std=c++20"]
    for c, cx in COMPILERS:
        cmd = [c if lang == "c" else cx, *std, "-Wall", "-Wextra", "-Werror", "-fsyntax-only",
               "-I", src_inc, "-I", build_inc, path]
        r = subprocess.run(cmd, capture_output=True, text=True)
        if (r.returncode == 0) != ok:
            return "%s (%s): %s\n%s" % (name, cmd[0], "does not compile" if ok else "compiles",
                                         r.stderr[:1500])
    return None


with tempfile.TemporaryDirectory(prefix="quadlist-compile-") as tmp:
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        results = pool.map(lambda ic: compile_case(tmp, *ic), enumerate(CASES))
        failures = [r for r in results if r]
for f in failures:
    print("FAIL", f)
print("%d cases, %s, %d failures" % (len(CASES), " and ".join(c[1] for c in COMPILERS), len(failures)))
sys.exit(1 if failures else 0)
