// Rounding to fifteen significant decimal digits through decimal text.
#pragma once

namespace tolmav {

// Prints |a| with sixteen significant digits (as "%.15E" would, correctly
// rounded from the binary value), then rounds half-up on that printed
// sixteenth digit: 5..9 adds one unit in the fifteenth place with carry,
// 0..4 cuts it off. The shortened text is read back as the nearest double
// (as "%lE" would) and given the sign of a; -0.0 gives +0.0.
// Locale-independent, no allocation, thread-safe. Infinities and NaN are
// returned unchanged.
double round15(double a);

}  // namespace tolmav
