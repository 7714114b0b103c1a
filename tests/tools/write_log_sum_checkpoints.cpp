// Writes core/log_sum_checkpoints.cpp: the running sum L(x) at every
// checkpoint of log_sum_checkpoints.h, walked once from 1 with LogSumWalker,
// and the drift bound recorded with each. The tests check every value
// against the walker and the step chain, on both extended-precision layers.
// Usage: write_log_sum_checkpoints > core/log_sum_checkpoints.cpp
// (under a second). The sums come out the same from either extended layer;
// the drift bounds depend on the C library's lgammal in their last digits,
// which their 1e-6 allows for. The recorded file was written on x86-64.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "log_sum_checkpoints.h"
#include "log_sums.h"

int main(int argc, char**) {
  using namespace tolmav;
  if (argc != 1) {
    std::fputs("usage: write_log_sum_checkpoints > core/log_sum_checkpoints.cpp\n", stderr);
    return 2;
  }
  double sums[kCheckpointCount];
  double drifts[kCheckpointCount];
  LogSumWalker walker;
  long double worst = 0.0L;  // the largest |L(x) - log x!| measured so far
  for (std::size_t k = 0; k < kCheckpointCount; ++k) {
    const std::int64_t index = checkpoint_index(k);
    for (std::int64_t x = walker.index(); x <= index; x += kDriftMeasuredEvery) {
      const double sum = walker.advance_to(x);
      worst = std::fmax(worst, std::fabs(sum - smooth_log_factorial(static_cast<long double>(x))));
    }
    sums[k] = walker.sum();
    const double bound = static_cast<double>(worst + drift_between_measures(sums[k]) + 1e-6L);
    drifts[k] = std::nextafter(bound, INFINITY);  // rounded up, whatever the conversion did
  }

  std::puts("// L(x) = log 1 + ... + log x at every checkpoint of log_sum_checkpoints.h,");
  std::puts("// each step log i in 80-bit extended precision added to the sum and rounded");
  std::puts("// to double, and the drift bound at each. Written by");
  std::puts("// tests/tools/write_log_sum_checkpoints.cpp; do not edit.");
  std::puts("#include \"log_sum_checkpoints.h\"");
  std::puts("");
  std::puts("namespace tolmav {");
  std::puts("");
  const char* names[] = {"kCheckpointSums", "kCheckpointDrifts"};
  const double* values[] = {sums, drifts};
  for (int table = 0; table < 2; ++table) {
    std::printf("const double %s[kCheckpointCount] = {\n", names[table]);
    for (std::size_t k = 0; k < kCheckpointCount; ++k) {
      std::printf("%s%a,%s", k % 4 == 0 ? "    " : " ", values[table][k], k % 4 == 3 || k + 1 == kCheckpointCount ? "\n" : "");
    }
    std::puts("};");
    std::puts("");
  }
  std::puts("}  // namespace tolmav");
  return 0;
}
