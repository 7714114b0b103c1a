// Fuzz target: the fast engine against the direct evaluation for small n and
// r (-300..300) and any p, comparing the single term and the sum to the bit
// and the messages and the moment the single term is known, in order. A
// second run under a control that stops it after a few calls must either give
// the same or stop with what it showed so far being a prefix of the direct
// run's events.
//
// One input in four checks the running sum at large indices instead, where
// the engine cannot be compared with the direct evaluation in fuzzing time:
// LogSumWalker against the step chain over a short stretch from any index up
// to 2^32 + 4096 and a sum near log x! (or just below a power of two, so that
// the stretch changes binade), moved by a few units either way.
// Layout: index, stretch length, start kind and nudge, points to stop at.
//
// Of the others, one in four takes n and r up to 2^17, far past the first
// blocks of the engine's running sums, at the window's edges too, and
// compares the engine with the independent reference evaluation, whose sums
// are tabulated once.
//
// Input layout (FuzzedDataProvider): the size kind, n, r, how many calls the
// stopping control allows (0: no second run), a p kind and the bytes of p.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "binomial.h"
#include "calculation.h"
#include "engine.h"
#include "log_sums.h"
#include "reference_binomial.h"
#include "text.h"

namespace {

// Records messages and the single term, in order, as texts.
class Events : public tolmav::MessageSink {
 public:
  void ShowMessage(const std::string& text) override { list.push_back("message: " + text); }
  tolmav::SingleKnown single_known() {
    return [this](double b) { list.push_back("single: " + bits(b)); };
  }
  static std::string bits(double x) { return tolmav::cformat("%a", x); }
  std::vector<std::string> list;
};

class StopAfter : public tolmav::RunControl {
 public:
  explicit StopAfter(int calls) : left_(calls) {}
  bool keep_going(double) override {
    if (left_ > 0) --left_;
    if (left_ == 0) said_stop = true;
    return left_ > 0;
  }
  bool said_stop = false;

 private:
  int left_;
};

double pick_p(FuzzedDataProvider& in) {
  static const double specials[] = {
      0.0, 1.0, 0.5, 0.99999, 0.1, 1e-300, 5e-324, DBL_MIN, 0.9999999999999999,
      std::nextafter(1.0, 0.0), -0.0, -0.5, 1.5, std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::infinity(), -1e308};
  switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0: return in.PickValueInArray(specials);
    case 1: return in.ConsumeProbability<double>();
    case 2:  // just below 1, where 1 - p has few digits left
      return 1.0 - std::ldexp(in.ConsumeProbability<double>(), -in.ConsumeIntegralInRange(0, 60));
    case 3:  // toward 0, subnormals included
      return std::ldexp(in.ConsumeProbability<double>(), -in.ConsumeIntegralInRange(0, 1074));
    case 4: return tolmav::parse_double(in.ConsumeRemainingBytesAsString());
    default: {
      const std::uint64_t raw = in.ConsumeIntegral<std::uint64_t>();
      double p;
      std::memcpy(&p, &raw, sizeof p);
      return p;
    }
  }
}

[[noreturn]] void fail(const char* what, const tolmav::Inputs& in) {
  std::fprintf(stderr, "\nengine differs from its reference: %s\np = %a (%.17g), n = %d, r = %d\n", what,
               in.p, in.p, static_cast<int>(in.n), static_cast<int>(in.r));
  std::abort();
}

constexpr std::int32_t kLarge = 1 << 17;

tolmav::reference::Sums& large_sums() {
  static tolmav::reference::TableSums sums(4 * std::int64_t{kLarge} + 8);
  return sums;
}

double reference_log_b(double p, std::int32_t n, std::int32_t r) {
  tolmav::reference::Messages ignored;
  return tolmav::reference::log_b(large_sums(), p, n, r, ignored);
}

// Moves r to where the terms cross e^-700, below or above the mode (logB
// rises to the mode and falls after it), then by shift; with move_p, moves p
// to the double where that term crosses: the cases where a window of terms
// cut by a hair loses a term.
void place_at_edge(tolmav::Inputs& in, bool below_mode, int shift, bool move_p) {
  if (in.n < 2) return;
  const std::int32_t mode = static_cast<std::int32_t>(in.n * in.p);
  std::int32_t low = below_mode ? 0 : mode, high = below_mode ? mode : in.n;
  while (low < high) {
    const std::int32_t mid = below_mode ? low + (high - low) / 2 : high - (high - low) / 2;
    const bool inside = reference_log_b(in.p, in.n, mid) >= -700.0;
    if (below_mode) {
      if (inside) high = mid; else low = mid + 1;
    } else {
      if (inside) low = mid; else high = mid - 1;
    }
  }
  in.r = low + shift;
  if (!move_p) return;
  double a = in.p * 0.999, b = std::min(in.p * 1.001, std::nextafter(1.0, 0.0));
  const bool a_inside = reference_log_b(a, in.n, in.r) >= -700.0;
  while (true) {
    const double mid = a + (b - a) / 2;
    if (mid == a || mid == b) break;
    if ((reference_log_b(mid, in.n, in.r) >= -700.0) == a_inside) a = mid; else b = mid;
  }
  in.p = a;
}

