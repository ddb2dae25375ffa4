#pragma once

#include <QDate>
#include <QHash>
#include <QString>

#include <optional>

// One publication of euro reference rates: for each currency, how many units
// of it one euro buys, on the day the rates refer to. The euro itself is not
// listed; it is always 1.
struct RateTable
{
    QDate referenceDate;
    QHash<QString, double> perEuro;

    // Units of `code` that one euro buys, or nothing when the table lacks it.
    std::optional<double> unitsPerEuro(const QString &code) const;

    // Units of `to` that one unit of `from` buys, crossing through the euro;
    // nothing when either is missing.
    std::optional<double> rate(const QString &from, const QString &to) const;

    friend bool operator==(const RateTable &, const RateTable &) = default;
};
