// (placeholder until the three additions are written)
#include "agreement_options.h"

const char* const kAgreementUsage = "";

std::string mid_p_lines(double, std::int32_t, std::int64_t, int, bool&) { return ""; }
std::string extra_interval_lines(std::int32_t, std::int64_t, double, int, bool&) { return ""; }
int run_mcnemar(const std::vector<std::string>&) { return -1; }
