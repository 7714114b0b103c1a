#!/usr/bin/env bash
# What the software extended layer changes in printed lines: tolmav-calc
# built with the x87 unit (build/) and with the software layer on the same
# x86 machine (build-soft/), run on the same random inputs, output compared
# byte for byte. Usage: scripts/compare-soft.sh [count, default 1000] [seed]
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

# p of every kind the window meets (ordinary, 10^-k, 1 - 10^-k, the largest
# doubles below 1), n up to 20000 (some negative), r around n p and anywhere,
# and n <= 0 < r, whose terms reach 10^300 and print every digit.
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
    print p, n, r
  }
}' >"$soft/compare-inputs.txt"

same=0
different=0
while read -r p n r; do
  want=$("$native/cli/tolmav-calc" "$p" "$n" "$r" 2>&1; echo "status $?")
  got=$("$soft/cli/tolmav-calc" "$p" "$n" "$r" 2>&1; echo "status $?")
  if [ "$got" == "$want" ]; then
    same=$((same + 1))
  else
    different=$((different + 1))
    echo "DIFFERENT: $p $n $r"
    diff <(echo "$want") <(echo "$got") || true
  fi
done <"$soft/compare-inputs.txt"
echo "compare-soft: $same inputs print the same, $different differently"
