#!/usr/bin/env bash
# Two tolmav-calc binaries on the same random inputs, output and exit status
# compared byte for byte: for a change that must not move a printed digit
# (say, the build of main against a branch's, or the two extended layers in
# compare-soft.sh). p of every kind the window meets (ordinary, 10^-k,
# 1 - 10^-k, the largest doubles below 1), n up to 20000 (some negative), r
# around n p and anywhere, n <= 0 < r, whose terms reach 10^300 and print
# every digit, and one in ten with n up to 10^8 near the mean.
# Usage: scripts/compare-binaries.sh OLD NEW [count, default 500] [seed]
# With TOLMAV_COMPARE_INPUTS=FILE, the lines "P N R" of FILE instead of the
# random ones.
set -euo pipefail
old=$1
new=$2
count=${3:-500}
seed=${4:-17}
inputs=$(mktemp)
trap 'rm -f "$inputs"' EXIT

if [ -n "${TOLMAV_COMPARE_INPUTS:-}" ]; then
  cp "$TOLMAV_COMPARE_INPUTS" "$inputs"
else
awk -v count="$count" -v seed="$seed" 'BEGIN {
  srand(seed)
  for (k = 0; k < count; k++) {
    kind = int(rand() * 6)
    if (kind == 0) p = sprintf("%.17g", rand())
    else if (kind == 1) p = sprintf("1e-%d", 1 + int(rand() * 30))
    else if (kind == 2) p = sprintf("0.%s", substr("99999999999999999", 1, 1 + int(rand() * 16)))
    else if (kind == 3) p = sprintf("%.3f", rand())
    else if (kind == 4) p = "0.9999999999999999"
    else p = sprintf("%.17g", 1 - rand() * 1e-6)
    n = int(rand() * rand() * 20000) - (rand() < 0.05 ? 100 : 0)
    r = (rand() < 0.5) ? int(n * rand()) : int(rand() * (n + 1500)) - 50
    if (rand() < 0.15) { n = -int(rand() * 60); r = int(rand() * 300) }  # huge terms, all digits printed
    if (rand() < 0.1) {  # large n, r within a few standard deviations of the mean
      p = sprintf("%.17g", rand())
      n = int(exp(log(1e4) + rand() * log(1e4)))
      r = int(n * p + (rand() - 0.5) * 8 * sqrt(n * p * (1 - p) + 1))
    }
    print p, n, r
  }
}' >"$inputs"
fi

same=0
different=0
while read -r p n r; do
  want=$("$old" "$p" "$n" "$r" 2>&1; echo "status $?")
  got=$("$new" "$p" "$n" "$r" 2>&1; echo "status $?")
  if [ "$got" == "$want" ]; then
    same=$((same + 1))
  else
    different=$((different + 1))
    echo "DIFFERENT: $p $n $r"
    diff <(echo "$want") <(echo "$got") || true
  fi
done <"$inputs"
echo "compare-binaries: $same inputs print the same, $different differently"
[ "$different" -eq 0 ]
