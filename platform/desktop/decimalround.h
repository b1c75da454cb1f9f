#pragma once
// The one rounding of amounts in the whole program: on the amount's decimal
// value, half away from zero. Every layer (the year database's SQL, the
// calculation, the forms, the report formats) rounds money through it.

namespace desk {

// `value` rounded half away from zero to `digits` decimals (a negative count
// rounds to tens, hundreds, ...). The decimal value of a double is the
// shortest text that reads back as that double, so 25621.045 (held as
// 25621.04499999…) gives 25621.05 and -2.675 gives -2.68. A result of
// arithmetic that lies at most four units of the last place below a half
// of at most 15 significant digits (102484.18 * 25 / 100 gives
// 25621.044999999998) is taken as that half: a double holds 15 digits for
// sure, so no amount written with up to 15 digits is moved by this. The
// answer is the double nearest the rounded decimal; never -0.
double roundHalfAway(double value, int digits);

} // namespace desk
