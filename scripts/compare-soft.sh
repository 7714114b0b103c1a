#!/usr/bin/env bash
# The extended additions and products in software (build/, every build's
# default) against the same on the x87 unit (build-x87/, TOLMAV_SOFT_EXTENDED
# =OFF), both with the one model of the logarithm and the exponential: the
# same random inputs through tolmav-calc, output compared byte for byte (the
# inputs of compare-binaries.sh); exits non-zero on any difference.
# Usage: scripts/compare-soft.sh [count, default 1000] [seed]
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-1000}
seed=${2:-12}
native=build
x87=build-x87
if [ ! -x "$native/cli/tolmav-calc" ]; then
  cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$native" -j2 --target tolmav-calc >/dev/null
cmake -S . -B "$x87" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLMAV_BUILD_UI=OFF -DTOLMAV_BUILD_BENCH=OFF \
  -DTOLMAV_BUILD_TESTS=OFF -DTOLMAV_SOFT_EXTENDED=OFF -DTOLMAV_X87_TRANSCENDENTALS=OFF >/dev/null
cmake --build "$x87" -j2 --target tolmav-calc >/dev/null

# The same random inputs through both, byte for byte; any difference fails.
exec bash scripts/compare-binaries.sh "$native/cli/tolmav-calc" "$x87/cli/tolmav-calc" "$count" "$seed"
