#!/usr/bin/env bash
# End-to-end cases of tolmav-calc --approx, --z-test and --margin: exact
# standard output, standard error and exit status. Expected values worked
# out in 60-digit arithmetic (mpmath) from the textbook's formulas: Phi(z)
# from erfc for z = (x - np) / sqrt(np(1 - p)), the Poisson terms summed one
# by one, the intervals' coverage summed over every outcome (Clopper-Pearson
# ends by bisection on the incomplete beta function).
set -u
calc=$1
source "$(dirname "$0")/cli_check.sh"
usage=$("$calc" --help; printf x)
usage=${usage%x}

# refused NAME MODE TEXT -- ARGS: status 1, nothing on standard output, one
# line on standard error from the fields' reader that names the mode and
# quotes TEXT as typed.
refused() {
  local name=$1 mode=$2 text=$3
  shift 4
  local got_out got_err got_status
  got_out=$("$calc" "$@" 2>"$err_file"; printf x)
  got_status=$(
    "$calc" "$@" >/dev/null 2>&1
    echo $?
  )
  got_err=$(cat "$err_file")
  got_out=${got_out%x}
  if [ "$got_status" == 1 ] && [ -z "$got_out" ] && [ "$(wc -l <"$err_file")" == 1 ] &&
    [[ "$got_err" == "tolmav-calc: $mode "* ]] && [[ "$got_err" == *"「$text」"* ]]; then
    passes=$((passes + 1))
  else
    failures=$((failures + 1))
    echo "FAIL $name: status $got_status"
    echo "  stdout: $(printf %q "$got_out")"
    echo "  stderr: $(printf %q "$got_err")"
  fi
}

# A coin tossed 100 times, r = 60: z = 2, with the correction 59.5 and 60.5.
coin=$'normal:P(X=60)=0\nnormal:P(X<60)=9.772498681e-01\nnormal:P(X<=60)=9.772498681e-01\nnormal:P(X>=60)=2.275013195e-02\nnormal:P(X>60)=2.275013195e-02\nnormal-cc:P(X=60)=1.085213925e-02\nnormal-cc:P(X<60)=9.712834402e-01\nnormal-cc:P(X<=60)=9.821355794e-01\nnormal-cc:P(X>=60)=2.871655982e-02\nnormal-cc:P(X>60)=1.786442056e-02\npoisson:P(X=60)=2.010487215e-02\npoisson:P(X<60)=9.077349480e-01\npoisson:P(X<=60)=9.278398202e-01\npoisson:P(X>=60)=9.226505196e-02\npoisson:P(X>60)=7.216017981e-02\nz=2.000000000e+00\n'
check "--approx coin" 0 "$coin" '' -- --approx 0.5 100 60
coin4=$'normal:P(X=60)=0\nnormal:P(X<60)=9.772e-01\nnormal:P(X<=60)=9.772e-01\nnormal:P(X>=60)=2.275e-02\nnormal:P(X>60)=2.275e-02\nnormal-cc:P(X=60)=1.085e-02\nnormal-cc:P(X<60)=9.713e-01\nnormal-cc:P(X<=60)=9.821e-01\nnormal-cc:P(X>=60)=2.872e-02\nnormal-cc:P(X>60)=1.786e-02\npoisson:P(X=60)=2.010e-02\npoisson:P(X<60)=9.077e-01\npoisson:P(X<=60)=9.278e-01\npoisson:P(X>=60)=9.227e-02\npoisson:P(X>60)=7.216e-02\nz=2.000e+00\n'
# A fraction, full-width digits and a percentage read as the fields read them.
check "--approx fraction, full-width" 0 "$coin4" '' -- --approx --digits 4 1/2 １００ ６０
check "--approx percentage" 0 "$coin4" '' -- --approx --digits ４ "50 %" 100 60
# R beyond N: the normal's far tail and the Poisson's mass beyond n.
small=$'normal:P(X=14)=0\nnormal:P(X<14)=1.00000e+00\nnormal:P(X<=14)=1.00000e+00\nnormal:P(X>=14)=1.19080e-21\nnormal:P(X>14)=1.19080e-21\nnormal-cc:P(X=14)=4.87944e-20\nnormal-cc:P(X<14)=1.00000e+00\nnormal-cc:P(X<=14)=1.00000e+00\nnormal-cc:P(X>=14)=4.88193e-20\nnormal-cc:P(X>14)=2.48849e-23\npoisson:P(X=14)=2.54345e-08\npoisson:P(X<14)=1.00000e+00\npoisson:P(X<=14)=1.00000e+00\npoisson:P(X>=14)=2.93057e-08\npoisson:P(X>14)=3.87123e-09\nz=9.48683e+00\n'
check "--approx r beyond n" 0 "$small" '' -- --approx --digits 6 0.2 10 14
# p = 0: no normal approximation; Po(0) is all at 0.
zero=$'normal:P(X=3)=none\nnormal:P(X<3)=none\nnormal:P(X<=3)=none\nnormal:P(X>=3)=none\nnormal:P(X>3)=none\nnormal-cc:P(X=3)=none\nnormal-cc:P(X<3)=none\nnormal-cc:P(X<=3)=none\nnormal-cc:P(X>=3)=none\nnormal-cc:P(X>3)=none\npoisson:P(X=3)=0\npoisson:P(X<3)=1\npoisson:P(X<=3)=1\npoisson:P(X>=3)=0\npoisson:P(X>3)=0\nz=none\n'
check "--approx p = 0" 0 "$zero" '' -- --approx 0 10 3
# np(1 - p) = 1e-299: z about 2e150, the upper tails beyond 10^-9.5e11.
tiny=$("$calc" --approx 1e-300 10 5 | sed -n 4,5p)
check_tiny=$'normal:P(X>=5)=<1e-950000000000\nnormal:P(X>5)=<1e-950000000000'
if [ "$tiny" == "$check_tiny" ]; then passes=$((passes + 1)); else failures=$((failures + 1)); echo "FAIL --approx tiny variance: $tiny"; fi

