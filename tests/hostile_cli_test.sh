#!/usr/bin/env bash
# tolmav-calc on hostile arguments: the longest arguments Linux passes
# (131 071 bytes each; a single argument cannot be longer), control
# characters, invalid UTF-8, full-width digits, under the C, C.UTF-8,
# de_DE.UTF-8 and ja_JP.UTF-8 locales. Every run must exit 0 within its time
# limit and write exactly the expected bytes, the same under every locale.
set -u
export LC_ALL=C  # lengths below count bytes; each run sets its own locale
calc=$1
limit=20  # seconds for one run; every case here answers at once
locales=(C C.UTF-8 de_DE.UTF-8 ja_JP.UTF-8)
failures=0
passes=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

longest=131071
repeat() {  # repeat TEXT COUNT: TEXT COUNT times (no NULs or line feeds in TEXT)
  yes "$1" | tr -d '\n' | head -c $((${#1} * $2))
}

available=$(locale -a 2>/dev/null | tr 'A-Z' 'a-z' | sed 's/utf-8/utf8/')
for loc in "${locales[@]}"; do
  key=$(echo "$loc" | tr 'A-Z' 'a-z' | sed 's/utf-8/utf8/')
  if [ "$loc" != C ] && ! grep -qx "$key" <<<"$available"; then
    echo "FAIL locale $loc is not installed (scripts/setup.sh generates it)"
    failures=$((failures + 1))
  fi
done

# check NAME EXPECTED_STDOUT EXPECTED_STDERR -- P N R
check() {
  local name=$1
  printf '%s' "$2" >"$work/want_out"
  printf '%s' "$3" >"$work/want_err"
  shift 4
  local loc status ok=1
  for loc in "${locales[@]}"; do
    env -u LANG -u LANGUAGE LC_ALL="$loc" timeout "$limit" "$calc" "$@" >"$work/out" 2>"$work/err"
    status=$?
    if [ "$status" -ne 0 ] || ! cmp -s "$work/out" "$work/want_out" || ! cmp -s "$work/err" "$work/want_err"; then
      ok=0
      echo "FAIL $name under $loc: status $status"
      echo "  stdout: $(head -c 300 "$work/out" | od -c | head -n 4)"
      echo "  stderr: $(head -c 300 "$work/err" | od -c | head -n 4)"
    fi
  done
  if [ "$ok" -eq 1 ]; then passes=$((passes + 1)); else failures=$((failures + 1)); fi
}

example=$'Ｂ(p,n,r)=0.246094\nΣＢ(r<=5)=0.623047\n'  # p = 0.5, n = 10, r = 5
empty=$'Ｂ(p,n,r)=1.000000\nΣＢ(r<=0)=1.000000\n'    # p = 0, n = 0, r = 0
below=$'tolmav() error p < 0: p=-0.500000\n'
above=$'tolmav() error p > 1: p=inf\n'
junk=$'\xff\xfe\x01\x1b[0m\xc3\x80\x80x\t'

check "longest arguments: spaces 0.5, zeros 10, 5 and junk" "$example" "" -- \
  "$(repeat ' ' $((longest - 3)))0.5" "$(repeat 0 $((longest - 2)))10" "5$(repeat "$junk" $(((longest - 1) / ${#junk})))"
check "longest fraction: 0.5 then zeros" "$example" "" -- \
  "0.5$(repeat 0 $((longest - 3)))" $'\t\n\v\f\r 10' $' +5\x1b[0m'
check "line feeds around the numbers" "$example" "" -- $'\n\n0.5\n' $'10\n' $'5\n\n'
check "control characters end a number" "$example" "" -- $'0.5\x01' $'10\x7f9' $'5\x089'
check "invalid UTF-8 after the numbers" $'Ｂ(p,n,r)=0.000000\nΣＢ(r<=2)=0.000000\n' "$below$below$below$below" -- \
  $'-0.5\x80\xff' $'10\xc0\xaf' $'2\xc3'
check "invalid UTF-8 and control characters before the numbers read as 0" "$empty" "" -- \
  $'\xef\xbb\xbf0.5' $'\x0010' $'\xff5'
check "full-width digits read as 0" "$empty" "" -- "０.５" "１０" "５"
# n: 131 071 nines = 10^131071 - 1 = -1 modulo 2^32. With p = 0.5, n = -1,
# r = 0 the formula gives C(-1, 0) 0.5^0 0.5^-1 = 2, and the sum is that term.
check "longest run of nines as n wraps to -1" $'Ｂ(p,n,r)=2.000000\nΣＢ(r<=0)=2.000000\n' "" -- \
  0.5 "$(repeat 9 "$longest")" ""
# p: 131 071 nines overflow to inf (p > 1); r: minus 131 070 nines = 1, so
# one message for the single term and one for each of i = 0 and 1.
check "longest run of nines as p overflows" $'Ｂ(p,n,r)=0.000000\nΣＢ(r<=1)=0.000000\n' "$above$above$above" -- \
  "$(repeat 9 "$longest")" 7 "-$(repeat 9 $((longest - 1)))"

# The longest argument is passed whole (the system refuses one byte more).
if ! env "$calc" "$(repeat 9 "$longest")" 1 1 >/dev/null 2>&1; then
  echo "FAIL an argument of $longest bytes was not passed"
  failures=$((failures + 1))
fi

echo "cli hostile: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
