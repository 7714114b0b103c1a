// Records checkpoints of the running sum L(x) = log 1 + ... + log x, each
// step log i in 80-bit extended precision added to the sum and the result
// rounded to double, by the plain chain and nothing else (no code of the
// program). Prints L(k * spacing) as hex floats for k = 0 .. up to last.
// Usage: record_log_sums SPACING LAST   (one run to 2^32 takes a few minutes)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: record_log_sums SPACING LAST\n", stderr);
    return 2;
  }
  const std::int64_t spacing = std::atoll(argv[1]);
  const std::int64_t last = std::atoll(argv[2]);
  double sum = 0.0;
  std::printf("%a\n", sum);
  for (std::int64_t i = 1; i <= last; ++i) {
    sum = static_cast<double>(logl(static_cast<long double>(static_cast<double>(i))) + sum);
    if (i % spacing == 0) std::printf("%a\n", sum);
  }
  return 0;
}
