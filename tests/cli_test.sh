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
       tolmav-calc --tails [--digits D] P N R
       tolmav-calc --range [--digits D] P N A B
       tolmav-calc --quantile P N ALPHA
       tolmav-calc --trials P K TARGET
       tolmav-calc --table [--digits D] P N A B
       tolmav-calc --test [--mid-p] [--digits D] P0 N R
       tolmav-calc --interval [--all] [--level L] [--digits D] N R
       tolmav-calc --power [--digits D] P0 P1 N ALPHA
       tolmav-calc --sample-size [--digits D] P0 P1 ALPHA POWER
       tolmav-calc --plan [--digits D] AQL ALPHA LTPD BETA
       tolmav-calc --approx [--digits D] P N R
       tolmav-calc --z-test [--digits D] P0 N R
       tolmav-calc --margin [--level L] [--p P] [--digits D] E
       tolmav-calc --mcnemar [--digits D] B C
       tolmav-calc --help | --version
  Binomial distribution B(p,n,r) and its cumulative sum up to r.
  P is the probability, N the number of trials, R the number of occurrences;
  each is read as the TOLMAV window's form reads its fields (any text is
  accepted).
  --exact P N R: the same two lines with the exact probabilities,
  correctly rounded to six decimals (needs 0 <= P <= 1 and N >= 0).
  The rest need 0 <= P <= 1 and N >= 0 too, and print exact probabilities
  of X ~ B(N,P) rounded to D significant digits (default 10, 1 to 30) as
  printf's %.{D-1}e prints them, any exponent; 0 and 1 only when exact.
  --tails: P(X=R), P(X<R), P(X<=R), P(X>=R) and P(X>R), one a line.
  --range: P(A<=X<=B), 0 when A > B.
  --quantile: the smallest k with P(X<=k) >= ALPHA (R's qbinom,
    BINOM.INV), 0 < ALPHA <= 1.
  --trials: the smallest n with P(X>=K) >= TARGET for X ~ B(n,P), K >= 1,
    0 < TARGET < 1; status 1 when no n up to 2147483647 reaches it.
  --table: CSV i,P(X=i),P(X<=i),P(X>=i) for i = A..B, rows written as
    they are made; at most 1000000 rows (more: status 1, nothing printed).
  --test: the exact test of p = P0 for R occurrences in N trials:
    p-less=P(X<=R), p-greater=P(X>=R), p-two-sided= the sum of P(X=i)
    over every i with P(X=i) <= P(X=R) (compared exactly), and
    p-central=min(1, 2 min(p-less, p-greater)).
  --interval: the estimate R/N and six confidence intervals for p at
    level L (default 0.95), each LO,HI: clopper-pearson, wilson,
    wilson-cc, jeffreys, agresti-coull, wald. N >= 1, 0 <= R <= N.
  --power: the one-sided exact test of p = P0 toward P1 at level ALPHA
    with N >= 1 trials: reject=X>=k (P1 > P0; k the smallest with
    P(X>=k) <= ALPHA under P0), reject=X<=k (P1 < P0; the largest with
    P(X<=k) <= ALPHA) or reject=none, then size= (under P0), power=
    (under P1).
  --sample-size: n= the smallest n whose test reaches POWER (the power
    is saw-toothed in n: a larger n may fall short), then the three
    lines of --power; status 1 when no n up to 2147483647 reaches it.
  --plan: the single sampling plan, accept when at most c of n are
    defective, with P(X<=c) >= 1-ALPHA at AQL and <= BETA at LTPD: n=
    the smallest such n, c= the smallest such c, accept-AQL=P(X<=c) at
    AQL, accept-LTPD=P(X<=c) at LTPD; 0 < AQL < LTPD < 1.
  Every option but --exact reads its values as the fields beside the
  form read them: probabilities and levels as 0.95, .95, 9.5e-1, 19/20
  or 95 %, counts as whole numbers (1,000 allowed), full-width digits
  too. Any other text, or a value out of range, gets one line on standard
  error naming the argument and its text, nothing on standard output and
  status 1. N is 0 to 2147483647; R, A and B any 32-bit integer.
  --approx: the textbook's approximations of each of P(X=R), P(X<R),
    P(X<=R), P(X>=R) and P(X>R), one a line: normal:P(X>=R)=v from
    N(NP, NP(1-P)) (P(X=R) taken as 0), normal-cc: with the continuity
    correction (R -+ 0.5), poisson: from Po(NP); then z=(R-NP)/sqrt(NP(1-P)).
    For P = 0 or 1, or N = 0, each normal line and z read none; a tail
    beyond |z| = 2^21 reads <1e-950000000000. R is 0 to 2147483647.
  --z-test: the z-test of p = P0, 0 <= R <= N: z=, p-less=, p-greater=,
    p-two-sided= from Phi; then z-cc= (R moved half a unit toward N*P0),
    p-less-cc=, p-greater-cc=, p-two-sided-cc= with the correction;
    each none for P0 = 0 or 1, or N = 0.
  --margin: n= the sample size ceil((z/E)^2 P(1-P)) for a margin of
    error E at level L (default 0.95; P default 0.5; 0 < E, L, P < 1),
    z= Phi^-1((1+L)/2), n-1.96= with z = 1.96; then, at that n and
    level L, coverage-wald-min=, coverage-wilson-min= and
    coverage-clopper-pearson-min=, the smallest actual coverage over
    p = 1/K, ..., 1-1/K (K = 1000 down to 100 as n grows), and with --p
    coverage-wald-at-p= etc. at P: printed with %.6g from double
    precision sums, not proven digits. Status 1 when n would exceed
    2147483647.
  --test --mid-p: after the four lines, the mid-p test (Lancaster):
    p-mid-less=P(X<R)+P(X=R)/2, p-mid-greater=P(X>R)+P(X=R)/2 and
    p-mid-two-sided= twice the smaller.
  --interval --all: after the seven lines, the intervals that hold
    exactly the p0 their two-sided test does not reject: mid-p= (ends
    where the one-sided mid-p value is (1-L)/2), sterne= (the test of
    p-two-sided) and blaker= (Blaker's acceptability), each LO,HI, the
    smallest and largest such p0; sterne-gap=LO,HI (blaker-gap=LO,HI)
    follows where p0 between them are rejected.
  --mcnemar: McNemar's test of paired data from the discordant counts
    B (yes then no) and C (no then yes), 0 to 2147483647 with
    B + C <= 2147483647: p-exact= the exact binomial test of B in B+C at
    1/2, p-mid= its mid-p value, chi2=(B-C)^2/(B+C), p-chi2=, then
    chi2-cc=(|B-C|-1)^2/(B+C) (0 when B = C, as R's mcnemar.test) and
    p-chi2-cc=; the chi-square p-values from a 256-bit erfc. B = C = 0:
    every p 1, both statistics 0.
  An argument that starts with -- and a letter is an option: unknown, or
  with the wrong number of values, it gets this text on standard error
  and status 2.
  The guide (in Japanese, 使い方): /usr/share/doc/tolmav/guide/index.html
  where the Debian package installs it; man -L ja tolmav-calc.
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

# The questions after the two lines. Values worked out by hand: for p = 1/2
# every probability is a count of outcomes over 2^n. ($( ) drops the last
# line feed, so it is added back.)
tails() { printf 'P(X=%s)=%s\nP(X<%s)=%s\nP(X<=%s)=%s\nP(X>=%s)=%s\nP(X>%s)=%s\n' \
  "$1" "$2" "$1" "$3" "$1" "$4" "$1" "$5" "$1" "$6"; }
# n = 10, r = 5: 252, 386, 638, 638 and 386 of 1024.
check "--tails" 0 "$(tails 5 2.460937500e-01 3.769531250e-01 6.230468750e-01 6.230468750e-01 3.769531250e-01)"$'\n' '' \
  -- --tails 0.5 10 5
# n = 3, r = 0: 1/8 = 0.125 and 7/8 = 0.875, each half-way at two digits:
# the even digit stays (1.2, 8.8); nothing below 0, all of it from 0 on.
check "--tails --digits 3" 0 "$(tails 0 1.25e-01 0 1.25e-01 1 8.75e-01)"$'\n' '' -- --tails --digits 3 0.5 3 0
check "--tails --digits 2 ties" 0 "$(tails 0 1.2e-01 0 1.2e-01 1 8.8e-01)"$'\n' '' -- --tails --digits 2 0.5 3 0
# Texts read like the fields beside the form: a fraction, a percentage,
# full-width digits and spaces, counts grouped by commas. n = 4, r = 1: 4, 1,
# 5, 15 and 11 of 16.
expected=$(tails 1 2.500000000e-01 6.250000000e-02 3.125000000e-01 9.375000000e-01 6.875000000e-01)$'\n'
check "--tails p as a fraction" 0 "$expected" '' -- --tails 1/2 " +4 " 1
check "--tails p as a percentage" 0 "$expected" '' -- --tails '50 %' 4 1
check "--tails full-width" 0 "$expected" '' -- --tails '１／２' '　４' '１'
check "--tails 1/6 is 1/6" 0 "$("$calc" --tails 0.16666666666666666 10 3)"$'\n' '' -- --tails 1/6 10 3
check "--range grouped counts" 0 $'P(3<=X<=1000)=1.000000000e+00\n' '' -- --range 1/2 1,000 3 1,000
check "--quantile level as a percentage" 0 $'19\n' '' -- --quantile 0.5 50 5%
# Texts the reader cannot use: one line naming the argument and its text.
check "--tails p unreadable" 1 '' $'tolmav-calc: --tails cannot read p: abc\n' -- --tails abc 10 3
check "--tails p with a decimal comma" 1 '' $'tolmav-calc: --tails cannot read p: 0,5\n' -- --tails 0,5 10 3
check "--tails p empty" 1 '' $'tolmav-calc: --tails cannot read p: \n' -- --tails '' 10 3
check "--tails n with trailing text" 1 '' $'tolmav-calc: --tails cannot read n:  +4abc\n' -- --tails 0.5 " +4abc" 1
check "--tails r not whole" 1 '' $'tolmav-calc: --tails cannot read r: 3.9\n' -- --tails 0.5 10 3.9
check "--tails r beyond 32 bits" 1 '' $'tolmav-calc: --tails needs -2147483648 <= r <= 2147483647: r=4294967297\n' -- --tails 0.5 4 4294967297
check "--range b unreadable" 1 '' $'tolmav-calc: --range cannot read b: abc\n' -- --range 0.5 10 3 abc
check "--quantile level 95" 1 '' $'tolmav-calc: --quantile needs 0 < alpha <= 1: alpha=95 (for 95 % write 95% or 0.95)\n' -- --quantile 0.5 50 95
check "--test p0 full-width percentage" 0 "$("$calc" --test 0.5 10 3)"$'\n' '' -- --test '５０％' 10 3
check "--power n grouped" 0 "$("$calc" --power 0.5 0.6 1000 0.05)"$'\n' '' -- --power 1/2 60% 1,000 5%
# A known value: P(X >= 80) for n = 100, p = 1/2 is 5.579544529e-10.
got=$("$calc" --tails 0.5 100 80 | sed -n 4p)
if [ "$got" == "P(X>=80)=5.579544529e-10" ]; then passes=$((passes + 1)); else failures=$((failures + 1)); echo "FAIL P(X>=80): $got"; fi
# p^n for p = 1e-300 and n = 2^31 - 1: about 10^(-300 n), beyond every
# floating-point range, printed with its whole exponent.
got=$("$calc" --tails 1e-300 2147483647 2147483647 | head -n 1)
if [[ "$got" =~ ^P\(X=2147483647\)=[1-9]\.[0-9]{9}e-644245094100$ ]]; then
  passes=$((passes + 1))
else
  failures=$((failures + 1))
  echo "FAIL p^n at 2^31 - 1: $got"
fi
# n = 4: 14/16 between 1 and 3; nothing when A > B; all of it over 0..4.
check "--range" 0 $'P(1<=X<=3)=8.750000000e-01\n' '' -- --range 0.5 4 1 3
check "--range --digits 1" 0 $'P(1<=X<=3)=9e-01\n' '' -- --range --digits 1 0.5 4 1 3
check "--range A > B" 0 $'P(3<=X<=1)=0\n' '' -- --range 0.5 4 3 1
check "--range all" 0 $'P(-5<=X<=4)=1\n' '' -- --range 0.5 4 -5 4
# Quantiles: the two known cases; 7/8 = P(X <= 2) for n = 3 exactly.
check "--quantile 14" 0 $'12\n' '' -- --quantile 0.75 14 0.85
check "--quantile 50" 0 $'19\n' '' -- --quantile 0.5 50 0.05
check "--quantile on a step" 0 $'2\n' '' -- --quantile 0.5 3 0.875
# Trials: the known case; 1 - (1/2)^2 = 3/4 exactly at n = 2; out of reach:
# 1 - (1 - 1e-9)^(2^31 - 1) = 0.883.
check "--trials" 0 $'228\n' '' -- --trials 0.02 1 0.99
check "--trials on the target" 0 $'2\n' '' -- --trials 0.5 1 0.75
check "--trials out of reach" 1 '' \
  $'tolmav-calc: --trials: no n up to 2147483647 gives P(X>=1) >= 0.99 for p=1e-09\n' -- --trials 1e-9 1 0.99
# The table: sixteenths for n = 4, rows outside 0..4 exact.
IFS= read -r -d '' table <<'END'
i,P(X=i),P(X<=i),P(X>=i)
-1,0,0,1
0,6.250e-02,6.250e-02,1
1,2.500e-01,3.125e-01,9.375e-01
2,3.750e-01,6.875e-01,6.875e-01
3,2.500e-01,9.375e-01,3.125e-01
4,6.250e-02,1,6.250e-02
5,0,1,0
END
check "--table" 0 "$table" '' -- --table --digits 4 0.5 4 -1 5
check "--table empty" 0 $'i,P(X=i),P(X<=i),P(X>=i)\n' '' -- --table 0.5 4 3 2
check "--table too long" 1 '' $'tolmav-calc: --table prints at most 1000000 rows: A=0 B=1000000\n' \
  -- --table 0.5 4 0 1000000
check "--table over all 32-bit integers" 1 '' \
  $'tolmav-calc: --table prints at most 1000000 rows: A=-2147483648 B=2147483647\n' \
  -- --table 0.5 4 -2147483648 2147483647
# Values without meaning: one line on standard error, nothing on standard output.
check "--tails p above 1" 1 '' $'tolmav-calc: --tails needs 0 <= p <= 1: p=1.5 (for 1.5 % write 1.5% or 0.015)\n' -- --tails 1.5 10 5
check "--range p not a number" 1 '' $'tolmav-calc: --range cannot read p: nan\n' -- --range nan 10 1 2
check "--table n below 0" 1 '' $'tolmav-calc: --table needs n >= 0: n=-1\n' -- --table 0.5 -1 0 1
check "--quantile n beyond 32 bits" 1 '' $'tolmav-calc: --quantile needs 0 <= n <= 2147483647: n=2147483648\n' -- --quantile 0.5 2147483648 0.5
check "--quantile alpha 0" 1 '' $'tolmav-calc: --quantile needs 0 < alpha <= 1: alpha=0\n' -- --quantile 0.5 10 0
check "--quantile alpha nan" 1 '' $'tolmav-calc: --quantile cannot read alpha: nan\n' -- --quantile 0.5 10 nan
check "--trials p below 0" 1 '' $'tolmav-calc: --trials needs 0 <= p <= 1: p=-0.5\n' -- --trials -0.5 1 0.5
check "--trials k 0" 1 '' $'tolmav-calc: --trials needs k >= 1: k=0\n' -- --trials 0.5 0 0.5
check "--trials target 1" 1 '' $'tolmav-calc: --trials needs 0 < target < 1: target=1\n' -- --trials 0.5 1 1
check "--digits 0" 1 '' $'tolmav-calc: --tails needs 1 <= D <= 30: D=0\n' -- --tails --digits 0 0.5 10 5
check "--digits 31" 1 '' $'tolmav-calc: --table needs 1 <= D <= 30: D=31\n' -- --table --digits 31 0.5 10 0 1
# Wrong counts give the usage. A first argument of "--" and a letter is
# always an option, also with three arguments; "-1", "--2" stay values.
check "--tails with four values" 2 '' "$usage" -- --tails 1 2 3 4
check "--range with three values" 2 '' "$usage" -- --range 1 2 3
check "--quantile --digits" 2 '' "$usage" -- --quantile --digits 5 0.5 10 0.5
check "--tails with p forgotten" 2 '' "$usage" -- --tails 10 3
check "mistyped option --tail" 2 '' "$usage" -- --tail 0.5 10 3
check "unknown option with three values" 2 '' "$usage" -- --tall 1 2
check "--Tails is an option too" 2 '' "$usage" -- --Tails 0.5 10 3
check "--test with a value forgotten" 2 '' "$usage" -- --test 0.5 10
check "--interval with --level after the values" 2 '' "$usage" -- --interval 10 3 --level 0.9
check "--interval --level without its value" 2 '' "$usage" -- --interval --level 10 3
check "--digits 30 accepted" 0 $'P(3<=X<=3)=1.17187500000000000000000000000e-01\n' '' -- --range --digits 30 0.5 10 3 3
check "--digits 1 accepted" 0 $'P(3<=X<=3)=1e-01\n' '' -- --range --digits 1 0.5 10 3 3

# The exact test: p = 1/2, n = 10, r = 3 sums t(0..3) and t(7..10),
# 352/1024 exactly; p = 1/4, n = 3 has t(0) = t(1) = 27/64, so both are
# as likely as the mode and the two-sided sum is 1.
check "--test p0 = 1/2" 0 $'p-less=1.718750000e-01\np-greater=9.453125000e-01\np-two-sided=3.437500000e-01\np-central=3.437500000e-01\n' '' -- --test 0.5 10 3
check "--test a tie with the mode" 0 $'p-less=4.21875e-01\np-greater=1\np-two-sided=1\np-central=8.43750e-01\n' '' -- --test --digits 6 1/4 3 0
check "--test p0 as a percentage" 0 $'p-less=4.21875e-01\np-greater=1\np-two-sided=1\np-central=8.43750e-01\n' '' -- --test --digits 6 '25 %' 3 0
check "--test p0 = 0, r = 0" 0 $'p-less=1\np-greater=1\np-two-sided=1\np-central=1\n' '' -- --test 0 5 0
check "--test p0 = 0, r = 2" 0 $'p-less=1\np-greater=0\np-two-sided=0\np-central=0\n' '' -- --test 0 5 2
check "--test p0 above 1" 1 '' $'tolmav-calc: --test needs 0 <= p0 <= 1: p0=1.5 (for 1.5 % write 1.5% or 0.015)\n' -- --test 1.5 10 3
check "--test p0 unreadable" 1 '' $'tolmav-calc: --test cannot read p0: 1/0\n' -- --test 1/0 10 3
check "--test r above n" 1 '' $'tolmav-calc: --test needs 0 <= r <= n: r=11 n=10\n' -- --test 0.5 10 11
check "--test r below 0" 1 '' $'tolmav-calc: --test needs 0 <= r <= n: r=-1 n=10\n' -- --test 0.5 10 -1
check "--test --digits 31" 1 '' $'tolmav-calc: --test needs 1 <= D <= 30: D=31\n' -- --test --digits 31 0.5 10 3
# Intervals: n = 1 at the two outcomes, where every method but Wald and
# Agresti-Coull pins an end to 0 or 1.
check "--interval n = 1, r = 0, one digit" 0 $'estimate=0\nclopper-pearson=0,1e+00\nwilson=0,8e-01\nwilson-cc=0,9e-01\njeffreys=0,9e-01\nagresti-coull=0,8e-01\nwald=0,0\n' '' -- --interval --digits 1 1 0
check "--interval level as a fraction, options in either order" 0 "$("$calc" --interval --level 0.9 --digits 4 20 7)"$'\n' '' -- --interval --digits 4 --level 9/10 20 7
check "--interval n = 0" 1 '' $'tolmav-calc: --interval needs n >= 1: n=0\n' -- --interval 0 0
check "--interval r above n" 1 '' $'tolmav-calc: --interval needs 0 <= r <= n: r=5 n=4\n' -- --interval 4 5
check "--interval level 1" 1 '' $'tolmav-calc: --interval needs 0 < L < 1: L=1\n' -- --interval --level 1 10 3
check "--interval level 0 %" 1 '' $'tolmav-calc: --interval needs 0 < L < 1: L=0 %\n' -- --interval --level '0 %' 10 3
check "--interval level unreadable" 1 '' $'tolmav-calc: --interval cannot read L: 95 %%\n' -- --interval --level '95 %%' 10 3
check "--interval level 95" 1 '' $'tolmav-calc: --interval needs 0 < L < 1: L=95 (for 95 % write 95% or 0.95)\n' -- --interval --level 95 10 3
check "--interval --digits 0" 1 '' $'tolmav-calc: --interval needs 1 <= D <= 30: D=0\n' -- --interval --digits 0 10 3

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
  a=$(LC_ALL=C "$calc" 0.3 12 4 2>&1; "$calc" -1e308 1 0 2>&1; LC_ALL=C "$calc" --tails 0.3 12 4 2>&1
    LC_ALL=C "$calc" --table 0.3 12 3 5 2>&1)
  b=$(LC_ALL=$loc "$calc" 0.3 12 4 2>&1; LC_ALL=$loc "$calc" -1e308 1 0 2>&1; LC_ALL=$loc "$calc" --tails 0.3 12 4 2>&1
    LC_ALL=$loc "$calc" --table 0.3 12 3 5 2>&1)
  if [ "$a" == "$b" ]; then passes=$((passes + 1)); else failures=$((failures + 1)); echo "FAIL locale $loc"; fi
done

finish "cli"
