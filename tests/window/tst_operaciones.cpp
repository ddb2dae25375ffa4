// Operations, equals, percent, sign, root, reciprocal, their errors, and the
// memory keys, all worked through the window's keys.

#include "platform/FloatToStr.h"
#include "tests/support/CalculatorDriver.h"
#include "tests/support/TestMain.h"

using namespace Qt::StringLiterals;
using calc::test::CalculatorDriver;

// Data-driven checks of the window: each row presses a list of key names, separated by spaces (so
// "1/x" or "MR" is one key), and states what must follow.
class TestOperaciones : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every row, so every expected display here is written with "," as the decimal
    // separator.
    void init() { FormatSettings.DecimalSeparator = u','; }

    void keys_data();
    void keys();
    void errorsLock_data();
    void errorsLock();
    void fractionsUseTheLocaleSeparator_data();
    void fractionsUseTheLocaleSeparator();
    void memoryIndicator_data();
    void memoryIndicator();
};

void TestOperaciones::keys_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("display");

    // 12 + 3 gives 15.
    QTest::newRow("sum") << u"1 2 + 3 ="_s << u"15"_s;
    // The second = applies the last "+ 3" again to the result: 15 + 3 = 18.
    QTest::newRow("equals repeats the addition") << u"1 2 + 3 = ="_s << u"18"_s;
    QTest::newRow("equals repeats again") << u"1 2 + 3 = = ="_s << u"21"_s;
    // After 12 + 3 = 15, typing 10 and = applies "+ 3" to the new entry: 10 + 3 = 13.
    QTest::newRow("repeat applies to a new entry") << u"1 2 + 3 = 1 0 ="_s << u"13"_s;
    // The second + finds no new entry and takes the displayed 5 as the operand: 5 + 5 = 10.
    QTest::newRow("second operation key completes with the display") << u"5 + +"_s << u"10"_s;
    QTest::newRow("equals right after an operation uses the display") << u"5 + ="_s << u"10"_s;
    QTest::newRow("and repeats it") << u"5 + = ="_s << u"15"_s;
    // At x the pending 2 + 3 is worked first, giving 5, and 5 x 4 = 20, not 14.
    QTest::newRow("left to right, no precedence") << u"2 + 3 x 4 ="_s << u"20"_s;
    QTest::newRow("operation after equals takes the result") << u"2 + 3 = x 4 ="_s << u"20"_s;
    QTest::newRow("subtraction") << u"2 - 5 ="_s << u"-3"_s;
    QTest::newRow("multiplication") << u"6 x 7 ="_s << u"42"_s;
    // 8 / 2 = 4, then the next = divides by 2 again, giving 2.
    QTest::newRow("repeated division reuses the divisor") << u"8 / 2 = ="_s << u"2"_s;
    QTest::newRow("chained result is shown at the operation key") << u"2 + 3 x"_s << u"5"_s;
    QTest::newRow("equals with nothing pending shows 0 at start") << u"7 ="_s << u"0"_s;
    QTest::newRow("and again") << u"7 = ="_s << u"0"_s;
    QTest::newRow("root then equals shows the root") << u"9 √ ="_s << u"3"_s;
    QTest::newRow("square root") << u"9 √"_s << u"3"_s;
    QTest::newRow("reciprocal") << u"4 1/x"_s << u"0,25"_s;
    QTest::newRow("sign") << u"9 ±"_s << u"-9"_s;
    QTest::newRow("digit after sign replaces it") << u"5 ± 3"_s << u"3"_s;
    QTest::newRow("sign of zero shows 0") << u"±"_s << u"0"_s;
    // After +, ± turns the shown 12 into a new entry of -12, so 12 + -12 = 0.
    QTest::newRow("sign of an entry becomes the second operand") << u"1 2 + ± ="_s << u"0"_s;
    // The percent is taken of the first operand: 10 % of 200 = 20.
    QTest::newRow("percent of the first operand") << u"2 0 0 + 1 0 %"_s << u"20"_s;
    QTest::newRow("percent then equals") << u"2 0 0 + 1 0 % ="_s << u"220"_s;
    // The 20 shown by % is treated as an entry being typed, so 5 extends it to 205.
    QTest::newRow("digit after percent extends it") << u"2 0 0 + 1 0 % 5"_s << u"205"_s;
    QTest::newRow("one third keeps 15 digits") << u"1 / 3 ="_s << u"0,333333333333333"_s;
    QTest::newRow("two thirds rounds the last digit") << u"2 / 3 ="_s << u"0,666666666666667"_s;
    // The next operand is read from the shown text, so 0,333333333333333 x 3 gives
    // 0,999999999999999, not 1.
    QTest::newRow("shown value is the next operand")
        << u"1 / 3 = x 3 ="_s << u"0,999999999999999"_s;
    // A leading comma key starts the entry as a fraction.
    QTest::newRow("0,1 + 0,2") << u", 1 + , 2 ="_s << u"0,3"_s;
    // The sum, 1000000000000000, has sixteen digits and is shown as 1E15.
    QTest::newRow("large result in scientific form")
        << u"9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 + 1 ="_s << u"1E15"_s;
    // Squaring 1E15 five times passes the largest double.
    QTest::newRow("overflow shows INF")
        << u"1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 x = x = x = x = x ="_s << u"INF"_s;

    QTest::newRow("MR at start shows 0") << u"MR"_s << u"0"_s;
    QTest::newRow("MS keeps the display") << u"5 MS"_s << u"5"_s;
    QTest::newRow("digit after MS replaces") << u"5 MS 3"_s << u"3"_s;
    QTest::newRow("M+ adds the display to memory") << u"2 MS 5 M+ MR"_s << u"7"_s;
    QTest::newRow("M- subtracts the display from memory") << u"2 MS 5 M- MR"_s << u"-3"_s;
    QTest::newRow("MC clears memory") << u"2 MS MC MR"_s << u"0"_s;
    // The memory's 5 survives C and becomes the second operand: 12 + 5 = 17.
    QTest::newRow("MR mid-operation is the second operand") << u"5 MS C 1 2 + MR ="_s << u"17"_s;
    // MR shows 5, and the next digit is appended to it, giving 52.
    QTest::newRow("MR extends an entry being typed") << u"5 MS 1 MR 2"_s << u"52"_s;
    // After MR shows 1,5, the comma key is accepted again and appended.
    QTest::newRow("MR clears the comma flag") << u"1 , 5 MS 2 MR ,"_s << u"1,5,"_s;
    QTest::newRow("memory survives CE") << u"4 MS CE MR"_s << u"4"_s;
}

