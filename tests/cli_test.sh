#!/usr/bin/env bash
# End-to-end cases of tolmav-calc: exact standard output, standard error and
# exit status for given arguments.
set -u
calc=$1
source "$(dirname "$0")/cli_check.sh"

# The usage text, written out here (the one place to update when it changes):
# --help prints it to standard output, any wrong argument count to standard
# error.
IFS= read -r -d '' usage <<'END'
usage: tolmav-calc P N R
       tolmav-calc --exact P N R
       tolmav-calc --help | --version
  Binomial distribution B(p,n,r) and its cumulative sum up to r.
  P is the probability, N the number of trials, R the number of occurrences;
  each is read like the TOLMAV window's fields (any text is accepted).
  --exact P N R: the same two lines with the exact probabilities,
  correctly rounded to six decimals (needs 0 <= P <= 1 and N >= 0).
END

box=$'tolmav() error p < 0: p=-0.500000\n'
check "example" 0 $'Ｂ(p,n,r)=0.246094\nΣＢ(r<=5)=0.623047\n' '' -- 0.5 10 5
check "negative p" 0 $'Ｂ(p,n,r)=0.000000\nΣＢ(r<=2)=0.000000\n' "$box$box$box$box" -- -0.5 10 2
check "empty texts" 0 $'Ｂ(p,n,r)=1.000000\nΣＢ(r<=0)=1.000000\n' '' -- "" "" ""
check "p as an option-like text" 0 $'Ｂ(p,n,r)=0.000000\nΣＢ(r<=-1)=0.000000\n' \
  $'tolmav() error p < 0: p=-1.000000\n' -- -1 --2 -1
check "overflow message" 0 $'Ｂ(p,n,r)=0.000000\nΣＢ(r<=100)=100000.000000\n' \
  $'QELM0001 overflow logB=787.552171\n' -- 0.99999 0 100
check "--help" 0 "$usage" '' -- --help
check "no arguments" 2 '' "$usage" --
check "too few arguments" 2 '' "$usage" -- 1 2
check "too many arguments" 2 '' "$usage" -- 1 2 3 4
# Exactly three arguments, or --help alone: --help with more is a wrong count.
check "--help and one more" 2 '' "$usage" -- --help 1
check "--help and three more" 2 '' "$usage" -- --help 1 2 3

# Standard output and standard error into one pipe: each line is written and
# flushed the moment it is known, so the single line comes after the single
# term's message and before the three of the cumulative sum.
both=$("$calc" -0.5 10 2 2>&1; printf x)
if [ "${both%x}" == "$box"$'Ｂ(p,n,r)=0.000000\n'"$box$box$box"$'ΣＢ(r<=2)=0.000000\n' ]; then
  passes=$((passes + 1))
else
  failures=$((failures + 1))
  echo "FAIL order of lines and messages: $(printf %q "${both%x}")"
fi

# Progress shows on a terminal only. A run long enough to show it under a
# pseudo-terminal (script, from bsdutils): a storm of messages, p outside
# 0...1 with r in the millions, the shortest of a few that lasts past the
# half second. The same run writes only its messages to standard error when
# that is a file.
long=()
out=/tmp/tolmav_cli_out.$$
for r in 1000000 4000000; do
  script -qefc "$(printf '%q ' "$calc" -0.5 10 "$r")" /dev/null </dev/null >"$out" 2>&1
  if grep -aq "tolmav-calc: *[0-9]*%" "$out"; then
    long=(-0.5 10 "$r")
    break
  fi
done
if [ ${#long[@]} -eq 3 ]; then
  passes=$((passes + 1))
else
  failures=$((failures + 1))
  long=(-0.5 10 1000000)
  echo "FAIL no progress on a terminal: $(tail -c 300 "$out" | od -c | head -n 3)"
fi
rm -f "$out"
"$calc" "${long[@]}" >/dev/null 2>"$err_file"
if ! grep -aq "tolmav-calc" "$err_file" && [ -s "$err_file" ]; then
  passes=$((passes + 1))
else
  failures=$((failures + 1))
  echo "FAIL progress written to a file: $(grep -a -m1 "tolmav-calc" "$err_file" | od -c | head -n 3)"
fi

# The 282-digit single term.
line=$("$calc" 0.99999 0 80 | head -n 1)
digits=${line#Ｂ(p,n,r)=}
digits=${digits%%.*}
if [ ${#digits} -eq 282 ]; then passes=$((passes + 1)); else failures=$((failures + 1)); echo "FAIL 282 digits: ${#digits}"; fi

# Under a comma-decimal locale every byte is the same as under C. The locales
# must be installed, or the comparison would run under C twice.
if [ "$(LC_ALL=de_DE.UTF-8 locale decimal_point 2>&1)" != "," ]; then
  failures=$((failures + 1))
  echo "FAIL locale de_DE.UTF-8 is not installed (scripts/setup.sh generates it)"
fi
if [ "$(LC_ALL=ja_JP.UTF-8 locale charmap 2>&1)" != "UTF-8" ]; then
  failures=$((failures + 1))
  echo "FAIL locale ja_JP.UTF-8 is not installed (scripts/setup.sh generates it)"
fi
for loc in de_DE.UTF-8 ja_JP.UTF-8; do
  a=$(LC_ALL=C "$calc" 0.3 12 4 2>&1; "$calc" -1e308 1 0 2>&1)
  b=$(LC_ALL=$loc "$calc" 0.3 12 4 2>&1; LC_ALL=$loc "$calc" -1e308 1 0 2>&1)
  if [ "$a" == "$b" ]; then passes=$((passes + 1)); else failures=$((failures + 1)); echo "FAIL locale $loc"; fi
done

finish "cli"
