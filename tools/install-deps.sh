#!/bin/sh
# Makes sure the Debian packages a build needs are installed:
#   tools/install-deps.sh run    what `make run` needs: compilers, make, CMake
#   tools/install-deps.sh test [BUILD]   and what `make test` needs besides;
#                                        then configures BUILD again, if it
#                                        exists, so that it finds the new ones
# Installs what is missing when run as root (non-interactively, as CI has no
# stdin); otherwise prints the one apt-get line to run and fails.  Does
# nothing on a system without dpkg, or when everything is present.
set -eu

mode=${1:-run}
command -v dpkg-query >/dev/null 2>&1 || exit 0

# g++ brings gcc, libstdc++, libquadmath and libgcc-*-dev with libbacktrace;
# the C library's static archive comes with libc6-dev.
pkgs="g++ make cmake libc6-dev"
# clang-14: the public headers are compiled by clang as well as g++.
if [ "$mode" = test ]; then
    pkgs="$pkgs pkg-config python3 libgtest-dev libfmt-dev valgrind clang-14"
fi

missing=""
for p in $pkgs; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    case "$status" in
        *" installed") ;;
        *) missing="$missing $p" ;;
    esac
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" != 0 ]; then
    echo "quadlist needs these packages; install them with:" >&2
    echo "  sudo apt-get install$missing" >&2
    exit 1
fi
echo "installing:$missing"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q >/dev/null
# shellcheck disable=SC2086
apt-get install -y -q --no-install-recommends $missing >/dev/null
build=${2:-}
if [ -n "$build" ] && [ -f "$build/CMakeCache.txt" ]; then
    cmake "$build" --log-level=WARNING >/dev/null
fi