void TestOperaciones::keys()
{
    CalculatorDriver::verifyDisplayAfterKeys();
}

// Each row makes an error, checks the message in the display, then presses CE and the "afterCE"
// keys and checks the display.
void TestOperaciones::errorsLock_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("afterCE");
    QTest::addColumn<QString>("display");

    // After CE, "2 =" gives 8 / 2 = 4, so the pending division and its 8 survive the error.
    QTest::newRow("division by zero at equals")
        << u"8 / 0 ="_s << u"No se puede dividir por cero"_s << u"2 ="_s << u"4"_s;
    QTest::newRow("zero by zero at equals")
        << u"0 / 0 ="_s << u"Resultado indefinido"_s << u"3 ="_s << u"0"_s;
    // The failed + is not kept: after CE, "2 =" still divides 8, giving 4.
    QTest::newRow("division by zero at an operation key is not recorded")
        << u"8 / 0 +"_s << u"No se puede dividir por cero"_s << u"2 ="_s << u"4"_s;
    QTest::newRow("zero by zero at an operation key")
        << u"0 / 0 x"_s << u"Resultado indefinido"_s << u"3 ="_s << u"0"_s;
    // At start the display holds 0, so 1/x alone divides by zero.
    QTest::newRow("reciprocal of zero")
        << u"1/x"_s << u"No se puede dividir por cero"_s << u"4 1/x"_s << u"0,25"_s;
    QTest::newRow("root of a negative number")
        << u"9 ± √"_s << u"Entrada no válida"_s << u"9 √"_s << u"3"_s;
}

