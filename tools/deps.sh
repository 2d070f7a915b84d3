#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, only when some are missing.
# usage: tools/deps.sh [run|test]
set -eu
packages="g++ cmake make pkg-config libgtest-dev libsdl1.2-dev libsdl-image1.2-dev libsdl-mixer1.2-dev
libenet-dev zlib1g-dev libgl1-mesa-dev libglu1-mesa-dev libx11-dev"
if [ "${1:-run}" = gen ]; then
  packages="$packages libfreetype-dev fonts-dejavu-core libjpeg62-turbo-dev"
fi
if [ "${1:-run}" = test ]; then
  packages="$packages clang clang-format libclang-rt-14-dev xvfb xauth mesa-utils xdotool sox tcl8.6"
fi
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "installing:$missing"
sudo=""
[ "$(id -u)" = 0 ] || sudo="sudo"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $missing
