// The C library operations the software extended layer relies on, printed
// bit by bit for the same pseudo-random arguments on any platform, so that
// two C libraries can be compared (glibc on x86-64 against emscripten's musl):
// the double fma, log and exp, and binary128 arithmetic, fma, frexp and
// ldexp. Each line: "d" and four doubles, or "w" and binary128 values (high
// word first) with frexp's exponent. Usage: libm_probe [count, default 100000]
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#if LDBL_MANT_DIG == 113
typedef long double Wide;
Wide wide_fma(Wide a, Wide b, Wide c) { return fmal(a, b, c); }
Wide wide_frexp(Wide a, int* e) { return frexpl(a, e); }
Wide wide_ldexp(Wide a, int e) { return ldexpl(a, e); }
#else
__extension__ typedef __float128 Wide;
#if !__HAVE_FLOAT128
extern "C" {
__extension__ __float128 fmaf128(__float128, __float128, __float128);
__extension__ __float128 frexpf128(__float128, int*);
__extension__ __float128 ldexpf128(__float128, int);
}
#endif
Wide wide_fma(Wide a, Wide b, Wide c) { return fmaf128(a, b, c); }
Wide wide_frexp(Wide a, int* e) { return frexpf128(a, e); }
Wide wide_ldexp(Wide a, int e) { return ldexpf128(a, e); }
#endif

namespace {

std::mt19937_64 random_bits(77);

double unit() { return std::ldexp(static_cast<double>(random_bits() >> 11), -53); }

// Any finite double, from raw bits.
double any_double() {
  for (;;) {
    const std::uint64_t b = random_bits();
    double d;
    std::memcpy(&d, &b, sizeof d);
    if (std::isfinite(d)) return d;
  }
}

// A binary128 value with a full 113-bit significand, mostly of moderate
// size, one in eight anywhere in the exponent range.
Wide any_wide() {
  Wide v = static_cast<Wide>(random_bits() >> 11) * static_cast<Wide>(std::uint64_t{1} << 60) +
           static_cast<Wide>(random_bits() >> 4);
  int e = static_cast<int>(random_bits() % 400) - 200;
  if (random_bits() % 8 == 0) e = static_cast<int>(random_bits() % 32000) - 16000;
  v = wide_ldexp(v, e - 113);
  return (random_bits() & 1) ? -v : v;
}

void print(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  std::printf(" %016llx", static_cast<unsigned long long>(b));
}

void print(Wide v) {
  std::uint64_t w[2];
  std::memcpy(w, &v, sizeof w);  // little-endian: the high word second
  std::printf(" %016llx%016llx", static_cast<unsigned long long>(w[1]), static_cast<unsigned long long>(w[0]));
}

}  // namespace

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::atol(argv[1]) : 100000;
  for (long k = 0; k < count; ++k) {
    const double a = any_double(), b = any_double(), c = any_double();
    const double x = (k % 2 != 0) ? unit() * 2000.0 : std::fabs(any_double());
    const double y = unit() * 1490.0 - 745.0;
    std::printf("d");
    print(std::fma(a, b, c));
    print(std::fma(a * 1e-3, c, b));
    print(std::log(x));
    print(std::exp(y));
    std::printf("\n");
    const Wide p = any_wide(), q = any_wide(), r = any_wide();
    int e = 0;
    std::printf("w");
    print(wide_fma(p, q, r));
    print(wide_fma(p, q, -(p * q)));
    print(p + q);
    print(p * q);
    print(p / q);
    print(wide_frexp(p, &e));
    std::printf(" %d", e);
    print(wide_ldexp(p, static_cast<int>(random_bits() % 40000) - 20000));
    std::printf("\n");
  }
  return 0;
}
