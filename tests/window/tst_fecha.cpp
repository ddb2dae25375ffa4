// The date of a live rate in the window: shown small in the display's corner
// after a dollar, pound or yen key, saying its age when the rate is old, gone
// as soon as the display changes, never for the peseta nor for a service
// that gives no date; and what a screen reader finds of it. The conversion
// service is a scripted server on 127.0.0.1.

#include "platform/FloatToStr.h"
#include "tests/soap/FakeSoapServer.h"
#include "tests/support/CalculatorDriver.h"
#include "tests/support/EndpointOverride.h"
#include "tests/support/TestMain.h"
#include "window/Contraste.h"
#include "window/FechaCambio.h"

#include <QAccessible>

using namespace Qt::StringLiterals;
using calc::test::CalculatorDriver;
using calc::test::FakeSoapServer;
using calc::test::httpDate;
using calc::test::publishedDaysAgo;
using calc::test::ScriptedAnswer;

namespace {

// Value of daysAgo for an answer that carries no date; shownFor is never called with it.
constexpr int undated = -1;

// The service's answer: 1.25, published `daysAgo` days before today.
ScriptedAnswer rateOf(int daysAgo)
{
    const ScriptedAnswer rate = ScriptedAnswer::rate("1.25");
    // The date travels as the answer's Last-Modified header; an undated answer simply lacks it.
    return daysAgo == undated ? rate : rate.lastModified(httpDate(publishedDaysAgo(daysAgo)));
}

// What the corner shows for a rate published `daysAgo` days before today.
QString shownFor(int daysAgo)
{
    // For 12 days ago this is BCE and the date as dd/MM/yyyy, then · hace 12 días. Up to 4 days
    // the age is left out, as in the rows of textsOfADate_data.
    const QString date =
        u"BCE "_s + QDate::currentDate().addDays(-daysAgo).toString(u"dd/MM/yyyy"_s);
    return daysAgo > 4 ? date + u" · hace %1 días"_s.arg(daysAgo) : date;
}

} // namespace

class TestFecha : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void textsOfADate_data();
    void textsOfADate();
    void liveKeyShowsTheDateOfItsRate_data();
    void liveKeyShowsTheDateOfItsRate();
    void dateGoesWhenTheDisplayChanges_data();
    void dateGoesWhenTheDisplayChanges();
    void eachConversionShowsItsOwnDate();
    void failedLookupLeavesTheDate();
    void readerFindsTheDateByItsName();

private:
    // The date label of the driver's window, looked up by its object name.
    TLabel *fecha(CalculatorDriver &calculator) const
    {
        return calculator.window().findChild<TLabel *>(u"LabelFecha"_s);
    }

    // Whether the date is coloured as a warning.
    static bool aviso(const TLabel *label) { return label->findChild<ColorLegible *>()->aviso(); }

    FakeSoapServer m_server;
    // Declared after m_server, whose url() it reads at construction.
    calc::test::EndpointOverride m_endpoint{m_server.url()};
};

void TestFecha::initTestCase()
{
    QVERIFY(m_server.isListening());
}

void TestFecha::init()
{
    FormatSettings.DecimalSeparator = u',';
    m_server.reset();
}

void TestFecha::cleanup()
{
    // Dialogs are not checked here; failedLookupLeavesTheDate takes its one dialog itself.
    QCOMPARE(m_server.protocolErrors(), QStringList());
}

