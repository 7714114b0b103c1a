// How accurate the evaluation behind tolmav-calc --exact is: Boost.Math's
// binomial pdf and cdf in 50 significant digits (as analysis/exact.cpp calls them)
// against exact fractions for small n, and against the same functions in 100
// digits up to n = 2^31 - 1. Run by hand: bash scripts/measure-drift.sh runs
// it after the drift tables.
//
//   exact_accuracy [--seed S] [--scale F]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <boost/math/distributions/binomial.hpp>
#include <boost/multiprecision/cpp_bin_float.hpp>
#include <boost/multiprecision/cpp_int.hpp>

namespace {

using Real = boost::multiprecision::cpp_bin_float_50;
using Wide = boost::multiprecision::cpp_bin_float_100;
using Integer = boost::multiprecision::cpp_int;
using Rational = boost::multiprecision::cpp_rational;

double uniform(std::mt19937_64& random) { return static_cast<double>(random() >> 11) * 0x1p-53; }

// p uniform in (0, 1), or log-uniform down to e^-40, or 1 minus that.
double random_p(std::mt19937_64& random) {
  double p = 0.0;
  while (p <= 0.0 || p >= 1.0) {
    const double u = uniform(random);
    p = u < 0.5 ? uniform(random) : std::exp(-40.0 * uniform(random));
    if (u > 0.85) p = 1.0 - p;
  }
  return p;
}

double relative_error(const Real& got, const Wide& exact) {
  if (exact == 0) return got == 0 ? 0.0 : INFINITY;
  return static_cast<double>(abs((Wide(got) - exact) / exact));
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t seed = 10;
  double scale = 1.0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
      scale = std::strtod(argv[++i], nullptr);
    } else {
      std::fprintf(stderr, "usage: exact_accuracy [--seed S] [--scale F]\n");
      return 2;
    }
  }
  std::mt19937_64 random(seed);

  // Small n: every r of each (p, n), against C(n,i) A^i (D-A)^(n-i) / D^n
  // with p = A / D exactly.
  double worst_pdf = 0.0, worst_cdf = 0.0;
  long values = 0;
  const int small_count = std::max(1, static_cast<int>(100 * scale));
  for (int k = 0; k < small_count; ++k) {
    const double p = random_p(random);
    const int n = 1 + static_cast<int>(random() % 200);
    const Rational exact_p(p);
    const Integer a = numerator(exact_p), d = denominator(exact_p);
    const Wide scale_down = Wide(pow(d, static_cast<unsigned>(n)));
    const boost::math::binomial_distribution<Real> distribution{Real(n), Real(p)};
    Integer choose = 1, sum = 0;
    for (int r = 0; r <= n; ++r) {
      if (r > 0) choose = choose * (n - r + 1) / r;
      const Integer term =
          choose * pow(a, static_cast<unsigned>(r)) * pow(Integer(d - a), static_cast<unsigned>(n - r));
      sum += term;
      worst_pdf = std::max(worst_pdf, relative_error(pdf(distribution, Real(r)), Wide(term) / scale_down));
      worst_cdf = std::max(worst_cdf, relative_error(cdf(distribution, Real(r)), Wide(sum) / scale_down));
      ++values;
    }
  }
  std::printf("50 digits against exact fractions, %d random (p, n), n <= 200, every r (%ld values):\n"
              "  largest relative error: pdf %.2g, cdf %.2g\n\n",
              small_count, values, worst_pdf, worst_cdf);

  // Large n: r within six standard deviations of the mean, values that can
  // show in six decimals (> 1e-7), against 100 digits.
  worst_pdf = worst_cdf = 0.0;
  std::vector<double> milliseconds;
  const int large_count = std::max(1, static_cast<int>(300 * scale));
  for (int k = 0; k < large_count; ++k) {
    const double p = random_p(random);
    auto n = static_cast<std::int32_t>(std::floor(std::exp(uniform(random) * std::log(2147483647.0))));
    if (k % 4 == 0) n = 2147483647 - static_cast<std::int32_t>(random() % 1000);
    const double sigma = std::sqrt(n * p * (1 - p));
    const double r_real = std::round(n * p + (2 * uniform(random) - 1) * 6 * sigma);
    const auto r = static_cast<std::int32_t>(std::min(std::max(r_real, 0.0), static_cast<double>(n)));
    const auto start = std::chrono::steady_clock::now();
    const boost::math::binomial_distribution<Real> distribution{Real(n), Real(p)};
    const Real single = pdf(distribution, Real(r));
    const Real cumulative = cdf(distribution, Real(r));
    milliseconds.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    const boost::math::binomial_distribution<Wide> wide{Wide(n), Wide(p)};
    const Wide wide_single = pdf(wide, Wide(r));
    const Wide wide_cumulative = cdf(wide, Wide(r));
    if (wide_single > 1e-7) worst_pdf = std::max(worst_pdf, relative_error(single, wide_single));
    if (wide_cumulative > 1e-7) worst_cdf = std::max(worst_cdf, relative_error(cumulative, wide_cumulative));
  }
  std::sort(milliseconds.begin(), milliseconds.end());
  std::printf("50 digits against 100 digits, %d random inputs, n up to 2^31 - 1, values > 1e-7:\n"
              "  largest relative error: pdf %.2g, cdf %.2g\n"
              "  time of the 50-digit pdf and cdf: median %.2f ms, largest %.1f ms\n",
              large_count, worst_pdf, worst_cdf, milliseconds[milliseconds.size() / 2], milliseconds.back());
  return 0;
}
