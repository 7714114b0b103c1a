#!/usr/bin/env bash
# End-to-end cases of tolmav-calc --mcnemar, --test --mid-p and
# --interval --all: exact standard output, standard error and exit status.
# Expected values are worked out in the comments (fractions of 2^n at 1/2,
# roots and crossings from a 40-digit evaluation written apart from the
# program).
set -u
calc=$1
source "$(dirname "$0")/cli_check.sh"

# ---------------------------------------------------------------- --mcnemar
# b = 5, c = 20: 2 (1 + 25 + 300 + 2300 + 12650 + 53130) / 2^25 = 136812 /
# 33554432; mid-p 2 (15276 + 26565) / 2^25; chi2 = 225/25 = 9, p = erfc(sqrt
# 4.5) = 0.0026997960633; corrected 14^2/25 = 7.84, p = erfc(sqrt 3.92) =
# 0.0051102606609.
check "mcnemar 5 20" 0 $'p-exact=4.077315331e-03\np-mid=2.493917942e-03\nchi2=9.000000000e+00\np-chi2=2.699796063e-03\nchi2-cc=7.840000000e+00\np-chi2-cc=5.110260661e-03\n' '' -- --mcnemar 5 20
# b and c change places: the same values.
check "mcnemar 20 5" 0 $'p-exact=4.08e-03\np-mid=2.49e-03\nchi2=9.00e+00\np-chi2=2.70e-03\nchi2-cc=7.84e+00\np-chi2-cc=5.11e-03\n' '' -- --mcnemar --digits 3 20 5
# No discordant pair: nothing to test, every p 1.
check "mcnemar 0 0" 0 $'p-exact=1\np-mid=1\nchi2=0\np-chi2=1\nchi2-cc=0\np-chi2-cc=1\n' '' -- --mcnemar 0 0
# One: p-exact 1, mid-p 2 (1/4), chi2 1 with p = erfc(sqrt 0.5) =
# 0.31731050786, corrected 0.
check "mcnemar 1 0" 0 $'p-exact=1\np-mid=5.000000000e-01\nchi2=1.000000000e+00\np-chi2=3.173105079e-01\nchi2-cc=0\np-chi2-cc=1\n' '' -- --mcnemar 1 0
# b = c: no correction (as R), chi2 = 0.
check "mcnemar 7 7" 0 $'p-exact=1\np-mid=1\nchi2=0\np-chi2=1\nchi2-cc=0\np-chi2-cc=1\n' '' -- --mcnemar 7 7
# Counts as the fields read them.
check "grouped and full-width" 0 $'p-exact=4.077315331e-03\np-mid=2.493917942e-03\nchi2=9.000000000e+00\np-chi2=2.699796063e-03\nchi2-cc=7.840000000e+00\np-chi2-cc=5.110260661e-03\n' '' -- --mcnemar "５" "２０"
check "b negative" 1 '' $'tolmav-calc: --mcnemar needs b >= 0: b=-1\n' -- --mcnemar -1 2
check "c unreadable" 1 '' $'tolmav-calc: --mcnemar cannot read c: 2.5\n' -- --mcnemar 1 2.5
check "b too large" 1 '' $'tolmav-calc: --mcnemar needs 0 <= b <= 2147483647: b=2147483648\n' -- --mcnemar 2147483648 0
check "b + c too large" 1 '' $'tolmav-calc: --mcnemar needs b + c <= 2147483647: b=2147483647 c=1\n' -- --mcnemar 2147483647 1
check "digits out of range" 1 '' $'tolmav-calc: --mcnemar needs 1 <= D <= 30: D=31\n' -- --mcnemar --digits 31 1 2
usage_text=$("$calc" --help; printf x)
usage_text=${usage_text%x}
check "one count" 2 '' "$usage_text" -- --mcnemar 1
check "three counts" 2 '' "$usage_text" -- --mcnemar 1 2 3

# ------------------------------------------- --test --mid-p, --interval --all
# These need the caller to print the lines (tolmav_calc.cpp parses --mid-p
# and --all); they fail until it does.

# n = 20, r = 5, p0 = 0.1: P(X < 5) + t(5)/2 = 0.9727861853, the other
# 0.02721381472, twice the smaller 0.05442762945 (the exact test's
# p-two-sided is 0.04317: only the mid-p test keeps p0 = 0.1).
check "mid-p test" 0 $'p-less=9.887468658e-01\np-greater=4.317449528e-02\np-two-sided=4.317449528e-02\np-central=8.634899057e-02\np-mid-less=9.727861853e-01\np-mid-greater=2.721381472e-02\np-mid-two-sided=5.442762945e-02\n' '' -- --test --mid-p 0.1 20 5

# The three lines after the seven of --interval, compared alone.
# check_tail NAME EXPECTED_TAIL -- ARGS...: status 0, nothing on standard
# error, the lines after the first seven as expected.
check_tail() {
  local name=$1 want=$2
  shift 3
  local got
  got=$("$calc" "$@" 2>"$err_file" | tail -n +8; printf x)
  got=${got%x}
  if [ "$got" == "$want" ] && [ ! -s "$err_file" ]; then
    passes=$((passes + 1))
  else
    failures=$((failures + 1))
    echo "FAIL $name"
    echo "  tail: $(printf %q "$got")"
    echo "  stderr: $(cat "$err_file")"
  fi
}
# n = 20, r = 5: mid-p ends 0.09786008494 and 0.4702237995 (roots of the
# mid-p conditions); Sterne's low end 0.1040808359 where P(X >= 5) = 0.05
# (no lower term joins the sum yet), high end the crossing of t(14) with
# t(5), 0.4745694421; Blaker's the same low end and the crossing of
# P(X >= 14) with P(X <= 5), 0.4739887878. Sterne's excludes p0 = 0.1.
check_tail "all at 20 5" $'mid-p=9.786008494e-02,4.702237995e-01\nsterne=1.040808359e-01,4.745694421e-01\nblaker=1.040808359e-01,4.739887878e-01\n' -- --interval --all 20 5
# n = 30, r = 1: Sterne's set has a gap. P(X >= 1) = 0.05 at 0.001708316;
# the p-value is 0.0498 at 0.16324 and 0.0500013 at 0.17506, 0.0777 at
# 0.1632 (each summed exactly): rejected from 0.163231 to 0.175056.
# Mid-p: roots 0.00166728 and 0.153609; Blaker's high end a root, its
# acceptability 0.0500003 at 0.1626185 and 0.0499998 at 0.16262.
check_tail "sterne gap at 30 1" $'mid-p=1.66728e-03,1.53609e-01\nsterne=1.70832e-03,1.77231e-01\nsterne-gap=1.63231e-01,1.75056e-01\nblaker=1.70832e-03,1.62619e-01\n' -- --interval --all --digits 6 30 1

finish "agreement console"
