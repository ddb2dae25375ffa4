#pragma once

#include "divisas/RateTable.h"
#include "divisas/Result.h"

#include <QByteArray>
#include <QString>

// Reads the ECB's daily euro reference rates, the eurofxref XML document: one
// dated Cube of Cube elements with a currency and a rate each. Anything else
// (a DTD, a second date, a rate that is not a positive number, a code that is
// not three capital letters, a currency twice) makes the whole document
// unusable, so that a broken feed never replaces good rates. The error text
// is Spanish and says where the document went wrong.
Result<RateTable> readEcbFeed(const QByteArray &document);
