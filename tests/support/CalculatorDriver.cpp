/*
 * Works a TCalculadora window through its keys as a user would and reads back its state. Each
 * driver owns one window, created and shown on construction; press() turns a space-separated key
 * string into button object names through buttonName() and clicks them in turn, while display(),
 * memoryIndicator() and disabledKeys() read child widgets found by name. The two static verify
 * functions are whole data-driven test bodies: they fetch the current row, build a fresh driver,
 * click and compare. Destroying a driver fails the running test for any error dialog still
 * untaken.
 */
#include "tests/support/CalculatorDriver.h"

#include "platform/FloatToStr.h"
#include "tests/support/TestMain.h"

#include <QHash>
#include <QTest>

using namespace Qt::StringLiterals;

namespace calc::test {

CalculatorDriver::CalculatorDriver()
    : m_window(std::make_unique<TCalculadora>())
{
    m_window->show();
}

CalculatorDriver::~CalculatorDriver()
{
    // Runs while the window still exists, so any dialog it raised has already been recorded.
    verifyNoDialogLeft();
}

void CalculatorDriver::verifyDisplayAfterKeys()
{
    QFETCH(QString, keys);
    QFETCH(QString, display);

    CalculatorDriver calculator;
    calculator.press(keys);
    QCOMPARE(calculator.display(), display);
    // Also requires that the keys leave no key disabled, so rows for this body cannot end in an
    // arithmetic error.
    QCOMPARE(calculator.disabledKeys(), QStringList());
}

void CalculatorDriver::verifyDisplayAfterKeysWithSeparator()
{
    QFETCH(QChar, separator);
    QFETCH(QString, keys);
    QFETCH(QString, display);

    // Set before the driver exists, since its window is created in the constructor.
    FormatSettings.DecimalSeparator = separator;
    CalculatorDriver calculator;
    calculator.press(keys);
    QCOMPARE(calculator.display(), display);
}

QString CalculatorDriver::buttonName(const QString &key)
{
    static const QHash<QString, QString> names{
        {u","_s, u"ButtonComa"_s},    {u"+"_s, u"ButtonMas"_s},        {u"-"_s, u"ButtonMenos"_s},
        {u"x"_s, u"ButtonPor"_s},     {u"/"_s, u"ButtonDiv"_s},        {u"="_s, u"ButtonIgual"_s},
        {u"%"_s, u"ButtonPorcent"_s}, {u"±"_s, u"ButtonSigno"_s},      {u"√"_s, u"ButtonRaiz"_s},
        {u"1/x"_s, u"ButtonInver"_s}, {u"⌫"_s, u"ButtonDel"_s},        {u"CE"_s, u"ButtonCE"_s},
        {u"C"_s, u"ButtonC"_s},       {u"MC"_s, u"ButtonMC"_s},        {u"MR"_s, u"ButtonMR"_s},
        {u"MS"_s, u"ButtonMS"_s},     {u"M+"_s, u"ButtonMmas"_s},      {u"M-"_s, u"ButtonMmenos"_s},
        {u"€>$"_s, u"Button10"_s},    {u"€>£"_s, u"ButtonEaLibras"_s}, {u"€>¥"_s, u"ButtonEaY"_s},
        {u"€>pts"_s, u"ButtonEaP"_s}, {u"$>€"_s, u"ButtonDaE"_s},      {u"£>€"_s, u"ButtonLaE"_s},
        {u"¥>€"_s, u"ButtonYaE"_s},   {u"pts>€"_s, u"ButtonPaE"_s},
    };
    // Single digits map to Button0 to Button9 by appending the digit; every other key, including
    // "1/x", goes through the table, and a key missing from it gives an empty name.
    if (key.size() == 1 && key.front().isDigit())
        return u"Button"_s + key;
    return names.value(key);
}

QStringList CalculatorDriver::lockableKeys()
{
    return {u"Button1"_s,       u"Button2"_s,     u"Button3"_s,      u"Button4"_s,
            u"Button5"_s,       u"Button6"_s,     u"Button7"_s,      u"Button8"_s,
            u"Button9"_s,       u"Button0"_s,     u"ButtonComa"_s,   u"ButtonIgual"_s,
            u"ButtonMas"_s,     u"ButtonMenos"_s, u"ButtonPor"_s,    u"ButtonDiv"_s,
            u"ButtonDel"_s,     u"ButtonSigno"_s, u"ButtonMC"_s,     u"ButtonMR"_s,
            u"ButtonMS"_s,      u"ButtonMmas"_s,  u"ButtonMmenos"_s, u"ButtonRaiz"_s,
            u"ButtonPorcent"_s, u"ButtonInver"_s};
}

void CalculatorDriver::press(const QString &keys)
{
    // Empty parts are skipped, so repeated spaces are harmless, and multi-character keys such as
    // 1/x or M+ stay whole.
    const QStringList sequence = keys.split(u' ', Qt::SkipEmptyParts);
    for (const QString &key : sequence) {
        const QString name = buttonName(key);
        auto *button = m_window->findChild<TButton *>(name);
        if (!button) {
            // QFAIL returns from press() only, so the remaining keys are not clicked but the
            // caller carries on.
            QFAIL(qPrintable(u"no key for \"%1\""_s.arg(key)));
        }
        if (!button->isEnabled()) {
            QFAIL(qPrintable(u"key \"%1\" is disabled"_s.arg(key)));
        }
        QTest::mouseClick(button, Qt::LeftButton);
    }
}

QString CalculatorDriver::display() const
{
    return m_window->findChild<TEdit *>(u"Salida"_s)->text();
}

QString CalculatorDriver::memoryIndicator() const
{
    return m_window->findChild<TLabel *>(u"LabelM"_s)->text();
}

QStringList CalculatorDriver::disabledKeys() const
{
    QStringList names;
    // Covers every TButton in the window, not just those in lockableKeys(), in findChildren order.
    const auto buttons = m_window->findChildren<TButton *>();
    for (const TButton *button : buttons) {
        if (!button->isEnabled())
            names.append(button->objectName());
    }
    return names;
}

} // namespace calc::test
