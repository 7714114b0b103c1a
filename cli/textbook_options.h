// tolmav-calc --approx, --z-test and --margin: the textbook's way beside
// the exact answer (analysis/approximation.h) on the console.
#pragma once

#include <string>
#include <vector>

// What the three options print, for the usage text after its lines
//   tolmav-calc --approx [--digits D] P N R
//   tolmav-calc --z-test [--digits D] P0 N R
//   tolmav-calc --margin [--level L] [--p P] [--digits D] E
constexpr const char* kTextbookUsage =
    "  --approx: the textbook's approximations of each of P(X=R), P(X<R),\n"
    "    P(X<=R), P(X>=R) and P(X>R), one a line: normal:P(X>=R)=v from\n"
    "    N(NP, NP(1-P)) (P(X=R) taken as 0), normal-cc: with the continuity\n"
    "    correction (R -+ 0.5), poisson: from Po(NP); then z=(R-NP)/sqrt(NP(1-P)).\n"
    "    For P = 0 or 1, or N = 0, each normal line and z read none; a tail\n"
    "    beyond |z| = 2^21 reads <1e-950000000000. R is 0 to 2147483647.\n"
    "  --z-test: the z-test of p = P0, 0 <= R <= N: z=, p-less=, p-greater=,\n"
    "    p-two-sided= from Phi; then z-cc= (R moved half a unit toward N*P0),\n"
    "    p-less-cc=, p-greater-cc=, p-two-sided-cc= with the correction;\n"
    "    each none for P0 = 0 or 1, or N = 0.\n"
    "  --margin: n= the sample size ceil((z/E)^2 P(1-P)) for a margin of\n"
    "    error E at level L (default 0.95; P default 0.5; 0 < E, L, P < 1),\n"
    "    z= Phi^-1((1+L)/2), n-1.96= with z = 1.96; then, at that n and\n"
    "    level L, coverage-wald-min=, coverage-wilson-min= and\n"
    "    coverage-clopper-pearson-min=, the smallest actual coverage over\n"
    "    p = 1/K, ..., 1-1/K (K = 1000 down to 100 as n grows), and with --p\n"
    "    coverage-wald-at-p= etc. at P: printed with %.6g from double\n"
    "    precision sums, not proven digits. Status 1 when n would exceed\n"
    "    2147483647.\n";

// The option's run for mode "--approx", "--z-test" or "--margin", rest the
// arguments after it (its options, then its values). -1 when they are not
// of the mode's shape (the caller prints the usage, status 2); otherwise 0
// after the lines on standard output, or 1 after one line on standard
// error for a value that cannot be used (nothing on standard output).
int run_textbook(const std::string& mode, const std::vector<std::string>& rest);
