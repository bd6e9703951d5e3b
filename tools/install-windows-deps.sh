#!/bin/sh
# Installs what the 32-bit Windows build needs: the i686 mingw-w64 cross
# compiler (posix-threads variant) and a 32-bit Wine to run the result.
# Safe to run repeatedly; does nothing when everything is present.
# Must run as root; never asks questions (CI has no stdin).
set -eu

need_compiler=0
need_wine=0
command -v i686-w64-mingw32-g++-posix >/dev/null 2>&1 || need_compiler=1
# wine32 provides the 32-bit loader; the plain "wine" launcher comes with "wine".
if ! command -v wine >/dev/null 2>&1 || ! dpkg -s wine32:i386 >/dev/null 2>&1; then
    need_wine=1
fi

if [ "$need_compiler" = 0 ] && [ "$need_wine" = 0 ]; then
    exit 0
fi

if [ "$(id -u)" != 0 ]; then
    echo "install-windows-deps: must run as root to install packages" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
if [ "$need_wine" = 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi
apt-get update -q
pkgs=""
[ "$need_compiler" = 1 ] && pkgs="$pkgs g++-mingw-w64-i686-posix"
[ "$need_wine" = 1 ] && pkgs="$pkgs wine wine32:i386"
# shellcheck disable=SC2086
apt-get install -y -q --no-install-recommends $pkgs
