// Fuzz target: the cheap term path (fast_terms.h) against the exact
// operations it stands for, bit for bit, on arbitrary values: round15 of any
// double, or of one a few units from an exact half; the three additions on
// any doubles or on shapes that cancel; the exponential anywhere and near
// the +-700 edges; the integer products of any log and count; and whole
// terms, messages included, for any p, counts and log C.
//
// Input layout (FuzzedDataProvider): the operation, then its operands.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "binomial.h"
#include "extended.h"
#include "fast_terms.h"
#include "round15.h"

namespace {

class Messages : public tolmav::MessageSink {
 public:
  void ShowMessage(const std::string& text) override { list.push_back(text); }
  std::vector<std::string> list;
};

void same(double got, double want, const char* what, double a, double b = 0.0, double c = 0.0) {
  if (std::bit_cast<std::uint64_t>(got) == std::bit_cast<std::uint64_t>(want)) return;
  std::fprintf(stderr, "%s(%a, %a, %a): cheap %a, exact %a\n", what, a, b, c, got, want);
  std::abort();
}

double any_double(FuzzedDataProvider& provider) { return std::bit_cast<double>(provider.ConsumeIntegral<std::uint64_t>()); }

// A double of magnitude 2^lo .. 2^hi with random fraction and sign.
double ranged(FuzzedDataProvider& provider, int lo, int hi) {
  const auto e = static_cast<std::uint64_t>(provider.ConsumeIntegralInRange(lo, hi) + 1023);
  const std::uint64_t fraction = provider.ConsumeIntegral<std::uint64_t>() & ((std::uint64_t{1} << 52) - 1);
  const std::uint64_t sign = provider.ConsumeBool() ? std::uint64_t{1} << 63 : 0;
  return std::bit_cast<double>(sign | (e << 52) | fraction);
}

void check_round15(FuzzedDataProvider& provider) {
  double x = any_double(provider);
  if (provider.ConsumeBool()) {  // an exact half of an integer near 10^15 .. 2^52, nudged
    const auto whole = provider.ConsumeIntegralInRange<std::int64_t>(1'000'000'000'000'000, 4'503'599'627'370'495);
    x = static_cast<double>(whole) + 0.5;
    for (int k = provider.ConsumeIntegralInRange(-3, 3); k != 0; k += (k > 0) ? -1 : 1) {
      x = std::nextafter(x, k > 0 ? HUGE_VAL : 0.0);
    }
    x = std::ldexp(x, provider.ConsumeIntegralInRange(-1070, 950));
  }
  if (std::isnan(x)) return;
  same(tolmav::fast::round15(x), tolmav::round15(x), "round15", x);
}

void check_additions(FuzzedDataProvider& provider) {
  double a, b, c;
  switch (provider.ConsumeIntegralInRange(0, 2)) {
    case 0:
      a = any_double(provider), b = any_double(provider), c = any_double(provider);
      break;
    case 1:  // running sums cancelling to log C
      a = ranged(provider, -2, 37);
      b = a * provider.ConsumeProbability<double>();
      c = (a - b) * provider.ConsumeProbability<double>() * 1.01;
      break;
    default:  // b a midpoint away from a, moved by a few 64-bit units
      a = ranged(provider, -1020, 1000);
      const double gap = std::nextafter(std::fabs(a), HUGE_VAL) - std::fabs(a);
      b = gap / 2 + provider.ConsumeIntegralInRange(-8, 8) * (gap / 2048);
      if (provider.ConsumeBool()) b = -b;
      c = provider.ConsumeBool() ? 0.0 : ranged(provider, -1020, 1000);
  }
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) return;
  // The extended layer overflows to infinity where the double sum would:
  // keep to sums that stay finite in double, as all of the engine's do.
  if (!(std::fabs(a) < 1e307 && std::fabs(b) < 1e307 && std::fabs(c) < 1e307)) return;
  same(tolmav::fast::difference3(a, b, c), tolmav::extended::difference3(a, b, c), "difference3", a, b, c);
  same(tolmav::fast::sum3(a, b, c), tolmav::extended::sum3(a, b, c), "sum3", a, b, c);
  same(tolmav::fast::add(a, b), tolmav::extended::add(a, b), "add", a, b);
}

void check_exp(FuzzedDataProvider& provider) {
  double x;
  switch (provider.ConsumeIntegralInRange(0, 2)) {
    case 0:
      x = any_double(provider);
      break;
    case 1:
      x = provider.ConsumeFloatingPointInRange(-710.0, 710.0);
      break;
    default:
      x = (provider.ConsumeBool() ? 700.0 : -700.0) + provider.ConsumeIntegralInRange(-4000, 4000) * 0x1p-44;
  }
  if (std::isnan(x)) return;
  same(tolmav::fast::exp(x), tolmav::extended::exp(x), "exp", x);
}

double any_p(FuzzedDataProvider& provider) {
  switch (provider.ConsumeIntegralInRange(0, 2)) {
    case 0: return provider.ConsumeProbability<double>();
    case 1: return std::ldexp(1.0 + provider.ConsumeProbability<double>(), -provider.ConsumeIntegralInRange(1, 1074));
    default: return 1.0 - std::ldexp(provider.ConsumeProbability<double>(), -provider.ConsumeIntegralInRange(0, 53));
  }
}

void check_log_times(FuzzedDataProvider& provider) {
  const double x = any_p(provider);
  if (!(x > 0.0 && x <= 1.0)) return;
  const auto y = provider.ConsumeIntegralInRange<std::int64_t>(-(std::int64_t{1} << 33), std::int64_t{1} << 33);
  same(tolmav::fast::log_times(tolmav::extended::log_parts(x), y),
       tolmav::extended::times(tolmav::extended::log_of(x), static_cast<double>(y)), "log_times", x,
       static_cast<double>(y));
}

void check_term(FuzzedDataProvider& provider) {
  const double p = any_p(provider);
  if (!(p > 0.0 && p < 1.0)) return;
  const std::int64_t n = provider.ConsumeIntegral<std::int32_t>();
  const std::int64_t i = provider.ConsumeIntegralInRange<std::int32_t>(0, 2147483647);
  double log_comb = provider.ConsumeFloatingPointInRange(-2e12, 2e12);
  if (provider.ConsumeBool()) {  // aim logB at a level from -710 to 710
    const tolmav::PowerBase base(p);
    const double power = tolmav::round15(tolmav::extended::times(base.log_p, static_cast<double>(i))) +
                         tolmav::round15(tolmav::extended::times(base.log_q, static_cast<double>(n - i)));
    log_comb = provider.ConsumeFloatingPointInRange(-710.0, 710.0) - power;
  }
  const tolmav::fast::TermBase base(p);
  Messages cheap_messages, exact_messages;
  const double got = tolmav::fast::term(base, n, i, log_comb, cheap_messages);
  const double want = tolmav::binomial_from_logcomb(base.exact, static_cast<double>(n), static_cast<double>(i),
                                                    log_comb, exact_messages);
  same(got, want, "term", p, static_cast<double>(n), log_comb);
  if (cheap_messages.list != exact_messages.list) {
    std::fprintf(stderr, "term(%a, %lld, %lld, %a): messages differ\n", p, static_cast<long long>(n),
                 static_cast<long long>(i), log_comb);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  switch (provider.ConsumeIntegralInRange(0, 4)) {
    case 0: check_round15(provider); break;
    case 1: check_additions(provider); break;
    case 2: check_exp(provider); break;
    case 3: check_log_times(provider); break;
    default: check_term(provider);
  }
  return 0;
}
