#pragma once

#include <QByteArray>
#include <QString>

namespace Crt {

// Narrows display text to 8 bits. ASCII passes unchanged; no other character
// becomes a byte that strtod could take for part of a number.
QByteArray toAnsi(const QString &text);

// Reads the longest prefix of `text` that forms a decimal number, the way the
// display's texts are read back as operands: optional leading white space and
// sign, "INF"/"NAN" only directly after a sign, digits with at most one ".",
// an optional exponent. Only the first 16 significant digits are kept (the rest
// are dropped, not rounded) and the value is M x 10^k in double arithmetic.
// Text with no digits reads as 0 (negative zero after a "-"). A magnitude
// beyond the largest double is an infinity; for k < -308 the value
// is M x 10^k correctly rounded. Unlike the C library's strtod: no lower-case
// "inf"/"nan", no hexadecimal, no locale. Reads nothing past the terminating
// zero; any text is valid (a null pointer reads as 0).
double strtod(const char *text);

} // namespace Crt
