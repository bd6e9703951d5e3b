"""The installed package, as its users meet it.

Installs the build into a temporary prefix that has some folders already (as
/usr/local has bin, lib and share/man/man1 on a fresh system), and builds the
examples against it: with CMake (find_package, shared by default and static
on request), with pkg-config (shared, and --static into a fully static
program), as a shared object that links the static library, and from the
sources with add_subdirectory; a project in C alone links quadlist::quadlist
through find_package (with a version range) and through add_subdirectory, and
gets the same kind of library both ways.  Every program's output is checked
byte for byte.  The installed programs are stripped, and their backtraces
still find their debug information.  A staged installation of the same prefix
(DESTDIR) and its removal leave the first installation as it was, so does the
removal of a prefix never installed to; the last removal leaves exactly the
folders that were there before.

The steps run as `make install` and `make uninstall` run them: cmake
--install, and cmake/uninstall.cmake with the build tree's records, DESTDIR
in the environment.

usage: install_test.py BUILD_DIR SOURCE_DIR CMAKE PKG_CONFIG C_COMPILER CXX_COMPILER LIBDIR
"""
import atexit
import os
import re
import shutil
import subprocess
import sys
import tempfile

build_dir, source_dir, cmake, pkg_config, cc, cxx, libdir = sys.argv[1:8]
examples = os.path.join(source_dir, "examples")
here = os.path.dirname(os.path.abspath(__file__))
# A sanitizer build's library links only into instrumented programs, and
# never into fully static ones.
extra = os.environ.get("CFLAGS", "").split() + os.environ.get("LDFLAGS", "").split()
sanitized = any(f.startswith("-fsanitize") for f in extra)


def field(text, before, after):
    return " " * before + text + " " * after


# The records of examples/records.c: a record begins with one blank, items
# are separated by one blank, adjacent character items touch, and every record
# ends with CR LF.  Field layouts: binary64 1/3 in 25 characters, binary128 1/3
# in 45, binary32 3 in 16, and the complex (1, 3) of kind 16 in 93 with its
# parts in compact form.
Q_ONE = "1.00000000000000000000000000000000000"
Q_THREE = "3.00000000000000000000000000000000000"
THIRD_D = field("0.33333333333333331", 1, 5)
RECORDS = b"".join(
    (r + "\r\n").encode()
    for r in [
        " quadlist",
        " third = " + THIRD_D,
        " " + field("0.333333333333333333333333333333333317", 1, 6) + " " + field("3.00000000", 2, 4),
        " " + field("(" + Q_ONE + "," + Q_THREE + ")", 16, 0),
        "",
    ]
)
# examples/format.c: fields between brackets; the fourth is cut to 7
# characters of the 30 of a kind-10 E-layout field, whose length follows.
FORMAT_C = "".join(l + "\n" for l in [
    "[" + THIRD_D + "]",
    "[+0.100000001]",
    "[" + field("(1,0000000000000000;-0,50000000000000000)", 12, 0) + "]",
    "[  1.000] 30",
    "[0.333333333333333333333333333333333317]",
]).encode()
FORMAT_CPP = ("".join(l + "\n" for l in [
    "[2.50000000]",
    "[" + field("(1.0000000000000000,-2.0000000000000000)", 13, 0) + "]",
    "[+0.333333333333333333342      ]",
]) + " third = " + THIRD_D + " " + field("0.333333343", 1, 4) + "\r\n").encode()
FORMAT_FMT = ("[" + THIRD_D + "]\n[(0.500000000,3.00000000)]\n").encode()
PLUGIN = (" plugin " + THIRD_D + "\r\n11 [0.250000000]\n").encode()

failures = []


def check(what, got, want):
    if got != want:
        failures.append(f"{what}: output differs\n  got      {got!r}\n  expected {want!r}")