// The engine against the reference evaluation for n and r up to 2^17.
void compare_large(const tolmav::Inputs& in) {
  tolmav::reference::Sums& sums = large_sums();
  const tolmav::reference::Evaluation want = tolmav::reference::evaluate(sums, in.p, in.n, in.r);
  Events fast;
  const std::optional<double> fast_sum = tolmav::evaluate(in, fast, nullptr, fast.single_known());
  if (!fast_sum) fail("stopped without a control", in);
  std::vector<std::string> expected;
  for (const std::string& e : want.events) {
    expected.push_back(e == "single" ? "single: " + Events::bits(want.single) : "message: " + e);
  }
  expected.push_back("sum: " + Events::bits(want.sum));
  fast.list.push_back("sum: " + Events::bits(*fast_sum));
  if (fast.list != expected) fail("different numbers or messages (large inputs)", in);
}

void walker_against_chain(FuzzedDataProvider& in) {
  const std::int64_t x = in.ConsumeIntegralInRange<std::int64_t>(0, (std::int64_t{1} << 32) + 4096);
  const std::int64_t steps = in.ConsumeIntegralInRange<std::int64_t>(1, 3000);
  const bool below_power = in.ConsumeBool();
  const int nudge = in.ConsumeIntegralInRange(-8, 8);
  double start = 0.0;
  if (x < (std::int64_t{1} << 16)) {
    start = tolmav::log_factorial_sum(x);
  } else {
    start = static_cast<double>(tolmav::smooth_log_factorial(static_cast<long double>(x)));
    if (below_power) {
      const double log_x = std::log(static_cast<double>(x));
      start = std::exp2(std::ceil(std::log2(start))) - in.ConsumeIntegralInRange(0, 3000) * log_x;
    }
    for (int k = 0; k < std::abs(nudge); ++k) start = std::nextafter(start, nudge < 0 ? 0.0 : HUGE_VAL);
  }
  std::vector<double> chain(static_cast<std::size_t>(steps));
  tolmav::advance_log_sum(start, x + 1, steps, chain.data());
  tolmav::LogSumWalker along(x, start);
  std::int64_t at = 0;
  while (at < steps && in.remaining_bytes() > 0) {
    at = std::min(steps, at + in.ConsumeIntegralInRange<std::int64_t>(1, steps));
    const double walked = along.advance_to(x + at);
    tolmav::LogSumWalker fresh(x, start);
    if (walked != chain[static_cast<std::size_t>(at - 1)] || fresh.advance_to(x + at) != walked) {
      std::fprintf(stderr, "\nwalker differs from the step chain: from L(%lld) = %a to %lld\n",
                   static_cast<long long>(x), start, static_cast<long long>(x + at));
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  if (provider.ConsumeIntegralInRange(0, 3) == 0) {
    walker_against_chain(provider);
    return 0;
  }
  tolmav::Inputs in{};
  const bool large = provider.ConsumeIntegralInRange(0, 3) == 0;
  if (large) {
    in.n = provider.ConsumeIntegralInRange<std::int32_t>(-kLarge, kLarge);
    in.r = provider.ConsumeIntegralInRange<std::int32_t>(-kLarge, 2 * kLarge);
    // 0: as drawn; 1, 2: r at the lower or upper edge, moved by -1, 0 or 1;
    // 3, 4: r at the lower or upper edge and p at the double where it crosses.
    const int edge = provider.ConsumeIntegralInRange(0, 4);
    const int shift = provider.ConsumeIntegralInRange(-1, 1);
    in.p = pick_p(provider);
    // A p outside (0, 1) gives a message for every term: nothing large there.
    if (!(in.p > 0.0 && in.p < 1.0)) return 0;
    if (edge > 0) place_at_edge(in, edge % 2 == 1, edge >= 3 ? 0 : shift, edge >= 3);
    compare_large(in);
    return 0;
  }
  in.n = provider.ConsumeIntegralInRange<std::int32_t>(-300, 300);
  in.r = provider.ConsumeIntegralInRange<std::int32_t>(-300, 300);
  const int stop_after = provider.ConsumeIntegralInRange(0, 8);
  in.p = pick_p(provider);

  Events direct;
  const double direct_sum = tolmav::evaluate_direct(in, direct, direct.single_known());
  direct.list.push_back("sum: " + Events::bits(direct_sum));

  Events fast;
  const std::optional<double> fast_sum = tolmav::evaluate(in, fast, nullptr, fast.single_known());
  if (!fast_sum) fail("stopped without a control", in);
  fast.list.push_back("sum: " + Events::bits(*fast_sum));
  if (fast.list != direct.list) fail("different numbers or messages", in);

  if (stop_after > 0) {
    Events stopped;
    StopAfter control(stop_after);
    const std::optional<double> sum = tolmav::evaluate(in, stopped, &control, stopped.single_known());
    if (sum) {
      stopped.list.push_back("sum: " + Events::bits(*sum));
      if (stopped.list != direct.list) fail("a completed run under a control differs", in);
    } else {
      if (!control.said_stop) fail("stopped though the control never asked", in);
      if (stopped.list.size() > direct.list.size() ||
          !std::equal(stopped.list.begin(), stopped.list.end(), direct.list.begin())) {
        fail("a stopped run showed what the direct one does not", in);
      }
    }
  }
  return 0;
}
