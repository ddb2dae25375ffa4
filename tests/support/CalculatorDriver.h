#pragma once

#include "window/Vista.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace calc::test {

// Works a real calculator window the way a user does: by clicking its keys.
// Keys are written as on the keypad, separated by spaces, for example
// "1 2 + 3 = =". Besides the digits: "," + - x / = % ± √ 1/x ⌫ CE C MC MR MS
// M+ M- and the currency keys €>$ €>£ €>¥ €>pts $>€ £>€ ¥>€ pts>€.
// When the window goes, the test fails for every error dialog it showed that
// the test did not take (takeErrorDialogs).
class CalculatorDriver
{
public:
    CalculatorDriver();
    ~CalculatorDriver();

    TCalculadora &window() { return *m_window; }

    // Clicks each key in turn; fails the test if a key is unknown or disabled.
    void press(const QString &keys);

    QString display() const;
    QString memoryIndicator() const;

    // Names of the keys that are disabled now, in the window's child order.
    QStringList disabledKeys() const;

    static QString buttonName(const QString &key);

    // The 26 keys an arithmetic error disables until CE or C, by name.
    static QStringList lockableKeys();

    // The body of the tables whose rows are keys and the display they leave
    // (columns "keys" and "display"): a new window, the row's keys clicked,
    // then the row's display shown and no key disabled.
    static void verifyDisplayAfterKeys();
    // The body of the tables with a column "separator" as well: a new window
    // under that decimal separator, the row's keys clicked, then the row's
    // display shown.
    static void verifyDisplayAfterKeysWithSeparator();

private:
    std::unique_ptr<TCalculadora> m_window;
};

} // namespace calc::test
