#!/usr/bin/env bash
# The core built as WebAssembly (Debian's emscripten) and run under Node
# against the native x86 tolmav-calc, byte for byte (both compute with the
# same model of the logarithm and the exponential, so any difference fails): the recorded extreme inputs and `count` random ones of every
# kind (p outside 0...1 and unreadable, p near 0 and 1, negative n, r beyond
# n, n and r at the 32-bit limits). Then the time under Node of three long
# inputs, process start included.
# Before that, the C library operations the software layer relies on
# (tests/tools/libm_probe.cpp), WebAssembly's against the native glibc's:
# the exact ones bit for bit, the double log and exp within a unit.
# Usage: scripts/compare-wasm.sh [count, default 1000] [seed]
#
# Installs what the browser edition's build needs (scripts/setup.sh web)
# when missing. The WebAssembly build has no --exact mode (analysis/ is
# left out): tests/tools/calc_lines.cpp runs the default mode for many
# inputs in one process.
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-1000}
seed=${2:-$RANDOM}
native=build
out=build-wasm

bash scripts/setup.sh web

# Debian's emscripten runs its JavaScript tools with node, which finds
# Debian's JavaScript modules only here.
export NODE_PATH=/usr/share/nodejs

if [ ! -x "$native/cli/tolmav-calc" ]; then
  cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$native" -j2 --target tolmav-calc >/dev/null

# Only Boost's headers on the include path, not the rest of /usr/include.
mkdir -p "$out/include"
ln -sfn /usr/include/boost "$out/include/boost"
# The core's sources as core/CMakeLists.txt lists them.
mapfile -t core_sources < <(sed -n '/^add_library(tolmav_core/,/^)/p' core/CMakeLists.txt |
  grep -o '[a-z_0-9]*\.cpp' | grep -vx 'exact.cpp' | sed 's|^|core/|')
sources=("${core_sources[@]}" tests/tools/calc_lines.cpp)
program=$out/calc_lines.js
if [ ! -f "$program" ] || [ -n "$(find core tests/tools/calc_lines.cpp scripts/compare-wasm.sh -newer "$program" -print -quit)" ]; then
  echo "== WebAssembly build (em++ $(em++ -dumpversion))"
  # The project's floating-point flags; exceptions on, because starting a
  # thread throws there and the engine then works on the calling thread.
  # One file that Node loads without fetching anything, reading standard
  # input through Node itself.
  em++ -std=c++20 -O3 -DNDEBUG -ffp-contract=off -fno-fast-math -fexceptions \
    -DTOLMAV_SOFT_EXTENDED=1 -Icore -isystem "$out/include" \
    -sSINGLE_FILE=1 -sENVIRONMENT=node -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 \
    "${sources[@]}" -o "$program"
fi

echo "== the C library: WebAssembly against native"
probe=$out/libm_probe.js
if [ ! -f "$probe" ] || [ tests/tools/libm_probe.cpp -nt "$probe" ]; then
  em++ -std=c++20 -O2 -ffp-contract=off -sSINGLE_FILE=1 -sENVIRONMENT=node tests/tools/libm_probe.cpp -o "$probe"
  ${CXX:-g++} -std=c++20 -O2 -ffp-contract=off tests/tools/libm_probe.cpp -o "$out/libm_probe"
fi
"$out/libm_probe" 200000 >"$out/libm-native.txt"
node "$probe" 200000 >"$out/libm-wasm.txt"
# Fields 4 and 5 of a "d" line are log and exp, each within half a unit or
# so of the true value in either library: their bits may differ by one.
paste -d ' ' "$out/libm-native.txt" "$out/libm-wasm.txt" | awk '
  function low(h,   v, i) { v = 0; for (i = 9; i <= 16; i++) v = v * 16 + index("0123456789abcdef", substr(h, i, 1)) - 1; return v }
  {
    half = NF / 2
    for (i = 2; i <= half; i++) {
      a = $i; b = $(i + half)
      if (a == b) continue
      if ($1 == "d" && (i == 4 || i == 5) && substr(a, 1, 8) == substr(b, 1, 8) && (low(a) - low(b) == 1 || low(b) - low(a) == 1)) { unit++; continue }
      bad++
      if (bad <= 5) print "DIFFERENT: line " NR " field " i ": " a " " b
    }
  }
  END {
    printf "libm: %d lines; log and exp one unit apart in %d places; other differences: %d\n", NR, unit, bad
    exit bad > 0
  }'

