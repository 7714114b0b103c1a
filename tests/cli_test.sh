#!/usr/bin/env bash
# End-to-end cases of tolmav-calc: exact standard output, standard error and
# exit status for given arguments.
set -u
calc=$1
failures=0
passes=0

# check NAME EXPECTED_STATUS EXPECTED_STDOUT EXPECTED_STDERR -- ARGS...
check() {
  local name=$1 status=$2 out=$3 err=$4
  shift 5
  local got_out got_err got_status
  got_out=$("$calc" "$@" 2>/tmp/tolmav_cli_err.$$; printf x)
  got_status=$(
    "$calc" "$@" >/dev/null 2>&1
    echo $?
  )
  got_err=$(cat /tmp/tolmav_cli_err.$$; printf x)
  got_out=${got_out%x}
  got_err=${got_err%x}
  if [ "$got_out" == "$out" ] && [ "$got_err" == "$err" ] && [ "$got_status" == "$status" ]; then
    passes=$((passes + 1))
  else
    failures=$((failures + 1))
    echo "FAIL $name: status $got_status"
    echo "  stdout: $(printf %q "$got_out")"
    echo "  stderr: $(printf %q "$got_err")"
  fi
}

box=$'tolmav() error p < 0: p=-0.500000\n'
# The usage text is whatever --help prints; wrong counts repeat it on stderr.
usage=$("$calc" --help; printf x)
usage=${usage%x}
check "example" 0 $'Ｂ(p,n,r)=0.246094\nΣＢ(r<=5)=0.623047\n' '' -- 0.5 10 5
check "negative p" 0 $'Ｂ(p,n,r)=0.000000\nΣＢ(r<=2)=0.000000\n' "$box$box$box$box" -- -0.5 10 2
check "empty texts" 0 $'Ｂ(p,n,r)=1.000000\nΣＢ(r<=0)=1.000000\n' '' -- "" "" ""
check "p as an option-like text" 0 $'Ｂ(p,n,r)=0.000000\nΣＢ(r<=-1)=0.000000\n' \
  $'tolmav() error p < 0: p=-1.000000\n' -- -1 --2 -1
check "overflow message" 0 $'Ｂ(p,n,r)=0.000000\nΣＢ(r<=100)=100000.000000\n' \
  $'QELM0001 overflow logB=787.552171\n' -- 0.99999 0 100
check "too few arguments" 2 '' "$usage" -- 1 2
check "too many arguments" 2 '' "$usage" -- 1 2 3 4

# Usage: on standard output for --help, on standard error otherwise.
help=$("$calc" --help; echo "status $?")
if [ "${help:0:25}" == $'usage: tolmav-calc P N R\n' ] && [ "${help: -8}" == "status 0" ]; then passes=$((passes + 1)); else failures=$((failures + 1)); echo "FAIL help"; fi

# The 282-digit single term.
line=$("$calc" 0.99999 0 80 | head -n 1)
digits=${line#Ｂ(p,n,r)=}
digits=${digits%%.*}
if [ ${#digits} -eq 282 ]; then passes=$((passes + 1)); else failures=$((failures + 1)); echo "FAIL 282 digits: ${#digits}"; fi

# Under a comma-decimal locale every byte is the same as under C.
for loc in de_DE.UTF-8 ja_JP.UTF-8; do
  a=$(LC_ALL=C "$calc" 0.3 12 4 2>&1; "$calc" -1e308 1 0 2>&1)
  b=$(LC_ALL=$loc "$calc" 0.3 12 4 2>&1; LC_ALL=$loc "$calc" -1e308 1 0 2>&1)
  if [ "$a" == "$b" ]; then passes=$((passes + 1)); else failures=$((failures + 1)); echo "FAIL locale $loc"; fi
done

rm -f /tmp/tolmav_cli_err.$$
echo "cli: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
