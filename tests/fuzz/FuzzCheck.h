#pragma once

#include "platform/FloatToStr.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

namespace calc::fuzz {

// A broken property is a crash for libFuzzer, which keeps the input: the
// rule and the text are printed, then the process aborts.
inline void check(bool holds, const char *rule, const QString &text,
                  const TFormatSettings &settings)
{
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %s\n  text: \"%s\"\n  decimal separator: U+%04X\n", rule,
                 qPrintable(text), unsigned(settings.DecimalSeparator.unicode()));
    std::abort();
}

} // namespace calc::fuzz