void TestFecha::textsOfADate_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("spoken");
    QTest::addColumn<bool>("old");

    // today is given rather than read from the clock, so these texts are the same whatever day the
    // tests run.
    const QDate monday(2026, 12, 14);
    QTest::newRow("published today") << monday << monday << u"BCE 14/12/2026"_s
                                     << u"cambio del BCE del 14 de diciembre de 2026"_s << false;
    // Friday's rate through the weekend and a holiday Monday.
    QTest::newRow("four days old is recent")
        << QDate(2026, 12, 11) << QDate(2026, 12, 15) << u"BCE 11/12/2026"_s
        << u"cambio del BCE del 11 de diciembre de 2026"_s << false;
    QTest::newRow("five days old says so")
        << QDate(2026, 12, 11) << QDate(2026, 12, 16) << u"BCE 11/12/2026 · hace 5 días"_s
        << u"cambio del BCE del 11 de diciembre de 2026, de hace 5 días"_s << true;
    QTest::newRow("twelve days old")
        << QDate(2026, 12, 2) << monday << u"BCE 02/12/2026 · hace 12 días"_s
        << u"cambio del BCE del 2 de diciembre de 2026, de hace 12 días"_s << true;
    // From 04/01/1999 to 04/01/2027 is 28 years of 365 days plus the 7 leap days from 2000 to
    // 2024: 10220 + 7 = 10227.
    QTest::newRow("from the euro's first year")
        << QDate(1999, 1, 4) << QDate(2027, 1, 4) << u"BCE 04/01/1999 · hace 10227 días"_s
        << u"cambio del BCE del 4 de enero de 1999, de hace 10227 días"_s << true;
    // A clock a little behind the service's.
    QTest::newRow("dated tomorrow") << QDate(2026, 12, 15) << monday << u"BCE 15/12/2026"_s
                                    << u"cambio del BCE del 15 de diciembre de 2026"_s << false;
}

void TestFecha::textsOfADate()
{
    QFETCH(QDate, day);
    QFETCH(QDate, today);
    QFETCH(QString, shown);
    QFETCH(QString, spoken);
    QFETCH(bool, old);

    // texto is what the corner shows, hablado what a screen reader hears, viejo whether the rate
    // is more than four days old.
    const FechaCambio fecha = FechaCambio::de(day, today);
    QCOMPARE(fecha.texto, shown);
    QCOMPARE(fecha.hablado, spoken);
    QCOMPARE(fecha.viejo, old);
}

void TestFecha::liveKeyShowsTheDateOfItsRate_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("daysAgo");
    QTest::addColumn<QString>("display");

    // With the rate 1,25, 100 into a currency is 125 and 100 back into euros is 80.
    QTest::newRow("euros to dollars, yesterday's rate") << u"1 0 0 €>$"_s << 1 << u"125"_s;
    QTest::newRow("pounds to euros, four days old") << u"1 0 0 £>€"_s << 4 << u"80"_s;
    QTest::newRow("euros to yen, five days old") << u"1 0 0 €>¥"_s << 5 << u"125"_s;
    QTest::newRow("dollars to euros, twelve days old") << u"1 0 0 $>€"_s << 12 << u"80"_s;
    QTest::newRow("a service that gives no date") << u"1 0 0 €>$"_s << undated << u"125"_s;
}

void TestFecha::liveKeyShowsTheDateOfItsRate()
{
    QFETCH(QString, keys);
    QFETCH(int, daysAgo);
    QFETCH(QString, display);

    m_server.play({rateOf(daysAgo)});
    CalculatorDriver calculator;
    calculator.press(keys);

    QCOMPARE(calculator.display(), display);
    // An undated answer leaves the corner empty.
    QCOMPARE(fecha(calculator)->text(), daysAgo == undated ? QString() : shownFor(daysAgo));
    // The warning colour goes with an age of more than four days, the same limit as the age in the
    // text.
    QCOMPARE(aviso(fecha(calculator)), daysAgo > 4);
}

void TestFecha::dateGoesWhenTheDisplayChanges_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("stays");

    // stays is true only for keys that leave the converted amount on the display: MS, beginning an
    // operation, and backspace on a result.
    QTest::newRow("a digit replaces the amount") << u"5"_s << false;
    QTest::newRow("an operation completed") << u"+ 1 ="_s << false;
    QTest::newRow("the sign key") << u"±"_s << false;
    QTest::newRow("the peseta key") << u"€>pts"_s << false;
    QTest::newRow("C") << u"C"_s << false;
    QTest::newRow("CE") << u"CE"_s << false;
    QTest::newRow("memory recalled") << u"MR"_s << false;
    QTest::newRow("stored in memory, the amount still shown") << u"MS"_s << true;
    QTest::newRow("an operation begun, the amount still shown") << u"x"_s << true;
    QTest::newRow("backspace, which leaves a result alone") << u"⌫"_s << true;
}

