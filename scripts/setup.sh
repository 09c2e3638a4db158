#!/bin/sh
# Installs what the project needs on a fresh Debian 12 machine (as root, or with sudo).
set -eu
# clang, its sanitizer and fuzzer runtimes (libclang-rt) and llvm-symbolizer (llvm) for the
# sanitized and fuzz builds
PACKAGES="cmake ninja-build g++ qtbase5-dev qtbase5-dev-tools libqt5svg5-dev libbenchmark-dev
          fonts-wqy-microhei xvfb xauth python3
          libqt5sql5-sqlite libqt5sql5-psql postgresql libquickfix-dev pkg-config
          clang libclang-rt-14-dev llvm-14"
missing=""
for p in $PACKAGES; do
    dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
if [ -n "$missing" ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO=sudo
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
