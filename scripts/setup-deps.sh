#!/usr/bin/env bash
# Installs what building and testing Tarsus needs on Debian 12, and nothing
# when it is all there already. Run as root (or with sudo available).
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qtbase5-dev libqt5webkit5-dev
  libdwarf-dev zlib1g-dev librapidxml-dev
  libcapstone-dev libunicorn-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  gcc-arm-none-eabi binutils-arm-none-eabi
  libnewlib-arm-none-eabi libstdc++-arm-none-eabi-newlib
  gdb-multiarch qemu-system-arm
  clang llvm lld
  fonts-dejavu-core
  # xmllint, which checks the register description files
  libxml2-utils
  # screenshots of the program under a virtual X server (xvfb-run needs xauth)
  xvfb xauth x11-apps imagemagick
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
command -v python3 >/dev/null 2>&1 || missing+=(python3)

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
