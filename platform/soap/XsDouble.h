#pragma once

#include <QStringView>

#include <optional>

// An XML Schema double as text: "." for the decimals whatever the user's
// locale, and "NaN", "INF", "+INF", "-INF" in any letter case. Surrounding
// white space is allowed, as the schema collapses it. Nothing else parses.
std::optional<double> parseXsDouble(QStringView text);
