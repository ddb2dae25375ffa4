// Building a number on the display, clearing it, and the error lock.

#include "platform/FloatToStr.h"
#include "tests/support/CalculatorDriver.h"
#include "tests/support/TestMain.h"

using namespace Qt::StringLiterals;
using calc::test::CalculatorDriver;

class TestEntrada : public QObject
{
    Q_OBJECT

private slots:
    // The separator is process-wide; each test starts from a comma, which all rows below use.
    void init() { FormatSettings.DecimalSeparator = u','; }

    void entry_data();
    void entry();
    void lockDisablesTheLockableKeysOnly();
    void clearKeysLiftTheLock_data();
    void clearKeysLiftTheLock();
};

// Keys are separated by spaces; display is the text after the last one, in a window that starts at
// 0.
void TestEntrada::entry_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("display");

    QTest::newRow("starts at 0") << u""_s << u"0"_s;
    QTest::newRow("0 on 0 stays 0") << u"0"_s << u"0"_s;
    QTest::newRow("digit replaces the lone 0") << u"7"_s << u"7"_s;
    QTest::newRow("digits append") << u"7 0"_s << u"70"_s;
    QTest::newRow("comma at start gives 0,") << u","_s << u"0,"_s;
    QTest::newRow("digit after 0, extends it") << u", 5"_s << u"0,5"_s;
    // Once an entry has its comma a second one is dropped, so 1,5 then , and 2 gives 1,52.
    QTest::newRow("second comma in an entry is ignored") << u"1 , 5 , 2"_s << u"1,52"_s;
    QTest::newRow("entry has no length limit")
        << u"1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0"_s << u"12345678901234567890"_s;
    QTest::newRow("backspace removes the last character") << u"1 2 3 ⌫"_s << u"12"_s;
    QTest::newRow("backspace on a single digit gives 0") << u"7 ⌫"_s << u"0"_s;
    QTest::newRow("backspace on 0 gives 0") << u"⌫"_s << u"0"_s;
    QTest::newRow("backspace on 0,5 gives 0,") << u", 5 ⌫"_s << u"0,"_s;
    QTest::newRow("backspacing over the comma allows a new one") << u", 5 ⌫ ⌫ , 3"_s << u"0,3"_s;
    // After 12 + 3 = the display holds the result 15, which backspace does not edit.
    QTest::newRow("backspace right after a result does nothing") << u"1 2 + 3 = ⌫"_s << u"15"_s;
    // MR brings -5 back as an entry that is still being typed.
    QTest::newRow("backspace on -5 leaves a lone minus") << u"5 ± MS 1 MR ⌫"_s << u"-"_s;
    QTest::newRow("backspace on a lone minus gives 0") << u"5 ± MS 1 MR ⌫ ⌫"_s << u"0"_s;
    QTest::newRow("digit after a result starts a new entry") << u"1 2 + 3 = 4"_s << u"4"_s;
    QTest::newRow("comma after a result starts with 0,") << u"1 2 + 3 = ,"_s << u"0,"_s;
    // Even when the operand had a comma, the comma after = starts afresh at 0,.
    QTest::newRow("comma after a result, even if the entry had one")
        << u"1 , 5 + 1 = , 2"_s << u"0,2"_s;
    QTest::newRow("CE clears the entry") << u"1 2 CE"_s << u"0"_s;
    QTest::newRow("CE allows a new comma") << u"1 , CE , 5"_s << u"0,5"_s;
    // CE drops only the 34, so 12 + 5 = 17.
    QTest::newRow("CE keeps the pending operation") << u"1 2 + 3 4 CE 5 ="_s << u"17"_s;
    QTest::newRow("C clears the display") << u"1 2 + 3 C"_s << u"0"_s;
    QTest::newRow("C drops the pending operation") << u"1 2 + 3 C 5 ="_s << u"0"_s;
    // C leaves memory alone: MR after C brings back the 42 stored.
    QTest::newRow("C keeps the memory") << u"4 2 MS C MR"_s << u"42"_s;
}

void TestEntrada::entry()
{
    // Presses the row's keys in a new window and compares its display with the row's.
    CalculatorDriver::verifyDisplayAfterKeys();
}

void TestEntrada::lockDisablesTheLockableKeysOnly()
{
    CalculatorDriver calculator;
    calculator.press(u"8 / 0 ="_s);
    // The error replaces the display's number with its message.
    QCOMPARE(calculator.display(), u"No se puede dividir por cero"_s);

    // Both lists are sorted, as only which keys are disabled matters, not their order.
    QStringList locked = calculator.disabledKeys();
    locked.sort();
    QStringList lockable = CalculatorDriver::lockableKeys();
    lockable.sort();
    QCOMPARE(locked, lockable);
}

void TestEntrada::clearKeysLiftTheLock_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("display");

    // + after 8 / 0 meets the division error; CE lifts the lock but keeps 8 / pending, so 2 =
    // gives 8 / 2 = 4.
    QTest::newRow("CE keeps the failed division pending") << u"8 / 0 + CE 2 ="_s << u"4"_s;
    // C drops the division too, and 2 = then shows 0, as after C in entry_data.
    QTest::newRow("C starts afresh") << u"8 / 0 = C 2 ="_s << u"0"_s;
    // On an unlocked window CE only clears: twice in a row changes nothing more, and 3 starts a
    // new entry.
    QTest::newRow("CE on an unlocked window only clears") << u"5 CE CE 3"_s << u"3"_s;
}

void TestEntrada::clearKeysLiftTheLock()
{
    CalculatorDriver::verifyDisplayAfterKeys();
}

CALC_TEST_MAIN(TestEntrada)
#include "tst_entrada.moc"
