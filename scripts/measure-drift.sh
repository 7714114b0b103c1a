#!/usr/bin/env bash
# Measures how far the designed digits drift from the exact probabilities:
# builds bench/drift_measure (release) and runs it with a fixed seed, printing
# Markdown tables. Takes a few minutes on two cores; not part of CI.
#   bash scripts/measure-drift.sh [--seed S] [--scale F] [--long]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target drift_measure >/dev/null
exec build/bench/drift_measure "$@"