def run(cmd, **kw):
    r = subprocess.run(cmd, capture_output=True, **kw)
    if r.returncode != 0:
        for f in failures:
            print(f)
        sys.exit(f"command failed ({r.returncode}): {' '.join(cmd)}\n"
                 f"{r.stdout.decode(errors='replace')}{r.stderr.decode(errors='replace')}")
    return r.stdout


def needed(path):
    """The shared libraries a program or shared object names."""
    out = run(["readelf", "-d", path]).decode()
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)


def check_links(what, path, shared):
    libs = needed(path)
    if shared and "libquadlist.so.0" not in libs:
        failures.append(f"{what}: does not link libquadlist.so.0 ({libs})")
    if not shared and any(l.startswith("libquadlist") for l in libs):
        failures.append(f"{what}: links the shared library ({libs})")


def contents(root):
    """Every file (with its bytes) and folder below root, by relative path."""
    found = {}
    for d, dirs, files in os.walk(root):
        for n in dirs:
            found[os.path.relpath(os.path.join(d, n), root)] = None
        for n in files:
            path = os.path.join(d, n)
            with open(path, "rb") as f:
                found[os.path.relpath(path, root)] = f.read()
    return found


def install(prefix, destdir=""):
    run([cmake, "--install", build_dir, "--prefix", prefix], env=dict(os.environ, DESTDIR=destdir))


def uninstall(prefix, destdir=""):
    """cmake/uninstall.cmake for DESTDIR joined to prefix: (status, output)."""
    r = subprocess.run([cmake, f"-DMANIFEST_DIR={manifest_dir}", f"-DPREFIX={prefix}", "-P",
                        os.path.join(source_dir, "cmake", "uninstall.cmake")],
                       capture_output=True, env=dict(os.environ, DESTDIR=destdir))
    return r.returncode, (r.stdout + r.stderr).decode(errors="replace")


def sections(path):
    out = run(["readelf", "-S", "-W", path]).decode()
    return set(re.findall(r"\]\s+(\.\S+)", out))


def build_examples(what, build, *options):
    run([cmake, "-S", examples, "-B", build, f"-DCMAKE_C_COMPILER={cc}",
         f"-DCMAKE_CXX_COMPILER={cxx}", *options])
    run([cmake, "--build", build, "-j", "4"])
    check(f"{what}: records", run([os.path.join(build, "records")]), RECORDS)
    check(f"{what}: format.c", run([os.path.join(build, "format_c")]), FORMAT_C)
    check(f"{what}: format.cpp", run([os.path.join(build, "format_cpp")]), FORMAT_CPP)
    if os.path.exists(os.path.join(build, "format_fmt")):
        check(f"{what}: format_fmt.cpp", run([os.path.join(build, "format_fmt")]), FORMAT_FMT)
    return build


manifest = os.path.join(build_dir, "install_manifest.txt")
manifest_dir = os.path.join(build_dir, "install-manifests")
INSTALLED = ["include/quadlist/quadlist.h", "include/quadlist/runtime.h",
             "include/quadlist/quadlist.hpp",
             "include/quadlist/fmt.h", "include/quadlist/version.h",
             f"{libdir}/libquadlist.a", f"{libdir}/libquadlist.so", f"{libdir}/libquadlist.so.0",
             "bin/quadfmt", "bin/quaddemo", "bin/.debug/quadfmt.debug", "bin/.debug/quaddemo.debug",
             "share/man/man1/quadfmt.1", "share/doc/quadlist/LICENSE",
             f"{libdir}/cmake/quadlist/quadlist-config.cmake",
             f"{libdir}/cmake/quadlist/quadlist-config-version.cmake",
             f"{libdir}/pkgconfig/quadlist.pc"]
# The folders a fresh /usr/local has: an uninstallation must leave them.
EXISTING = ["bin", "lib", "share", "share/man", "share/man/man1"]



