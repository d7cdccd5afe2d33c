#!/usr/bin/env bash
# Installs the Debian packages the build needs when any is missing.
# Usage: scripts/setup.sh [package...]   (default: everything the checks use)
set -euo pipefail

wanted=("$@")
if [ ${#wanted[@]} -eq 0 ]; then
  wanted=(cmake make g++ git libedit-dev libgtest-dev libbenchmark-dev clang libclang-rt-14-dev clang-format clang-tidy
    python3 librsvg2-bin libxml2-utils fonts-dejavu-core)
fi

missing=()
for package in "${wanted[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# Wine's 32-bit part comes from the i386 architecture.
if [[ " ${missing[*]} " == *" wine32 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
