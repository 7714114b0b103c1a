// The mid-p values, the intervals that invert the two-sided tests and
// McNemar's test, for tolmav-calc --test --mid-p, --interval --all and
// --mcnemar (analysis/inverted_tests.h, analysis/mcnemar.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// "p-mid-less=...\np-mid-greater=...\np-mid-two-sided=...\n"; settled is
// cleared when a value could not be decided.
std::string mid_p_lines(double p0, std::int32_t n, std::int64_t r, int digits, bool& settled);

// "mid-p=LO,HI\nsterne=LO,HI\nblaker=LO,HI\n", with "sterne-gap=LO,HI"
// after sterne (and "blaker-gap=LO,HI" after blaker) where that set of p0
// has a gap; LO,HI are the rejected p0's infimum and supremum between the
// ends.
std::string extra_interval_lines(std::int32_t n, std::int64_t r, double level, int digits, bool& settled);

// tolmav-calc --mcnemar [--digits D] B C (rest = the arguments after
// --mcnemar): -1 when the arguments are not of that shape (the caller
// prints the usage), else the status (1 with one line on standard error
// for a value without meaning).
int run_mcnemar(const std::vector<std::string>& rest);

// What the three additions print, for the usage text after its lines
//   tolmav-calc --test [--mid-p] [--digits D] P0 N R
//   tolmav-calc --interval [--all] [--level L] [--digits D] N R
//   tolmav-calc --mcnemar [--digits D] B C
constexpr const char* kAgreementUsage =
    "  --test --mid-p: after the four lines, the mid-p test (Lancaster):\n"
    "    p-mid-less=P(X<R)+P(X=R)/2, p-mid-greater=P(X>R)+P(X=R)/2 and\n"
    "    p-mid-two-sided= twice the smaller.\n"
    "  --interval --all: after the seven lines, the intervals that hold\n"
    "    exactly the p0 their two-sided test does not reject: mid-p= (ends\n"
    "    where the one-sided mid-p value is (1-L)/2), sterne= (the test of\n"
    "    p-two-sided) and blaker= (Blaker's acceptability), each LO,HI, the\n"
    "    smallest and largest such p0; sterne-gap=LO,HI (blaker-gap=LO,HI)\n"
    "    follows where p0 between them are rejected.\n"
    "  --mcnemar: McNemar's test of paired data from the discordant counts\n"
    "    B (yes then no) and C (no then yes), 0 to 2147483647 with\n"
    "    B + C <= 2147483647: p-exact= the exact binomial test of B in B+C at\n"
    "    1/2, p-mid= its mid-p value, chi2=(B-C)^2/(B+C), p-chi2=, then\n"
    "    chi2-cc=(|B-C|-1)^2/(B+C) (0 when B = C, as R's mcnemar.test) and\n"
    "    p-chi2-cc=; the chi-square p-values from a 256-bit erfc. B = C = 0:\n"
    "    every p 1, both statistics 0.\n";
