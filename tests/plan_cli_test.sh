#!/usr/bin/env bash
# End-to-end cases of tolmav-calc --power, --sample-size and --plan: exact
# standard output, standard error and exit status. Expected values worked
# out by hand in exact fractions (p = 1/2, 1/4, 3/4, 1/8 and 1/16 make every
# probability a count over a power of two).
set -u
calc=$1
source "$(dirname "$0")/cli_check.sh"
usage=$("$calc" --help; printf x)
usage=${usage%x}

# n = 10, p0 = 1/2: P(X >= 9) = 11/1024 <= 0.05 < P(X >= 8) = 56/1024; the
# power P(X >= 9) under 3/4 is 255879/4^10. The mirror image toward 1/4.
check "--power greater" 0 $'reject=X>=9\nsize=1.074218750e-02\npower=2.440252304e-01\n' '' \
  -- --power 0.5 0.75 10 0.05
check "--power less" 0 $'reject=X<=1\nsize=1.074218750e-02\npower=2.440252304e-01\n' '' \
  -- --power 0.5 0.25 10 0.05
# Values as the fields read them: 5 %, 3/4, 1/20, full-width; N a whole
# number, grouped or not.
check "--power texts" 0 $'reject=X<=1\nsize=1.074218750e-02\npower=2.440252304e-01\n' '' \
  -- --power 1/2 25% " +10 " "5 %"
check "--power full-width" 0 $'reject=X<=1\nsize=1.074218750e-02\npower=2.440252304e-01\n' '' \
  -- --power '１／２' '２５％' '１０' '０．０５'
check "--power n with trailing text" 1 '' $'tolmav-calc: --power cannot read n:  +10abc\n' \
  -- --power 1/2 25% " +10abc" "5 %"
check "--plan AQL unreadable" 1 '' $'tolmav-calc: --plan cannot read AQL: 1,5 %\n' -- --plan '1,5 %' 0.05 10% 0.1
check "--power --digits 3" 0 $'reject=X>=9\nsize=1.07e-02\npower=2.44e-01\n' '' \
  -- --power --digits 3 0.5 3/4 10 0.05
# n = 4: even P(X >= 4) = 1/16 is above 1/20, so nothing is rejected.
check "--power none" 0 $'reject=none\nsize=0\npower=0\n' '' -- --power 0.5 0.75 4 1/20
# n = 5: only X = 5 (1/32) is extreme enough, and only X = 0 the other way;
# the power is (3/4)^5 = 243/1024 both ways.
check "--power X>=n" 0 $'reject=X>=5\nsize=3.125000000e-02\npower=2.373046875e-01\n' '' -- --power 0.5 0.75 5 0.05
check "--power X<=0" 0 $'reject=X<=0\nsize=3.125000000e-02\npower=2.373046875e-01\n' '' -- --power 0.5 0.25 5 0.05
# The tie: at alpha = 11/1024 exactly, X >= 9 is still rejected.
check "--power tie" 0 $'reject=X>=9\nsize=1.074218750e-02\npower=2.440252304e-01\n' '' \
  -- --power 0.5 0.75 10 11/1024
# p0 = 0: X >= 1 has size 0; its power under 1/2 for n = 3 is 7/8.
check "--power p0 = 0" 0 $'reject=X>=1\nsize=0\npower=8.750000000e-01\n' '' -- --power 0 0.5 3 0.05

# The sample size for 1/2 toward 3/4 at 0.05 and power 0.8: n = 23, with
# X >= 16 (size 48829/2^20, power 0.80369...); n = 24, 25 and 27 fall short
# again, and every n below 23 too (checked over all n with fractions).
check "--sample-size greater" 0 $'n=23\nreject=X>=16\nsize=4.656982422e-02\npower=8.036966850e-01\n' '' \
  -- --sample-size 0.5 0.75 0.05 0.8
check "--sample-size less" 0 $'n=23\nreject=X<=7\nsize=4.656982422e-02\npower=8.036966850e-01\n' '' \
  -- --sample-size 1/2 1/4 5% 80%
check "--sample-size --digits 2" 0 $'n=23\nreject=X<=7\nsize=4.7e-02\npower=8.0e-01\n' '' \
  -- --sample-size --digits 2 0.5 0.25 0.05 0.8
# 1 - 0.98^n >= 0.99 from n = 228 (p0 = 1 rejects X <= n - 1, size 0): with
# 0.98 as its double, 1 - 0.98^227 = 0.98981... and 1 - 0.98^228 = 0.990010465344...
check "--sample-size p0 = 1" 0 $'n=228\nreject=X<=227\nsize=0\npower=9.900104653e-01\n' '' \
  -- --sample-size 1 0.98 0.05 0.99
# p1 - p0 = 1e-10: the power stays near alpha up to n = 2^31 - 1.
check "--sample-size out of reach" 1 '' \
  $'tolmav-calc: --sample-size: no n up to 2147483647 reaches power=0.8 for p0=0.5 p1=0.5000000001 alpha=0.05\n' \
  -- --sample-size 0.5 0.5000000001 0.05 0.8

# Plans, by trying every c for each n in fractions: AQL 1/8, alpha 0.1,
# LTPD 1/2, beta 0.1 gives n = 9, c = 2 (P(X <= 2) = 30471091/2^25 and
# 23/256); AQL 1/16, alpha 0.05, LTPD 1/4, beta 0.1 gives n = 30, c = 4.
check "--plan" 0 $'n=9\nc=2\naccept-AQL=9.081092775e-01\naccept-LTPD=8.984375000e-02\n' '' \
  -- --plan 1/8 0.1 0.5 10%
