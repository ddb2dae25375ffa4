/*
 * Looks up units per euro for a currency code and derives cross rates from two such rates.
 */
#include "divisas/RateTable.h"

using namespace Qt::StringLiterals;

std::optional<double> RateTable::unitsPerEuro(const QString &code) const
{
    if (code == u"EUR"_s)
        return 1.0;
    const auto found = perEuro.constFind(code);
    if (found == perEuro.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<double> RateTable::rate(const QString &from, const QString &to) const
{
    // Identical codes give 1, even for a code the table lacks.
    if (from == to)
        return 1.0;
    const std::optional<double> fromPerEuro = unitsPerEuro(from);
    const std::optional<double> toPerEuro = unitsPerEuro(to);
    if (!fromPerEuro || !toPerEuro)
        return std::nullopt;
    // EUR→X is X's own rate and X→EUR its inverse without a second rounding.
    if (from == u"EUR"_s)
        return *toPerEuro;
    if (to == u"EUR"_s)
        return 1.0 / *fromPerEuro;
    // With 1.1 USD and 160 JPY per euro, USD→JPY is 160 / 1.1 ≈ 145.45.
    return *toPerEuro / *fromPerEuro;
}
