#!/usr/bin/env bash
# Measures how far the printed digits drift from the exact probabilities
# (bench/drift_measure), then how accurate the evaluation behind --exact is
# (bench/exact_accuracy). Release build, fixed seed, Markdown output; a few
# minutes on two cores. Run by hand, not part of CI.
#   bash scripts/measure-drift.sh [--seed S] [--scale F] [--long]
# --scale multiplies the sample sizes; --long adds the printed sum for
# p = 0.5, r = n at n = 10^9 and 2^31 - 1 (about half a minute more).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target drift_measure exact_accuracy >/dev/null
build/bench/drift_measure "$@"
echo
accuracy_args=()
while [ $# -gt 0 ]; do
  case $1 in
    --seed | --scale) accuracy_args+=("$1" "$2"); shift 2 ;;
    *) shift ;;
  esac
done
build/bench/exact_accuracy "${accuracy_args[@]}"
