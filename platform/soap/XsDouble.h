#pragma once

#include <QStringView>

#include <optional>

// An XML Schema double as text: "." for the decimals whatever the user's
// locale, and "NaN", "INF", "+INF", "-INF" in any letter case. Surrounding
// white space is allowed, as the schema collapses it. A number beyond the
// range of a double is the infinity of its sign, one too small for it the
// zero of its sign, as the schema maps them. Nothing else parses.
std::optional<double> parseXsDouble(QStringView text);
