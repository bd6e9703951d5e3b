#!/bin/sh
# Installs what the Linux aarch64 build needs: Debian's aarch64 cross
# compiler (with the target's libstdc++, libgcc and libbacktrace) and
# user-mode emulation to run the result on this machine.
# Safe to run repeatedly; does nothing when everything is present.
# Must run as root; never asks questions (CI has no stdin).
set -eu

pkgs=""
command -v aarch64-linux-gnu-g++ >/dev/null 2>&1 || pkgs="$pkgs g++-aarch64-linux-gnu"
command -v qemu-aarch64 >/dev/null 2>&1 || pkgs="$pkgs qemu-user"

[ -z "$pkgs" ] && exit 0

if [ "$(id -u)" != 0 ]; then
    echo "install-aarch64-deps: must run as root to install$pkgs" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
# An empty package list (a fresh machine) needs one update first; otherwise
# try the lists at hand and update only when they turn out stale.
# shellcheck disable=SC2086
if [ -z "$(ls -A /var/lib/apt/lists 2>/dev/null | grep -v '^lock$\|^partial$\|^auxfiles$')" ] ||
   ! apt-get install -y -q --no-install-recommends $pkgs; then
    apt-get update -q
    apt-get install -y -q --no-install-recommends $pkgs
fi
