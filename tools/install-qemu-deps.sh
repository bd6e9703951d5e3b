#!/bin/sh
# Installs what a Linux cross build run under user-mode emulation needs:
#   tools/install-qemu-deps.sh aarch64|s390x
# Debian's cross compiler for the target (with the target's libstdc++, libgcc
# and libbacktrace) and qemu-user to run the result on this machine.
# Safe to run repeatedly; does nothing when everything is present.
# Must run as root; never asks questions (CI has no stdin).
set -eu

arch=${1:?usage: install-qemu-deps.sh aarch64|s390x}
case "$arch" in
    aarch64 | s390x) ;;
    *) echo "install-qemu-deps: unknown target $arch" >&2; exit 2 ;;
esac

pkgs=""
command -v "$arch-linux-gnu-g++" >/dev/null 2>&1 || pkgs="$pkgs g++-$arch-linux-gnu"
command -v "qemu-$arch" >/dev/null 2>&1 || pkgs="$pkgs qemu-user"

[ -z "$pkgs" ] && exit 0

if [ "$(id -u)" != 0 ]; then
    echo "install-qemu-deps: must run as root to install$pkgs" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
if [ -z "$(ls -A /var/lib/apt/lists 2>/dev/null | grep -v '^lock$\|^partial$\|^auxfiles$')" ] ||
   ! apt-get install -y -q --no-install-recommends $pkgs; then
    apt-get update -q
    apt-get install -y -q --no-install-recommends $pkgs
fi