check "--plan 30" 0 $'n=30\nc=4\naccept-AQL=9.632979133e-01\naccept-LTPD=9.786959956e-02\n' '' \
  -- --plan 0.0625 0.05 0.25 0.1
check "--plan --digits 4" 0 $'n=9\nc=2\naccept-AQL=9.081e-01\naccept-LTPD=8.984e-02\n' '' \
  -- --plan --digits 4 0.125 0.1 0.5 0.1
check "--plan out of reach" 1 '' \
  $'tolmav-calc: --plan: no n up to 2147483647 has a plan for AQL=0.5 alpha=0.05 LTPD=0.500000001 beta=0.1\n' \
  -- --plan 0.5 0.05 0.500000001 0.1

# Bad input: one line on standard error naming it, nothing on standard
# output, status 1; the first bad value in the order given.
check "--power p0 = p1" 1 '' $'tolmav-calc: --power needs p0 != p1: p0=0.5 p1=0.5\n' -- --power 0.5 1/2 10 0.05
check "--power p0 above 1" 1 '' $'tolmav-calc: --power needs 0 <= p0 <= 1: p0=1.5 (for 1.5 % write 1.5% or 0.015)\n' -- --power 1.5 0.5 10 0.05
check "--power p1 nan" 1 '' $'tolmav-calc: --power cannot read p1: nan\n' -- --power 0.5 nan 10 0.05
check "--power p1 unreadable" 1 '' $'tolmav-calc: --power cannot read p1: 1/0\n' -- --power 0.5 1/0 10 0.05
check "--power n = 0" 1 '' $'tolmav-calc: --power needs n >= 1: n=0\n' -- --power 0.5 0.6 0 0.05
check "--power n beyond 32 bits" 1 '' $'tolmav-calc: --power needs 1 <= n <= 2147483647: n=2147483648\n' -- --power 0.5 0.6 2147483648 0.05
check "--power alpha 0" 1 '' $'tolmav-calc: --power needs 0 < alpha < 1: alpha=0\n' -- --power 0.5 0.6 10 0
check "--power alpha 100 %" 1 '' $'tolmav-calc: --power needs 0 < alpha < 1: alpha=100%\n' -- --power 0.5 0.6 10 100%
check "--sample-size power 1" 1 '' $'tolmav-calc: --sample-size needs 0 < power < 1: power=1\n' \
  -- --sample-size 0.5 0.6 0.05 1
check "--sample-size alpha -0.1" 1 '' $'tolmav-calc: --sample-size needs 0 < alpha < 1: alpha=-0.1\n' \
  -- --sample-size 0.5 0.6 -0.1 0.8
check "--sample-size p0 = p1" 1 '' $'tolmav-calc: --sample-size needs p0 != p1: p0=0.25 p1=0.25\n' \
  -- --sample-size 25% 1/4 0.05 0.8
check "--plan AQL 0" 1 '' $'tolmav-calc: --plan needs 0 < AQL < 1: AQL=0\n' -- --plan 0 0.05 0.1 0.1
check "--plan beta 1" 1 '' $'tolmav-calc: --plan needs 0 < beta < 1: beta=1\n' -- --plan 0.01 0.05 0.1 1
check "--plan LTPD 1" 1 '' $'tolmav-calc: --plan needs 0 < LTPD < 1: LTPD=1\n' -- --plan 0.01 0.05 1 0.1
check "--plan AQL = LTPD" 1 '' $'tolmav-calc: --plan needs AQL < LTPD: AQL=0.1 LTPD=0.1\n' -- --plan 0.1 0.05 10% 0.1
check "--plan AQL > LTPD" 1 '' $'tolmav-calc: --plan needs AQL < LTPD: AQL=0.2 LTPD=0.1\n' -- --plan 0.2 0.05 0.1 0.1
check "--plan alpha unreadable" 1 '' $'tolmav-calc: --plan cannot read alpha: 5 %%\n' -- --plan 0.01 "5 %%" 0.1 0.1
check "--power --digits 31" 1 '' $'tolmav-calc: --power needs 1 <= D <= 30: D=31\n' -- --power --digits 31 0.5 0.6 10 0.05

# Wrong counts give the usage and status 2.
check "--power with three values" 2 '' "$usage" -- --power 0.5 0.6 10
check "--sample-size with five values" 2 '' "$usage" -- --sample-size 0.5 0.6 0.05 0.8 9
check "--plan --digits without values" 2 '' "$usage" -- --plan --digits 3

# Under a comma-decimal locale every byte is the same as under C.
for loc in de_DE.UTF-8 ja_JP.UTF-8; do
  a=$(LC_ALL=C "$calc" --power 0.3 0.4 50 0.05 2>&1; LC_ALL=C "$calc" --plan 0.01 0.05 0.05 0.1 2>&1)
  b=$(LC_ALL=$loc "$calc" --power 0.3 0.4 50 0.05 2>&1; LC_ALL=$loc "$calc" --plan 0.01 0.05 0.05 0.1 2>&1)
  if [ "$a" == "$b" ]; then passes=$((passes + 1)); else failures=$((failures + 1)); echo "FAIL locale $loc"; fi
done

finish "planning cli"