def forget_records(tmp):
    """Removes the build tree's records of installations below tmp."""
    escaped = tmp.replace("%", "%25").replace("/", "%2F")
    if os.path.isdir(manifest_dir):
        for name in os.listdir(manifest_dir):
            if name.startswith(escaped):
                os.remove(os.path.join(manifest_dir, name))


with tempfile.TemporaryDirectory(prefix="quadlist-install-") as tmp:
    atexit.register(forget_records, tmp)
    # The installations below write the build tree's manifest; a real
    # installation's manifest is put back afterwards, and the records of the
    # temporary places are removed.
    saved_manifest = None
    if os.path.exists(manifest):
        saved_manifest = os.path.join(tmp, "install_manifest.saved")
        shutil.copy(manifest, saved_manifest)
    prefix = os.path.join(tmp, "prefix")
    stage = os.path.join(tmp, "stage")
    lib = os.path.join(prefix, libdir)
    for d in EXISTING:
        os.makedirs(os.path.join(prefix, d))
    try:
        # Programs linked just before: an installation within the same second
        # as the link must still split fresh copies, the second one too.
        for program in ["quaddemo", "quadfmt"]:
            path = os.path.join(build_dir, "bin", program)
            if os.path.exists(path):
                os.utime(path)
        install(prefix)
        # Once more: the record still names the folders the first one made.
        install(prefix)
        installed = contents(prefix)
        missing = [rel for rel in INSTALLED if not os.path.isfile(os.path.join(prefix, rel))]
        if missing:
            failures.append(f"not installed: {missing}")

        # A staged installation of the same prefix, then its removal: only
        # the staged files go, and every folder the staging made.
        install(prefix, destdir=stage)
        staged = [rel for rel in INSTALLED
                  if not os.path.isfile(os.path.join(stage + prefix, rel))]
        if staged:
            failures.append(f"not installed under DESTDIR: {staged}")
        status, out = uninstall(prefix, destdir=stage)
        if status != 0:
            failures.append(f"uninstall with DESTDIR failed: {out}")
        if os.path.exists(stage):
            failures.append(f"left after uninstall with DESTDIR: {sorted(contents(stage))[:10]}")
        if contents(prefix) != installed:
            failures.append("uninstall with DESTDIR changed the installation without it")

        # A prefix never installed to: an error, and nothing removed.
        other = os.path.join(tmp, "other")
        status, out = uninstall(other)
        if status == 0 or "nothing to uninstall" not in out:
            failures.append(f"uninstall of a prefix never installed to: status {status}, {out!r}")
        if contents(prefix) != installed:
            failures.append("uninstall of another prefix changed the installation")
    finally:
        if saved_manifest:
            shutil.copy(saved_manifest, manifest)
        elif os.path.exists(manifest):
            os.remove(manifest)

    # The shared library: its SONAME, nothing exported but the public entry
    # points, each with a symbol version.
    so = os.path.join(lib, "libquadlist.so.0")
    dyn = run(["readelf", "-d", so]).decode()
    if "Library soname: [libquadlist.so.0]" not in dyn:
        failures.append("libquadlist.so.0 has no SONAME libquadlist.so.0")
    symbols = [line.split() for line in run(["nm", "-D", "--defined-only", so]).decode().splitlines()]
    exported = [f[2] for f in symbols if f[1] != "A"]  # "A": the version names themselves
    stray = [s for s in exported if not re.fullmatch(r"quadlist_\w+@@QUADLIST_[\d.]+", s)]
    if stray or not any(s.startswith("quadlist_format_real@@") for s in exported):
        failures.append(f"libquadlist.so exports {stray[:10]} (and {len(exported)} in all)")

    # The installed programs: stripped, their debug information in a file of
    # its own, which a backtrace still finds (a failed write, with the
    # backtrace asked for, reports the demonstration's own frames).
    for program in ["quaddemo", "quadfmt"]:
        path = os.path.join(prefix, "bin", program)
        have = sections(path)
        if ".debug_info" in have or ".symtab" in have or ".gnu_debuglink" not in have:
            failures.append(f"installed {program} not stripped with a debug link: {sorted(have)}")
        if ".debug_info" not in sections(os.path.join(prefix, "bin", ".debug", program + ".debug")):
            failures.append(f"bin/.debug/{program}.debug holds no debug information")
        if os.path.getsize(path) >= os.path.getsize(os.path.join(build_dir, "bin", program)):
            failures.append(f"installed {program} is not smaller than the build tree's")
    with open("/dev/full", "wb") as full:
        r = subprocess.run([os.path.join(prefix, "bin", "quaddemo")], stdout=full,
                           stderr=subprocess.PIPE,
                           env=dict(os.environ, GFORTRAN_ERROR_BACKTRACE="1"))
    report = r.stderr.decode(errors="replace")
    if not re.search(r"in MAIN__\n\tat \S*quaddemo\.cpp:\d+", report):
        failures.append(f"installed quaddemo: no symbolic backtrace in {report!r}")

    # One version throughout: header, pkg-config, CMake package, quadfmt.
    with open(os.path.join(prefix, "include/quadlist/version.h")) as f:
        header_version = re.search(r'QUADLIST_VERSION_STRING "([^"]+)"', f.read()).group(1)
    env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(lib, "pkgconfig"))
    pc_version = run([pkg_config, "--modversion", "quadlist"], env=env).decode().strip()
    with open(os.path.join(lib, "cmake/quadlist/quadlist-config-version.cmake")) as f:
        cmake_version = re.search(r'PACKAGE_VERSION "([^"]+)"', f.read()).group(1)
    tool_version = run([os.path.join(prefix, "bin", "quadfmt"), "--version"]).decode().splitlines()[0].split()[-1]
    if not header_version == pc_version == cmake_version == tool_version:
        failures.append(f"versions differ: header {header_version}, pkg-config {pc_version}, "
                        f"CMake {cmake_version}, quadfmt --version {tool_version}")

    # CMake consumers: quadlist::quadlist is the shared library, or the
    # static one on request.
    b = build_examples("find_package", os.path.join(tmp, "ex-shared"), f"-DCMAKE_PREFIX_PATH={prefix}")
    check_links("find_package", os.path.join(b, "records"), True)
    # A program linked with the shared library needs its symbol version.
    if "QUADLIST_0" not in run(["readelf", "-V", "-W", os.path.join(b, "records")]).decode():
        failures.append("find_package: records needs no version of libquadlist.so.0")
    b = build_examples("find_package static", os.path.join(tmp, "ex-static"),
                       f"-DCMAKE_PREFIX_PATH={prefix}", "-Dquadlist_USE_STATIC_LIBS=ON")
    check_links("find_package static", os.path.join(b, "records"), False)

    # pkg-config consumers: a plain C compile and link, shared by default.
    run_env = dict(os.environ, LD_LIBRARY_PATH=lib)
    flags = run([pkg_config, "--cflags", "--libs", "quadlist"], env=env).decode().split()
    exe = os.path.join(tmp, "records-pc")
    run([cc, *extra, os.path.join(examples, "records.c"), *flags, "-o", exe])
    check_links("pkg-config", exe, True)
    check("pkg-config", run([exe], env=run_env), RECORDS)
    exe = os.path.join(tmp, "format-pc")
    run([cc, *extra, os.path.join(examples, "format.c"), *flags, "-o", exe])
    check("pkg-config format.c", run([exe], env=run_env), FORMAT_C)
    static_flags = run([pkg_config, "--cflags", "--libs", "--static", "quadlist"], env=env).decode().split()
    if not sanitized:
        exe = os.path.join(tmp, "records-pc-static")
        run([cc, os.path.join(examples, "records.c"), *static_flags, "-static", "-o", exe])
        if needed(exe):
            failures.append(f"pkg-config --static: not a static program ({needed(exe)})")
        check("pkg-config --static", run([exe]), RECORDS)

    # A shared object with the static library inside, and a program using it.
    plugin = os.path.join(tmp, "libplugin.so")
    libs_private = [f for f in static_flags if f not in ("-lquadlist",) and not f.startswith("-L")]
    run([cc, *extra, "-shared", "-fPIC", os.path.join(here, "plugin.c"), "-I",
         os.path.join(prefix, "include"), os.path.join(lib, "libquadlist.a"), *libs_private,
         "-o", plugin])
    check_links("plugin", plugin, False)
    exe = os.path.join(tmp, "plugin-main")
    run([cc, *extra, os.path.join(here, "plugin_main.c"), "-L", tmp, "-lplugin",
         f"-Wl,-rpath,{tmp}", "-o", exe])
    check("shared object with the static library", run([exe]), PLUGIN)

    # The sources inside another project: tests and install off, programs
    # not built unless asked for.
    b = build_examples("add_subdirectory", os.path.join(tmp, "ex-subdir"),
                       f"-DQUADLIST_SOURCE_DIR={source_dir}")
    sub = os.path.join(b, "quadlist")
    if os.path.exists(os.path.join(sub, "tests")) or os.path.exists(os.path.join(sub, "bin", "quaddemo")):
        failures.append("add_subdirectory: the tests or the programs were built")
    with open(os.path.join(b, "CMakeCache.txt")) as f:
        cache = f.read()
    if "QUADLIST_INSTALL:BOOL=OFF" not in cache or "QUADLIST_TESTS:BOOL=OFF" not in cache:
        failures.append("add_subdirectory: QUADLIST_TESTS or QUADLIST_INSTALL not off")

    # A project in C alone: the same library through find_package (with a
    # version range) and through add_subdirectory, shared by default and
    # static on request; a range outside the version is refused.
    c_project = os.path.join(here, "c_project")
    for static in (False, True):
        for how, option in [("find_package", f"-DCMAKE_PREFIX_PATH={prefix}"),
                            ("add_subdirectory", f"-DQUADLIST_SOURCE_DIR={source_dir}")]:
            what = f"C project, {how}{', static' if static else ''}"
            b = os.path.join(tmp, f"c-{how}-{int(static)}")
            run([cmake, "-S", c_project, "-B", b, f"-DCMAKE_C_COMPILER={cc}",
                 f"-DQUADLIST_EXAMPLES={examples}", "-DQUADLIST_VERSION=0.1...<1.0",
                 f"-Dquadlist_USE_STATIC_LIBS={'ON' if static else 'OFF'}", option])
            run([cmake, "--build", b, "-j", "4"])
            check_links(what, os.path.join(b, "records"), not static)
            check(what, run([os.path.join(b, "records")], env=run_env), RECORDS)
    r = subprocess.run([cmake, "-S", c_project, "-B", os.path.join(tmp, "c-range"),
                        f"-DCMAKE_C_COMPILER={cc}", f"-DQUADLIST_EXAMPLES={examples}",
                        "-DQUADLIST_VERSION=1.0...<2.0", f"-DCMAKE_PREFIX_PATH={prefix}"],
                       capture_output=True)
    if r.returncode == 0:
        failures.append("find_package(quadlist 1.0...<2.0) accepted version 0.1")

    # The installed tool runs on its own.
    got = run([os.path.join(prefix, "bin", "quadfmt"), "a:installed", "a:", "a:ok"])
    if got != b" installedok\r\n":
        failures.append(f"installed quadfmt: got {got!r}")

    # Uninstalling leaves the prefix as it was before.
    status, out = uninstall(prefix)
    if status != 0:
        failures.append(f"uninstall failed: {out}")
    left = sorted(contents(prefix))
    if left != sorted(EXISTING):
        failures.append(f"after uninstall: {left[:12]}, expected {EXISTING}")

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
