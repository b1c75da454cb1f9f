#include "decimalround.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace desk {

namespace {

// The double a decimal text "<digits>e<exponent>" stands for (nearest).
double readDecimal(const std::string &digits, int exponent)
{
    const std::string text = (digits.empty() ? std::string("0") : digits) + 'e' + std::to_string(exponent);
    double out = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), out);
    return out;
}

// Adds one to a string of decimal digits ("199" -> "200", "99" -> "100").
std::string plusOne(std::string digits)
{
    int i = int(digits.size()) - 1;
    while (i >= 0 && digits[std::size_t(i)] == '9')
        digits[std::size_t(i--)] = '0';
    if (i < 0)
        digits.insert(digits.begin(), '1');
    else
        ++digits[std::size_t(i)];
    return digits;
}

// Drift of a few operations (a product, a quotient, a short sum) stays
// within one or two units of the last place; four leaves a margin.
constexpr int kDriftUlps = 4;
// Decimals a double holds for sure.
constexpr int kSureDigits = 15;

} // namespace

double roundHalfAway(double value, int digits)
{
    if (!std::isfinite(value) || value == 0.0)
        return value == 0.0 ? 0.0 : value;
    digits = std::clamp(digits, -330, 330);
    const bool negative = value < 0;
    const double x = std::fabs(value);

    // Shortest round-trip text in the form "d.ddde±x": its digits and the
    // power of ten of its first digit.
    char buf[64];
    const auto written = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    const std::string text(buf, written.ptr);
    const std::size_t e = text.find('e');
    std::string mantissa;
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '.')
            mantissa += text[i];
    const int exponent = std::stoi(text.substr(e + 1));

    // Digits at or above the last decimal kept; the next one decides.
    const long keep = long(exponent) + digits + 1;
    if (keep >= long(mantissa.size()))
        return value;   // already no more decimals than asked for
    if (keep < 0)
        return 0.0;     // below a tenth of the last decimal kept: never half
    const std::string kept = mantissa.substr(0, std::size_t(keep));
    bool up = mantissa[std::size_t(keep)] >= '5';
    if (!up && mantissa[std::size_t(keep)] == '4' && keep + 1 <= kSureDigits) {
        // Just below the half that follows the kept digits?
        const double half = readDecimal(kept + '5', -digits - 1);
        double reach = x;
        for (int i = 0; i < kDriftUlps && reach < half; ++i)
            reach = std::nextafter(reach, half);
        up = reach >= half;
    }
    const std::string rounded = up ? plusOne(kept) : kept;
    const double r = readDecimal(rounded, -digits);
    if (r == 0.0)
        return 0.0;
    return negative ? -r : r;
}

} // namespace desk
