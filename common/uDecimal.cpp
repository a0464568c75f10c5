/*
 * Fixed-point decimal arithmetic on a 64-bit count of ten-thousandths. Parsing reports failure
 * through ok and a zero result, while arithmetic that leaves the range throws. Sums, products and
 * quotients are computed in 128 bits and pass through checked before they are narrowed; divRound
 * supplies the rounding they share with rounded, on which the text output relies.
 */
#include "uDecimal.h"

#include <cmath>
#include <stdexcept>

namespace {

// Indexed by the number of places to drop: rounding to 2 places uses entry 4 - 2, which is 100.
constexpr std::int64_t kPow10[] = {1, 10, 100, 1000, 10000};

std::int64_t checked(__int128 v)
{
    if (v > TDecimal::MaxRaw || v < -TDecimal::MaxRaw)
        throw std::overflow_error("decimal value out of range");
    return std::int64_t(v);
}

// a / b rounded half away from zero.
__int128 divRound(__int128 a, __int128 b)
{
    const bool neg = (a < 0) != (b < 0);
    const __int128 ua = a < 0 ? -a : a;
    const __int128 ub = b < 0 ? -b : b;
    __int128 q = ua / ub;
    // Works on magnitudes, so ties move away from zero on both sides: -25 / 10 leaves remainder 5,
    // 5 * 2 >= 10 lifts 2 to 3, and the result is -3.
    if ((ua % ub) * 2 >= ub) ++q;
    return neg ? -q : q;
}

} // namespace

TDecimal TDecimal::fromUnits(std::int64_t units)
{
    return fromRaw(checked(__int128(units) * Scale));
}

TDecimal TDecimal::fromString(const QString& text, bool* ok)
{
    if (ok) *ok = false;
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        neg = t[i] == u'-';
        ++i;
    }
    __int128 whole = 0;
    int wholeDigits = 0;
    while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) {
        whole = whole * 10 + (t[i].unicode() - '0');
        // Tested after each digit so a long run of digits cannot overflow 128 bits; the exact
        // limit is applied once the fraction is added.
        if (whole > __int128(MaxRaw)) return {};
        ++wholeDigits;
        ++i;
    }
    __int128 frac = 0;
    int fracDigits = 0;
    bool roundUp = false;
    if (i < t.size() && t[i] == u'.') {
        ++i;
        while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) {
            const int d = t[i].unicode() - '0';
            if (fracDigits < Places) frac = frac * 10 + d;
            else if (fracDigits == Places) roundUp = d >= 5;
            ++fracDigits;
            ++i;
        }
    }
    // Trailing characters or a lone sign or point fail here, while "5." and ".5" pass.
    if (i != t.size() || (wholeDigits == 0 && fracDigits == 0)) return {};
    for (int k = std::min(fracDigits, Places); k < Places; ++k) frac *= 10;
    __int128 raw = whole * Scale + frac + (roundUp ? 1 : 0);
    if (raw > __int128(MaxRaw)) return {};
    if (ok) *ok = true;
    return fromRaw(std::int64_t(neg ? -raw : raw));
}

TDecimal TDecimal::fromDouble(double value, bool* ok)
{
    if (ok) *ok = false;
    if (!std::isfinite(value)) return {};
    const double scaled = std::round(value * double(Scale));
    if (std::fabs(scaled) > double(MaxRaw)) return {};
    if (ok) *ok = true;
    return fromRaw(std::int64_t(scaled));
}

TDecimal TDecimal::fromVariant(const QVariant& value, bool* ok)
{
    if (ok) *ok = false;
    if (!value.isValid() || value.isNull()) return {};
    if (value.metaType() == QMetaType::fromType<TDecimal>()) {
        if (ok) *ok = true;
        return value.value<TDecimal>();
    }
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::UShort: {
        const qlonglong n = value.toLongLong();
        // Tested before multiplying, because n * Scale could overflow 64 bits.
        if (n > MaxRaw / Scale || n < -MaxRaw / Scale) return {};
        if (ok) *ok = true;
        return fromRaw(n * Scale);
    }
    case QMetaType::ULongLong: {
        const qulonglong n = value.toULongLong();
        if (n > qulonglong(MaxRaw / Scale)) return {};
        if (ok) *ok = true;
        return fromRaw(qlonglong(n) * Scale);
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(value.toDouble(), ok);
    default:
        return fromString(value.toString(), ok);
    }
}

QString TDecimal::toString() const { return toString(Places); }

QString TDecimal::toString(int places) const
{
    places = std::clamp(places, 0, Places);
    // Rounding first means the division below drops only zeros: raw 123456 at 2 places becomes
    // 123500, printed as 12.35. The sign comes from the rounded value, so -0.0040 prints as 0.00.
    const std::int64_t r = rounded(places).m_raw;
    // Adding one before negating keeps the lowest 64-bit value from overflowing.
    const std::uint64_t u = r < 0 ? std::uint64_t(-(r + 1)) + 1 : std::uint64_t(r);
    QString s = r < 0 ? QStringLiteral("-") : QString();
    s += QString::number(u / Scale);
    if (places > 0) {
        const std::uint64_t frac = (u % Scale) / std::uint64_t(kPow10[Places - places]);
        s += u'.';
        s += QString::number(frac).rightJustified(places, u'0');
    }
    return s;
}

TDecimal TDecimal::rounded(int places) const
{
    places = std::clamp(places, 0, Places);
    const std::int64_t unit = kPow10[Places - places];
    return fromRaw(std::int64_t(divRound(m_raw, unit) * unit));
}

TDecimal TDecimal::abs() const { return m_raw < 0 ? -*this : *this; }

TDecimal TDecimal::operator+(TDecimal o) const { return fromRaw(checked(__int128(m_raw) + o.m_raw)); }
TDecimal TDecimal::operator-(TDecimal o) const { return fromRaw(checked(__int128(m_raw) - o.m_raw)); }
TDecimal TDecimal::operator-() const { return fromRaw(-m_raw); }

TDecimal TDecimal::operator*(TDecimal o) const
{
    // The raw product carries the scale twice, so one factor is divided out: 1.5 * 2.5 is 15000 *
    // 25000 / 10000 = 37500, or 3.75.
    return fromRaw(checked(divRound(__int128(m_raw) * o.m_raw, Scale)));
}

TDecimal TDecimal::operator/(TDecimal o) const
{
    if (o.m_raw == 0) throw std::domain_error("decimal division by zero");
    // Scaling the dividend first keeps four places in the quotient: 2 / 3 is 200000000 / 30000,
    // rounded to 6667.
    return fromRaw(checked(divRound(__int128(m_raw) * Scale, o.m_raw)));
}
