// The mid-p values, the intervals that invert the two-sided tests and
// McNemar's test, for tolmav-calc --test --mid-p, --interval --all and
// --mcnemar.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// "p-mid-less=...\np-mid-greater=...\np-mid-two-sided=...\n".
std::string mid_p_lines(double p0, std::int32_t n, std::int64_t r, int digits, bool& settled);

// "mid-p=LO,HI\nsterne=LO,HI\nblaker=LO,HI\n" (and a gap line where a set
// has a gap).
std::string extra_interval_lines(std::int32_t n, std::int64_t r, double level, int digits, bool& settled);

// tolmav-calc --mcnemar [--digits D] B C; -1 when the arguments are not of
// that shape (the caller prints the usage), else the status.
int run_mcnemar(const std::vector<std::string>& rest);

// The usage lines, for the main usage text.
extern const char* const kAgreementUsage;
