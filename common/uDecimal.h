#pragma once
// TDecimal: the one type for money and quantities. A signed 64-bit count of
// ten-thousandths (four decimal places), stored as DECIMAL(18,4), shown with
// two places. Never a double for money.
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <compare>
#include <cstdint>

class TDecimal {
public:
    static constexpr int Places = 4;
    static constexpr std::int64_t Scale = 10000;

    constexpr TDecimal() = default;
    // Whole units: TDecimal(12) is 12.0000.
    constexpr explicit TDecimal(int units) : m_raw(std::int64_t(units) * Scale) {}
    TDecimal(double) = delete; // use fromDouble: rounding is explicit
    static constexpr TDecimal fromRaw(std::int64_t raw) { TDecimal d; d.m_raw = raw; return d; }
    static TDecimal fromUnits(std::int64_t units); // throws std::overflow_error when out of range

    // Parses a plain decimal text ("12", "-3.5", "+0.12345", " 7.1 ");
    // places beyond the fourth are rounded half away from zero. ok is false
    // (and the result 0) for anything else: empty text, letters, exponents,
    // thousands separators, out of range.
    static TDecimal fromString(const QString& text, bool* ok = nullptr);
    // Rounds to four places, half away from zero. ok false for NaN, infinities
    // and values out of range.
    static TDecimal fromDouble(double value, bool* ok = nullptr);
    // From a database or program value: TDecimal, integers, doubles and
    // decimal texts; null or unreadable values give 0 with ok false.
    static TDecimal fromVariant(const QVariant& value, bool* ok = nullptr);

    constexpr std::int64_t raw() const { return m_raw; }
    double toDouble() const { return double(m_raw) / double(Scale); }

    // The database form: always four places, "-12.3400", "0.0000".
    QString toString() const;
    // Rounded half away from zero to the given places (0..4): "12.35".
    QString toString(int places) const;
    // The shown form: two places.
    QString toDisplay() const { return toString(2); }

    // Rounded half away from zero to the given places (0..4).
    TDecimal rounded(int places) const;

    constexpr bool isZero() const { return m_raw == 0; }
    constexpr bool isNegative() const { return m_raw < 0; }
    TDecimal abs() const;

    // Arithmetic throws std::overflow_error when the result leaves the
    // range of DECIMAL(18,4) and std::domain_error on a division by zero;
    // products and quotients are rounded half away from zero.
    TDecimal operator+(TDecimal o) const;
    TDecimal operator-(TDecimal o) const;
    TDecimal operator-() const;
    TDecimal operator*(TDecimal o) const;
    TDecimal operator/(TDecimal o) const;
    TDecimal& operator+=(TDecimal o) { return *this = *this + o; }
    TDecimal& operator-=(TDecimal o) { return *this = *this - o; }
    TDecimal& operator*=(TDecimal o) { return *this = *this * o; }
    TDecimal& operator/=(TDecimal o) { return *this = *this / o; }

    constexpr auto operator<=>(const TDecimal&) const = default;
    constexpr bool operator==(const TDecimal&) const = default;

    // Largest magnitude DECIMAL(18,4) holds: 99999999999999.9999.
    static constexpr std::int64_t MaxRaw = 999999999999999999LL;

private:
    std::int64_t m_raw = 0;
};

Q_DECLARE_METATYPE(TDecimal)
