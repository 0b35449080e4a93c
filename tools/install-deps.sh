#!/bin/sh
# Installs the Debian packages that building, running and testing ZUV need.
set -e
SUDO=
[ "$(id -u)" = 0 ] || SUDO=sudo
PACKAGES="build-essential cmake cc65 libgtest-dev libgmock-dev libbenchmark-dev \
libx11-dev libxext-dev libxtst-dev libpng-dev libasound2-dev libadplug-dev pkg-config \
xvfb x11-utils valgrind \
qemu-system-x86 linux-image-amd64 busybox-static cpio \
clang-14 libclang-rt-14-dev"
missing=
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
fi
