#!/usr/bin/env bash
# Installs what building and running need, builds TOLMAV and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh run
# The window and tolmav-calc only: the tests and benchmarks need the test
# toolchain (scripts/test.sh turns them back on).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLMAV_BUILD_TESTS=OFF -DTOLMAV_BUILD_BENCH=OFF >/dev/null
cmake --build build
if [ -x build/ui/TOLMAV ]; then
  exec build/ui/TOLMAV
fi
echo "tolmav-calc 0.5 10 5:"
exec build/cli/tolmav-calc 0.5 10 5
