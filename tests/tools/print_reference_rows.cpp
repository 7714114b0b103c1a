// Prints table rows for tests/reference_test.cpp: the single term, the sum and
// the messages of each input by the independent reference evaluation.
// Usage: print_reference_rows P N R [P N R ...]
// Build: g++ -std=c++20 -O2 -ffp-contract=off -Icore tests/tools/print_reference_rows.cpp
//        build/core/libtolmav_core.a (the reference takes the model's
//        logarithm and exponential from the core)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../reference_binomial.h"

int main(int argc, char** argv) {
  for (int k = 1; k + 2 < argc; k += 3) {
    const double p = std::strtod(argv[k], nullptr);
    const auto n = static_cast<std::int32_t>(std::atol(argv[k + 1]));
    const auto r = static_cast<std::int32_t>(std::atol(argv[k + 2]));
    tolmav::reference::LoopSums sums;
    const tolmav::reference::Evaluation e = tolmav::reference::evaluate(sums, p, n, r);
    std::string events;
    for (const std::string& m : e.events) {
      std::string escaped;
      for (char c : m) escaped += (c == '\n') ? std::string("\\n") : std::string(1, c);
      events += "\"" + escaped + "\", ";
    }
    std::printf("{\"%s\", \"%s\", \"%s\", %a, %a, {%s}},\n", argv[k], argv[k + 1], argv[k + 2], e.single, e.sum,
                events.c_str());
  }
  return 0;
}
