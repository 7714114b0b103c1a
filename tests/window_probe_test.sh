#!/usr/bin/env bash
# The real TOLMAV program end to end under Qt's offscreen platform, driven by
# the window probe (window_probe.cpp, preloaded): its transcript and the exit
# status are checked exactly.
#
#   window_probe_test.sh arguments TOLMAV PROBE
#     Started with arguments that Qt would take for its own options, the
#     program shows its window (so it ignored them) and EXIT ends it with 0.
#   window_probe_test.sh storm TOLMAV PROBE
#     The message boxes are captioned with the title derived from the
#     executable's name (run as TOLMAV and as a copy named XCalc.Run); a storm
#     of boxes brings the progress dialog, whose Cancel ends the storm; then
#     EXIT ends the program with 0.
set -u
mode=$1
program=$2
probe=$3
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
# The probe, built with the sanitizers in that build, comes before their
# runtime in the list of loaded libraries; that order is harmless here.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0

# run NAME EXPECTED_TRANSCRIPT SCRIPT PROGRAM ARGS...
run() {
  local name=$1 want=$2 script=$3
  shift 3
  timeout 60 env LD_PRELOAD="$probe" WINDOW_PROBE="$script" "$@" >"$work/out" 2>"$work/err"
  local status=$?
  if [ "$status" -ne 0 ] || [ "$(cat "$work/out"; printf x)" != "$want"x ]; then
    failures=$((failures + 1))
    echo "FAIL $name: status $status (124: no end within 60 s)"
    echo "--- transcript:"
    cat "$work/out"
    echo "--- expected:"
    printf '%s' "$want"
    echo "--- standard error:"
    head -n 20 "$work/err"
  fi
}

case $mode in
  arguments)
    run "arguments ignored" $'shown: Form1 "TOLMAV"\nEXIT\n' up \
      "$program" -platform nonexistent -style nonexistent --help -reverse
    ;;
  storm)
    cp "$program" "$work/XCalc.Run"
    for pair in "$program:Tolmav" "$work/XCalc.Run:Xcalc"; do
      executable=${pair%:*}
      title=${pair##*:}
      run "storm as $(basename "$executable")" "shown: Form1 \"TOLMAV\"
box: \"$title\" \"tolmav() error p < 0: p=-0.500000\\n\"
dialog: \"$title\" \"計算中…\"
after the cancel: 0 boxes open, lines \"Ｂ(p,n,r)=0.000000\\n\" \"\"
EXIT
" storm "$executable"
    done
    ;;
  *)
    echo "unknown mode $mode"
    exit 2
    ;;
esac

echo "window probe $mode: $failures failed"
[ "$failures" -eq 0 ]
