#!/usr/bin/env bash
# For information only: how many inputs print other lines when the x87
# unit's own logarithm and exponential take the place of the model
# (TOLMAV_X87_TRANSCENDENTALS=ON, build-x87-hardware/), on the processor at
# hand. The recorded extreme inputs of tests/recorded_inputs.txt, each named
# when it differs, then `count` random ones (the inputs of
# compare-binaries.sh). Such a difference is a fact about this processor,
# not a fault of the program: this script never fails on one.
# Usage: scripts/compare-x87.sh [count, default 1000] [seed]
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-1000}
seed=${2:-23}
native=build
hardware=build-x87-hardware
if [ ! -x "$native/cli/tolmav-calc" ]; then
  cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$native" -j2 --target tolmav-calc >/dev/null
cmake -S . -B "$hardware" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLMAV_BUILD_UI=OFF -DTOLMAV_BUILD_BENCH=OFF \
  -DTOLMAV_BUILD_TESTS=OFF -DTOLMAV_SOFT_EXTENDED=OFF -DTOLMAV_X87_TRANSCENDENTALS=ON >/dev/null
cmake --build "$hardware" -j2 --target tolmav-calc >/dev/null

vendor=$(sed -n 's/^vendor_id[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
family=$(sed -n 's/^cpu family[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
echo "processor: $vendor family $family ($model)"

TOLMAV_COMPARE_INPUTS=tests/recorded_inputs.txt \
  bash scripts/compare-binaries.sh "$native/cli/tolmav-calc" "$hardware/cli/tolmav-calc" |
  sed 's/^compare-binaries:/compare-x87: recorded inputs:/' || true
bash scripts/compare-binaries.sh "$native/cli/tolmav-calc" "$hardware/cli/tolmav-calc" "$count" "$seed" |
  sed 's/^compare-binaries:/compare-x87: random inputs:/' || true
echo "compare-x87: information only; the printed digits are the model's on every processor"
