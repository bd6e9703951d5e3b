"""Installs the build into a temporary prefix, builds examples/records.c
against it twice (CMake find_package, pkg-config) and checks the program's
output byte for byte; also runs the installed quadfmt.

usage: install_test.py BUILD_DIR SOURCE_DIR CMAKE PKG_CONFIG C_COMPILER CXX_COMPILER LIBDIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

build_dir, source_dir, cmake, pkg_config, cc, cxx, libdir = sys.argv[1:8]


def field(text, before, after):
    return " " * before + text + " " * after


# The records of examples/records.c: a record begins with one blank, items
# are separated by one blank, adjacent character items touch, and every record
# ends with CR LF.  Field layouts: binary64 1/3 in 25 characters, binary128 1/3
# in 45, binary32 3 in 16, and the complex (1, 3) of kind 16 in 93 with its
# parts in compact form.
Q_ONE = "1.00000000000000000000000000000000000"
Q_THREE = "3.00000000000000000000000000000000000"
EXPECTED = b"".join(
    (r + "\r\n").encode()
    for r in [
        " quadlist",
        " third = " + field("0.33333333333333331", 1, 5),
        " " + field("0.333333333333333333333333333333333317", 1, 6) + " " + field("3.00000000", 2, 4),
        " " + field("(" + Q_ONE + "," + Q_THREE + ")", 16, 0),
        "",
    ]
)

failures = []


def check(what, got):
    if got != EXPECTED:
        failures.append(f"{what}: output differs\n  got      {got!r}\n  expected {EXPECTED!r}")


def run(cmd, **kw):
    r = subprocess.run(cmd, capture_output=True, **kw)
    if r.returncode != 0:
        sys.exit(f"command failed ({r.returncode}): {' '.join(cmd)}\n"
                 f"{r.stdout.decode(errors='replace')}{r.stderr.decode(errors='replace')}")
    return r.stdout


with tempfile.TemporaryDirectory(prefix="quadlist-install-") as tmp:
    prefix = os.path.join(tmp, "prefix")
    run([cmake, "--install", build_dir, "--prefix", prefix])

    for rel in ["include/quadlist/quadlist.h", f"{libdir}/libquadlist.a", "bin/quadfmt",
                "bin/quaddemo", f"{libdir}/cmake/quadlist/quadlist-config.cmake",
                f"{libdir}/cmake/quadlist/quadlist-config-version.cmake",
                f"{libdir}/pkgconfig/quadlist.pc"]:
        if not os.path.isfile(os.path.join(prefix, rel)):
            failures.append(f"not installed: {rel}")

    # CMake consumer.
    example_build = os.path.join(tmp, "example")
    run([cmake, "-S", os.path.join(source_dir, "examples"), "-B", example_build,
         f"-DCMAKE_PREFIX_PATH={prefix}", f"-DCMAKE_C_COMPILER={cc}",
         f"-DCMAKE_CXX_COMPILER={cxx}"])
    run([cmake, "--build", example_build])
    check("find_package build", run([os.path.join(example_build, "records")]))

    # pkg-config consumer: a plain C compile and link.
    if shutil.which(pkg_config) is None:
        sys.exit("pkg-config not found (Debian package pkg-config)")
    env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(prefix, libdir, "pkgconfig"))
    flags = run([pkg_config, "--cflags", "--libs", "quadlist"], env=env).decode().split()
    exe = os.path.join(tmp, "records-pc")
    # CFLAGS and LDFLAGS (which CMake takes up by itself above) carry the
    # instrumentation of a sanitizer build to the consumers of its library.
    extra = os.environ.get("CFLAGS", "").split() + os.environ.get("LDFLAGS", "").split()
    run([cc, *extra, os.path.join(source_dir, "examples", "records.c"), *flags, "-o", exe])
    check("pkg-config build", run([exe]))

    # The installed tool runs on its own.
    got = run([os.path.join(prefix, "bin", "quadfmt"), "a:installed", "a:", "a:ok"])
    if got != b" installedok\r\n":
        failures.append(f"installed quadfmt: got {got!r}")

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
