#!/usr/bin/env bash
# Runs tolmav-calc under valgrind's memcheck on a handful of inputs (ordinary,
# messages, the 282-digit line, long and malformed arguments, a long pass with
# its second thread) and fails on any memory error or leak.
#
# Uses the build directory $TOLMAV_BUILD_DIR (default build), configuring it
# if it does not exist, and builds tolmav-calc there. Valgrind cannot run a
# sanitizer build. Only memory errors count here.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TOLMAV_BUILD_DIR:-build}

if ! command -v valgrind >/dev/null; then
  echo "valgrind: not installed (bash scripts/setup.sh installs it)" >&2
  exit 1
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
if grep -q '^TOLMAV_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
  echo "valgrind: $build is a sanitizer build; use another TOLMAV_BUILD_DIR" >&2
  exit 1
fi
cmake --build "$build" --target tolmav-calc
calc=$build/cli/tolmav-calc

long_spaces=$(head -c 100000 /dev/zero | tr '\0' ' ')
long_nines=$(head -c 100000 /dev/zero | tr '\0' 9)
cases=(
  "0.5" "10" "5"
  "" "" ""
  "-0.5" "10" "2"
  "0.99999" "0" "80"
  "0.99999" "0" "100"
  "-1e308" "1" "0"
  "${long_spaces}0.3" "$long_nines" "4${long_spaces}"
  $'\xff\xfe0.5\x01' $'12\x80' $'\t3\xc3'
  "0.5" "-2147483648" "-2147483648"
  "0.5" "3000000" "1500000"
)

failures=0
for ((k = 0; k < ${#cases[@]}; k += 3)); do
  p=${cases[k]} n=${cases[k + 1]} r=${cases[k + 2]}
  label="$(printf '%q' "${p:0:20}") $(printf '%q' "${n:0:20}") $(printf '%q' "${r:0:20}")"
  status=0
  timeout 600 valgrind --tool=memcheck --error-exitcode=1 --leak-check=full \
    --errors-for-leak-kinds=definite,possible --track-origins=yes --quiet \
    "$calc" "$p" "$n" "$r" >/dev/null 2>"$build/valgrind.log" || status=$?
  if [ "$status" -eq 0 ]; then
    echo "valgrind: clean: $label"
  else
    failures=$((failures + 1))
    echo "valgrind: FAILED (status $status): $label"
    grep '^==' "$build/valgrind.log" | head -n 60 || true
  fi
done
rm -f "$build/valgrind.log"
[ "$failures" -eq 0 ] && echo "valgrind: all runs clean"
[ "$failures" -eq 0 ]