void TestOperaciones::errorsLock()
{
    QFETCH(QString, keys);
    QFETCH(QString, message);
    QFETCH(QString, afterCE);
    QFETCH(QString, display);

    CalculatorDriver calculator;
    calculator.press(keys);
    QCOMPARE(calculator.display(), message);
    // While the message shows, 26 keys are disabled.
    QCOMPARE(calculator.disabledKeys().size(), 26);

    calculator.press(u"CE"_s);
    // CE alone re-enables every key.
    QVERIFY(calculator.disabledKeys().isEmpty());
    calculator.press(afterCE);
    QCOMPARE(calculator.display(), display);
}

void TestOperaciones::fractionsUseTheLocaleSeparator_data()
{
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("display");

    QTest::newRow("comma: typed fraction") << QChar(u',') << u"1 , 5 x 3 ="_s << u"4,5"_s;
    QTest::newRow("point: typed fraction") << QChar(u'.') << u"1 , 5 x 3 ="_s << u"4.5"_s;
    QTest::newRow("comma: shown fraction read back")
        << QChar(u',') << u"1 / 4 = x 2 ="_s << u"0,5"_s;
    QTest::newRow("point: shown fraction read back")
        << QChar(u'.') << u"1 / 4 = x 2 ="_s << u"0.5"_s;
    // 3 % of 15 = 0,45.
    QTest::newRow("comma: percent") << QChar(u',') << u"1 5 + 3 %"_s << u"0,45"_s;
    QTest::newRow("point: percent") << QChar(u'.') << u"1 5 + 3 %"_s << u"0.45"_s;
    // Enters -1,5 x 10000000, turns it into 1E-7 with 1/x, and = gives -1,5E-7, shown with the
    // row's separator.
    QTest::newRow("point: small result")
        << QChar(u'.') << u"1 , 5 ± x 1 0 0 0 0 0 0 0 1/x ="_s << u"-1.5E-7"_s;
}

void TestOperaciones::fractionsUseTheLocaleSeparator()
{
    CalculatorDriver::verifyDisplayAfterKeysWithSeparator();
}

void TestOperaciones::memoryIndicator_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("indicator");

    // An empty key list leaves the indicator as the window starts.
    QTest::newRow("empty at start") << u""_s << u""_s;
    QTest::newRow("MR does not light it") << u"MR"_s << u""_s;
    // The indicator follows the memory keys, not the stored value: storing 0 lights it.
    QTest::newRow("MS of zero lights it") << u"MS"_s << u"M"_s;
    QTest::newRow("M+ lights it") << u"3 M+"_s << u"M"_s;
    QTest::newRow("M- lights it") << u"3 M-"_s << u"M"_s;
    // 3 MS M- leaves 0 in memory, yet the indicator stays lit.
    QTest::newRow("memory back to zero keeps it") << u"3 MS M-"_s << u"M"_s;
    QTest::newRow("MC empties it") << u"3 MS MC"_s << u""_s;
    // C clears the calculation but not the memory.
    QTest::newRow("C keeps it") << u"3 MS C"_s << u"M"_s;
}

void TestOperaciones::memoryIndicator()
{
    QFETCH(QString, keys);
    QFETCH(QString, indicator);

    CalculatorDriver calculator;
    calculator.press(keys);
    QCOMPARE(calculator.memoryIndicator(), indicator);
}

CALC_TEST_MAIN(TestOperaciones)
#include "tst_operaciones.moc"