void TestFecha::dateGoesWhenTheDisplayChanges()
{
    QFETCH(QString, keys);
    QFETCH(bool, stays);

    // One dated answer; none of the row's keys needs a lookup.
    m_server.play({rateOf(1)});
    CalculatorDriver calculator;
    calculator.press(u"1 0 0 €>$"_s);
    QCOMPARE(fecha(calculator)->text(), shownFor(1));

    calculator.press(keys);
    QCOMPARE(fecha(calculator)->text(), stays ? shownFor(1) : QString());
}

void TestFecha::eachConversionShowsItsOwnDate()
{
    // One answer per live key, used in order: dated 1 day, 12 days, undated, 2 days before today.
    m_server.play({rateOf(1), rateOf(12), rateOf(undated), rateOf(2)});
    CalculatorDriver calculator;
    TLabel *label = fecha(calculator);

    calculator.press(u"1 0 0 €>$"_s);
    QCOMPARE(label->text(), shownFor(1));
    QVERIFY(!aviso(label));
    calculator.press(u"€>£"_s);
    QCOMPARE(label->text(), shownFor(12));
    QVERIFY(aviso(label));
    calculator.press(u"£>€"_s);
    // The undated answer clears both the text and the warning left by the one before.
    QCOMPARE(label->text(), QString());
    QVERIFY(!aviso(label));
    // Zero converts to zero, the same display: the date comes all the same.
    calculator.press(u"C €>¥"_s);
    QCOMPARE(calculator.display(), u"0"_s);
    QCOMPARE(label->text(), shownFor(2));
}

void TestFecha::failedLookupLeavesTheDate()
{
    // The first key takes the dated answer; the second gets the fault.
    m_server.play({rateOf(12), ScriptedAnswer::fault("soap:Server", "Sin cambios", {}, {})});
    CalculatorDriver calculator;
    calculator.press(u"1 0 0 €>$"_s);

    calculator.press(u"€>$"_s);
    QCOMPARE(calc::test::takeErrorDialogs().size(), 1);
    // The display still shows the amount that date belongs to.
    QCOMPARE(calculator.display(), u"125"_s);
    // Both the date and the warning from the first lookup remain.
    QCOMPARE(fecha(calculator)->text(), shownFor(12));
    QVERIFY(aviso(fecha(calculator)));
}

void TestFecha::readerFindsTheDateByItsName()
{
    m_server.play({rateOf(12)});
    CalculatorDriver calculator;
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(fecha(calculator));
    QVERIFY(accessible);
    // The label is exposed to screen readers as static text.
    QCOMPARE(accessible->role(), QAccessible::StaticText);
    // Nothing to say while it shows nothing.
    QCOMPARE(accessible->text(QAccessible::Name), QString());

    calculator.press(u"1 0 0 €>$"_s);
    // Once it shows a date it is named Fecha del cambio and described by the spoken text.
    QCOMPARE(accessible->text(QAccessible::Name), u"Fecha del cambio"_s);
    // The day the server's answer was dated, 12 days before today.
    const QDate day = QDate::currentDate().addDays(-12);
    QCOMPARE(accessible->text(QAccessible::Description),
             FechaCambio::de(day, QDate::currentDate()).hablado);

    calculator.press(u"C"_s);
    QCOMPARE(accessible->text(QAccessible::Name), QString());
    // C clears the date, and with it both the name and the description.
    QCOMPARE(accessible->text(QAccessible::Description), QString());
}

CALC_TEST_MAIN(TestFecha)

#include "tst_fecha.moc"