zcoin=$'z=2.000000000e+00\np-less=9.772498681e-01\np-greater=2.275013195e-02\np-two-sided=4.550026390e-02\nz-cc=1.900000000e+00\np-less-cc=9.821355794e-01\np-greater-cc=2.871655982e-02\np-two-sided-cc=5.743311963e-02\n'
check "--z-test coin" 0 "$zcoin" '' -- --z-test 0.5 100 60
check "--z-test percentage" 0 "$zcoin" '' -- --z-test 50% 100 60
check "--z-test full-width" 0 "$zcoin" '' -- --z-test ０．５ 100 ６０
# Below np0: z < 0, and the correction moves r up toward np0 = 15.
zlow=$'z=-2.4689e+00\np-less=6.7773e-03\np-greater=9.9322e-01\np-two-sided=1.3555e-02\nz-cc=-2.3146e+00\np-less-cc=1.0319e-02\np-greater-cc=9.9564e-01\np-two-sided-cc=2.0638e-02\n'
check "--z-test below, fraction" 0 "$zlow" '' -- --z-test --digits 5 3/10 50 7
none8=$'z=none\np-less=none\np-greater=none\np-two-sided=none\nz-cc=none\np-less-cc=none\np-greater-cc=none\np-two-sided-cc=none\n'
check "--z-test p0 = 1" 0 "$none8" '' -- --z-test 1 10 10
# r = np0: z = 0, both two-sided values exactly 1; Phi(0.5 / sqrt 2.5) = 0.62408518297707.
check "--z-test at the mean" 0 $'z=0\np-less=5.000000000e-01\np-greater=5.000000000e-01\np-two-sided=1\nz-cc=0\np-less-cc=6.240851830e-01\np-greater-cc=6.240851830e-01\np-two-sided-cc=1\n' '' \
  -- --z-test 0.5 10 5

# 3 % at 95 %: (1.959963985 / 0.03)^2 / 4 = 1067.07 -> 1068; with 1.96 1067.11.
margin_fifth=$'n=25\nz=1.959963985e+00\nn-1.96=25\ncoverage-wald-min=0.0247023\ncoverage-wilson-min=0.838941\ncoverage-clopper-pearson-min=0.950515\n'
check "--margin 0.2" 0 "$margin_fifth" '' -- --margin 0.2
check "--margin percentage" 0 "$margin_fifth" '' -- --margin "20 %"
check "--margin fraction, full-width" 0 "$margin_fifth" '' -- --margin --level ９５％ 1/5
planned=$'n=15\nz=1.64485e+00\nn-1.96=21\ncoverage-wald-min=0.014895\ncoverage-wilson-min=0.797156\ncoverage-clopper-pearson-min=0.90858\ncoverage-wald-at-p=0.82316\ncoverage-wilson-at-p=0.91472\ncoverage-clopper-pearson-at-p=0.94949\n'
check "--margin planned p" 0 "$planned" '' -- --margin --p 0.3 --level 90% --digits 6 20%
n1068=$("$calc" --margin 0.03 | head -3)
if [ "$n1068" == $'n=1068\nz=1.959963985e+00\nn-1.96=1068' ]; then passes=$((passes + 1)); else failures=$((failures + 1)); echo "FAIL --margin 0.03: $n1068"; fi
check "--margin too large" 1 '' $'tolmav-calc: --margin n is beyond 2147483647 for e=1e-05 L=0.95 p=0.5\n' -- --margin 1e-5

# Texts that cannot be used: one line from the reader, status 1.
refused "--approx p unreadable" --approx abc -- --approx abc 100 60
refused "--approx p above 1" --approx 1.5 -- --approx 1.5 100 60
refused "--approx n unreadable" --approx 十 -- --approx 0.5 十 3
refused "--approx r negative" --approx -1 -- --approx 0.5 10 -1
refused "--approx D 31" --approx 31 -- --approx --digits 31 0.5 10 3
refused "--z-test r above n" --z-test 11 -- --z-test 0.5 10 11
refused "--z-test p0 decimal comma" --z-test 0,5 -- --z-test 0,5 10 3
refused "--margin e = 1" --margin 1 -- --margin 1
refused "--margin e = 0" --margin 0 -- --margin 0
refused "--margin L = 100 %" --margin 100% -- --margin --level 100% 0.03
refused "--margin p = 0" --margin 0 -- --margin --p 0 0.03
refused "--margin e unreadable" --margin ３ｘ -- --margin ３ｘ

# Not the option's shape: the usage on standard error, status 2.
check "--approx two values" 2 '' "$usage" -- --approx 0.5 10
check "--approx repeated --digits" 2 '' "$usage" -- --approx --digits 3 --digits 4 0.5 10 3
check "--z-test --digits without D" 2 '' "$usage" -- --z-test --digits
check "--margin no E" 2 '' "$usage" -- --margin --level 0.9
check "--margin unknown option" 2 '' "$usage" -- --margin --bogus 1 0.03
check "--margin --level for --approx" 2 '' "$usage" -- --approx --level 0.9 0.5 10 3

finish textbook_cli
