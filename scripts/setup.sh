#!/usr/bin/env bash
# Installs the Debian packages the build needs when any is missing.
# Usage: scripts/setup.sh [package...]   (default: everything the checks use)
set -euo pipefail

wanted=("$@")
if [ ${#wanted[@]} -eq 0 ]; then
  wanted=(cmake ninja-build make g++ git libedit-dev libboost-context-dev libgtest-dev libbenchmark-dev clang libclang-rt-14-dev clang-format clang-tidy
    nlohmann-json3-dev python3 python3-pil librsvg2-bin libxml2-utils fonts-dejavu-core chromium)
fi

missing=()
for package in "${wanted[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# The trace viewer the tests import every trace into, pinned: its own
# release, unpacked where the tests look for it.
speedscope_version=1.25.0
speedscope_home=${PRINTSIM_SPEEDSCOPE:-$HOME/.cache/printsim/speedscope-$speedscope_version}
install_speedscope() {
  [ -f "$speedscope_home/dist/release/index.html" ] && return 0
  # npm comes with Node.js where Node.js is installed from its own packages,
  # and as Debian's package of its own elsewhere.
  if ! command -v npm >/dev/null; then
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends npm >/dev/null
  fi
  local scratch
  scratch=$(mktemp -d)
  (cd "$scratch" && npm pack --silent "speedscope@$speedscope_version" >/dev/null && tar xzf ./*.tgz)
  mkdir -p "$(dirname "$speedscope_home")"
  rm -rf "$speedscope_home"
  mv "$scratch/package" "$speedscope_home"
  rm -rf "$scratch"
}

# DevTools' own trace engine, as its Performance panel reads a trace,
# pinned, installed with what it needs where the tests look for it.
trace_engine_version=0.0.71
trace_engine_home=${PRINTSIM_TRACE_ENGINE_HOME:-$HOME/.cache/printsim/trace-engine-$trace_engine_version}
install_trace_engine() {
  [ -f "$trace_engine_home/node_modules/@paulirish/trace_engine/models/trace/trace.js" ] && return 0
  mkdir -p "$trace_engine_home"
  npm install --silent --no-audit --no-fund --prefix "$trace_engine_home" \
    "@paulirish/trace_engine@$trace_engine_version" >/dev/null
}

install_readers() {
  install_speedscope
  install_trace_engine
}

if [ ${#missing[@]} -eq 0 ]; then
  [ "$#" -gt 0 ] || install_readers
  exit 0
fi

echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
# Wine's 32-bit part comes from the i386 architecture.
if [[ " ${missing[*]} " == *" wine32 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
[ "$#" -gt 0 ] || install_readers
