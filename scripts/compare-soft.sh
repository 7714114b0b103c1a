#!/usr/bin/env bash
# What the software extended layer changes in printed lines: tolmav-calc
# built with the x87 unit (build/) and with the software layer on the same
# x86 machine (build-soft/), run on the same random inputs, output compared
# byte for byte (the inputs of compare-binaries.sh); exits non-zero on any
# difference. Usage: scripts/compare-soft.sh [count, default 1000] [seed]
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-1000}
seed=${2:-12}
native=build
soft=build-soft
if [ ! -x "$native/cli/tolmav-calc" ]; then
  cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$native" -j2 --target tolmav-calc >/dev/null
cmake -S . -B "$soft" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLMAV_BUILD_UI=OFF -DTOLMAV_BUILD_BENCH=OFF \
  -DTOLMAV_SOFT_EXTENDED=ON >/dev/null
cmake --build "$soft" -j2 --target tolmav-calc >/dev/null

# The same random inputs through both, byte for byte; any difference fails.
exec bash scripts/compare-binaries.sh "$native/cli/tolmav-calc" "$soft/cli/tolmav-calc" "$count" "$seed"