# The inputs: the recorded extreme ones, then the random ones.
inputs=$out/compare-inputs.txt
cp tests/recorded_inputs.txt "$inputs"
recorded=$(wc -l <"$inputs")
# p of every kind (ordinary, 10^-k, 1 - 10^-k, the largest double below 1,
# outside 0...1, unreadable texts), n up to 20000 (some negative), r around
# n p and anywhere, n <= 0 < r (terms up to 10^300, every digit printed),
# and now and then n or r at the 32-bit limits. Where every term may raise
# a message (p outside 0...1, n < 0) r stays small.
awk -v count="$count" -v seed="$seed" 'BEGIN {
  srand(seed)
  limits[0] = 2147483647; limits[1] = -2147483648; limits[2] = 2147483646; limits[3] = 2147483648
  split("-2147483648 2147483648 -2147483647", negative_limits, " ")
  for (k = 0; k < count; k++) {
    kind = int(rand() * 8)
    bad = 0
    if (kind == 0) p = sprintf("%.17g", rand())
    else if (kind == 1) p = sprintf("1e-%d", 1 + int(rand() * 320))
    else if (kind == 2) p = sprintf("0.%s", substr("99999999999999999", 1, 1 + int(rand() * 16)))
    else if (kind == 3) p = sprintf("%.3f", rand())
    else if (kind == 4) p = (rand() < 0.5) ? "0.9999999999999999" : sprintf("%.17g", 1 - rand() * 1e-6)
    else if (kind == 5) p = sprintf("%.17g", rand() * 1e-280)
    else if (kind == 6) { split("-0.5 1.5 -1e-300 1.0000000000000002 abc 0x1p-3 0 1 1e400", bads, " "); p = bads[1 + int(rand() * 9)]; bad = 1 }
    else p = sprintf("%.17g", 1 - rand() * 1e-12)
    n = int(rand() * rand() * 20000) - (rand() < 0.05 ? 100 : 0)
    r = (rand() < 0.5) ? int(n * rand()) : int(rand() * (n + 1500)) - 50
    if (rand() < 0.15) { n = -int(rand() * 60); r = int(rand() * 300) }
    if (rand() < 0.03) { n = limits[int(rand() * 3)]; r = (rand() < 0.5) ? limits[int(rand() * 4)] : int(rand() * 2147483647) }
    else if (rand() < 0.02) { n = negative_limits[1 + int(rand() * 3)]; r = (rand() < 0.3) ? -2147483648 : int(rand() * 300) }
    if ((bad || n < 0) && (r > 300 || r < -300)) r = int(rand() * 300) - 20
    print p, n, r
  }
}' >>"$inputs"

echo "== $(wc -l <"$inputs") inputs ($recorded recorded, $count random with seed $seed)"
want=$out/compare-native.txt
got=$out/compare-wasm.txt
while read -r p n r; do
  printf '%s\n' "$("$native/cli/tolmav-calc" "$p" "$n" "$r" 2>&1; echo "status $?")"
done <"$inputs" >"$want"
node "$program" <"$inputs" >"$got"

# Each input's output ends with its status line: number them to compare.
numbered() { awk 'BEGIN { k = 1 } { print k ": " $0 } /^status [0-9]+$/ { k++ }' "$1"; }
total=$(wc -l <"$inputs")
different=$(diff <(numbered "$want") <(numbered "$got") | sed -n 's/^[<>] \([0-9]*\): .*/\1/p' | sort -un || true)
ndiff=0
for k in $different; do
  ndiff=$((ndiff + 1))
  echo "DIFFERENT: $(sed -n "${k}p" "$inputs")"
  diff <(numbered "$want" | grep "^$k: ") <(numbered "$got" | grep "^$k: ") | head -n 8 || true
done
echo "compare-wasm: $((total - ndiff)) inputs print the same, $ndiff differently"

echo "== time under Node, process start included"
for input in "0.5 10000000 5000000" "0.3 1000000000 300000000" "0.5 2147483647 2147483647"; do
  start=$(date +%s.%N)
  echo "$input" | node "$program" >/dev/null
  end=$(date +%s.%N)
  echo "  $input: $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }') s"
done
[ "$ndiff" -eq 0 ]
