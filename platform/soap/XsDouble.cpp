#include "platform/soap/XsDouble.h"

#include <QString>

#include <limits>

using namespace Qt::StringLiterals;

std::optional<double> parseXsDouble(QStringView text)
{
    const QStringView value = text.trimmed();
    if (value.compare(u"NaN"_s, Qt::CaseInsensitive) == 0)
        return std::numeric_limits<double>::quiet_NaN();
    if (value.compare(u"INF"_s, Qt::CaseInsensitive) == 0
        || value.compare(u"+INF"_s, Qt::CaseInsensitive) == 0)
        return std::numeric_limits<double>::infinity();
    if (value.compare(u"-INF"_s, Qt::CaseInsensitive) == 0)
        return -std::numeric_limits<double>::infinity();

    // QString::toDouble reads the C locale only, but it also takes spellings
    // of its own ("inf", "nan", "infinity") that the schema does not; those
    // all contain a letter other than the exponent's.
    for (QChar c : value) {
        if (c.isLetter() && c != u'e' && c != u'E')
            return std::nullopt;
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}
