// The eight currency keys, worked through the window, with the conversion
// service played by a scripted server on 127.0.0.1; and what the window does
// while a key waits for its rate.

#include "contract/RateService.h"
#include "platform/FloatToStr.h"
#include "platform/Wait.h"
#include "platform/soap/Soap.h"
#include "tests/soap/FakeSoapServer.h"
#include "tests/support/CalculatorDriver.h"
#include "tests/support/EndpointOverride.h"
#include "tests/support/TestMain.h"

#include <QAccessible>
#include <QCursor>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;
using calc::test::CalculatorDriver;
using calc::test::FakeSoapServer;
using calc::test::ScriptedAnswer;

// Lets ScriptedAnswer be a column of Qt Test's data tables, as failedLookupChangesNothing_data
// uses it.
Q_DECLARE_METATYPE(calc::test::ScriptedAnswer)

namespace {

// How a second key is pressed while the first one waits.
enum class Via { mouse, keyboard, reader };

// Counts the times a widget is painted.
class PaintCounter : public QObject
{
public:
    // Paint events seen since installation; it only grows, so tests compare it with an earlier
    // reading.
    int paints = 0;

protected:
    // Counts Paint events of whatever it is installed on and returns false, so the widget still
    // paints as usual.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

class TestDivisas : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pesetasBothWays_data();
    void pesetasBothWays();
    void liveKeysAskTheirCurrency_data();
    void liveKeysAskTheirCurrency();
    void conversionIsAFinishedValue_data();
    void conversionIsAFinishedValue();
    void keysWorkDuringTheErrorLock();
    void failedLookupChangesNothing_data();
    void failedLookupChangesNothing();
    void nothingListeningAtTheBuiltInAddress_data();
    void nothingListeningAtTheBuiltInAddress();

    void windowPaintsUnderBusyCursorWhileWaiting();
    void keyPressedWhileWaitingIsDropped_data();
    void keyPressedWhileWaitingIsDropped();
    void closingWhileWaitingAbandonsTheLookup();

private:
    void whileWaiting(const std::function<void()> &action);

    // Declared before m_endpoint, whose initializer reads m_server.url(); members are built in
    // declaration order.
    FakeSoapServer m_server;
    // Points the program's rate lookups at the scripted server for the whole test case.
    calc::test::EndpointOverride m_endpoint{m_server.url()};
};

void TestDivisas::initTestCase()
{
    // Every test depends on the scripted server, so the run stops here if it could not listen.
    QVERIFY(m_server.isListening());
}

void TestDivisas::init()
{
    // The decimal separator is process-wide and the point rows of pesetasBothWays change it, so
    // each test starts again from a comma.
    FormatSettings.DecimalSeparator = u',';
    // Starts each test with a fresh script on the server.
    m_server.reset();
}

void TestDivisas::cleanup()
{
    // After every test: the server saw only well-formed exchanges, no THTTPRIO is still alive, no
    // modal had to be closed, and every error dialog was taken by the test that expected it.
    QCOMPARE(m_server.protocolErrors(), QStringList());
    QCOMPARE(THTTPRIO::LiveCount(), 0);
    QCOMPARE(calc::test::takeUnexpectedModals(), QStringList());
    calc::test::verifyNoDialogLeft();
}

// The peseta rate is fixed, so no server is asked. 100 €>pts gives 16638,6, which is 166,386
// pesetas a euro. 1 pts>€ is 1 / 166,386, shown in full as 0,00601012104383782.
void TestDivisas::pesetasBothWays_data()
{
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("display");

    QTest::newRow("euros to pesetas, comma") << QChar(u',') << u"1 0 0 €>pts"_s << u"16638,6"_s;
    QTest::newRow("euros to pesetas, point") << QChar(u'.') << u"1 0 0 €>pts"_s << u"16638.6"_s;
    QTest::newRow("and back to euros") << QChar(u',') << u"1 0 0 €>pts pts>€"_s << u"100"_s;
    QTest::newRow("and back, point") << QChar(u'.') << u"1 0 0 €>pts pts>€"_s << u"100"_s;
    QTest::newRow("one peseta in euros, in full")
        << QChar(u',') << u"1 pts>€"_s << u"0,00601012104383782"_s;
}

void TestDivisas::pesetasBothWays()
{
    CalculatorDriver::verifyDisplayAfterKeysWithSeparator();
    // No request reached the server for either peseta key.
    QVERIFY(m_server.requests().isEmpty());
}

// With the rate 1,25 the keys out of euros multiply, 10 × 1,25 = 12,5, and the keys into euros
// divide, 10 / 1,25 = 8. In both directions the call asks for EUR to the other currency.
void TestDivisas::liveKeysAskTheirCurrency_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("toCurrency");
    QTest::addColumn<QString>("display");

    QTest::newRow("euros to dollars") << u"1 0 €>$"_s << u"USD"_s << u"12,5"_s;
    QTest::newRow("euros to pounds") << u"1 0 €>£"_s << u"GBP"_s << u"12,5"_s;
    QTest::newRow("euros to yen") << u"1 0 €>¥"_s << u"JPY"_s << u"12,5"_s;
    QTest::newRow("dollars to euros") << u"1 0 $>€"_s << u"USD"_s << u"8"_s;
    QTest::newRow("pounds to euros") << u"1 0 £>€"_s << u"GBP"_s << u"8"_s;
    QTest::newRow("yen to euros") << u"1 0 ¥>€"_s << u"JPY"_s << u"8"_s;
    // Even 0 goes through a lookup, though the result is 0 whatever the rate.
    QTest::newRow("zero converts to zero after a lookup") << u"€>$"_s << u"USD"_s << u"0"_s;
}

void TestDivisas::liveKeysAskTheirCurrency()
{
    QFETCH(QString, keys);
    QFETCH(QString, toCurrency);
    QFETCH(QString, display);

    m_server.play({ScriptedAnswer::rate("1.25")});
    CalculatorDriver calculator;
    calculator.press(keys);

    QCOMPARE(calculator.display(), display);
    // One key press makes exactly one request.
    QCOMPARE(m_server.requests().size(), 1);
    const calc::test::SoapCall call = calc::test::readSoapCall(m_server.requests().front().body);
    // An empty error means the body was read as a well-formed SOAP call.
    QCOMPARE(call.error, QString());
    QCOMPARE(call.argument(u"FromCurrency"_s), u"EUR"_s);
    QCOMPARE(call.argument(u"ToCurrency"_s), toCurrency);
}

void TestDivisas::conversionIsAFinishedValue_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("display");

    // In the last row 12 + 16638,6 = 16650,6: the converted amount stands as the operand typed
    // after +.
    QTest::newRow("a digit replaces the converted amount") << u"1 0 0 €>pts 5"_s << u"5"_s;
    // After a conversion the decimal key starts 0, as after a result, instead of adding a second
    // comma to 1,5.
    QTest::newRow("the decimal key starts a new entry") << u"1 , 5 €>pts ,"_s << u"0,"_s;
    QTest::newRow("backspace leaves it alone") << u"1 0 0 €>pts ⌫"_s << u"16638,6"_s;
    QTest::newRow("mid-operation it is the second operand")
        << u"1 2 + 1 0 0 €>pts ="_s << u"16650,6"_s;
}

void TestDivisas::conversionIsAFinishedValue()
{
    QFETCH(QString, keys);
    QFETCH(QString, display);

    CalculatorDriver calculator;
    calculator.press(keys);
    QCOMPARE(calculator.display(), display);
}

void TestDivisas::keysWorkDuringTheErrorLock()
{
    CalculatorDriver calculator;
    // 8 / 0 = shows the division error and disables 26 keys.
    calculator.press(u"8 / 0 ="_s);
    QCOMPARE(calculator.disabledKeys().size(), 26);

    // The message on the display reads as 0.
    calculator.press(u"€>pts"_s);
    QCOMPARE(calculator.display(), u"0"_s);
    // The lock stays after the conversion: still 26 keys disabled.
    QCOMPARE(calculator.disabledKeys().size(), 26);

    // CE lifts the lock, and 5 then starts a new entry.
    calculator.press(u"CE 5"_s);
    QCOMPARE(calculator.display(), u"5"_s);
}

void TestDivisas::failedLookupChangesNothing_data()
{
    QTest::addColumn<ScriptedAnswer>("answer");
    QTest::addColumn<QString>("mentions");

    // mentions is text the one dialog must contain. For the unreadable answer it is null, which
    // every string contains, so that row checks only that exactly one dialog came.
    QTest::newRow("service unavailable")
        << ScriptedAnswer::raw(503, "Service Unavailable", "text/plain", "ocupado") << u"(503)"_s;
    QTest::newRow("SOAP fault") << ScriptedAnswer::fault("soap:Server", "Divisa desconocida", {},
                                                         {})
                                << u"Divisa desconocida"_s;
    QTest::newRow("unreadable answer")
        << ScriptedAnswer::raw(200, "OK", "text/xml", "<soap:Envelope") << QString();
}

void TestDivisas::failedLookupChangesNothing()
{
    QFETCH(ScriptedAnswer, answer);
    QFETCH(QString, mentions);

    m_server.play({answer});
    CalculatorDriver calculator;
    // The trailing comma makes 12, an entry still being typed, the state the failed lookup must
    // keep.
    calculator.press(u"1 2 ,"_s);
    calculator.press(u"€>$"_s);

    const QStringList dialogs = calc::test::takeErrorDialogs();
    QCOMPARE(dialogs.size(), 1);
    QVERIFY2(dialogs.front().contains(mentions), qPrintable(dialogs.front()));
    // The failed lookup left the display exactly as typed.
    QCOMPARE(calculator.display(), u"12,"_s);

    // The entry is still being typed, and already has its comma.
    calculator.press(u"5 ,"_s);
    QCOMPARE(calculator.display(), u"12,5"_s);
    QVERIFY(calculator.window().isVisible());
}

void TestDivisas::nothingListeningAtTheBuiltInAddress_data()
{
    QTest::addColumn<bool>("builtIn");

    QTest::newRow("the built-in address: how to start the service") << true;
    QTest::newRow("an address of the user's: the failure alone") << false;
}

void TestDivisas::nothingListeningAtTheBuiltInAddress()
{
    QFETCH(bool, builtIn);

    const QString builtInUrl = RateService::builtInAddress();
    // Both rows expect the connection to be refused at this address, so nothing may listen on this
    // port.
    QString url = u"http://127.0.0.1:%1/CurrencyConvertor.asmx"_s.arg(calc::test::closedPort());
    if (builtIn) {
        // Refused, unless a rate service of this machine listens there.
        QTcpServer probe;
        // The probe is closed again at the end of this block, before the calculator connects; it
        // only shows that 27183 was free, so the refusal comes from nothing serving there.
        QVERIFY2(probe.listen(QHostAddress::LocalHost, 27183),
                 "127.0.0.1:27183 is taken (a calculadora-divisas running on this machine?): "
                 "this test needs nothing listening there");
        url = builtInUrl;
    }
    // While it lives, the program posts to url rather than to the scripted server.
    const calc::test::EndpointOverride endpoint(url);

    CalculatorDriver calculator;
    calculator.press(u"1 0 0 €>$"_s);

    // The refusal as the dialog reports it: Qt's translated message, then the address and the SOAP
    // action, ending in a full stop.
    const QString failure =
        u"%1 - URL:%2 - SOAPAction:http://www.webserviceX.NET/ConversionRate."_s.arg(
            QCoreApplication::translate("QHttp", "Connection refused"), url);
    // Only for the built-in address is this advice put before the failure, ending in a blank line
    // that sets the two apart.
    const QString advice =
        u"El servicio de cambios de divisas no está en marcha en este equipo: nada responde en "
        u"127.0.0.1:27183. Para ponerlo en marcha, active el socket del paquete con la orden\n\n"
        u"sudo systemctl enable --now calculadora-divisas.socket\n\n"
        u"o arranque calculadora-divisas a mano en una terminal.\n\n"_s;
    QCOMPARE(calc::test::takeErrorDialogs(), QStringList{builtIn ? advice + failure : failure});
    // The lookup failed, so 100 stays on the display.
    QCOMPARE(calculator.display(), u"100"_s);
}

// Runs `action` while the next press of a currency key waits for its rate,
// which the server holds back until `action` has run.
void TestDivisas::whileWaiting(const std::function<void()> &action)
{
    // One answer, rate 1,1, that the server keeps until release; action is copied into the timer's
    // lambda because whileWaiting returns long before the timer fires.
    m_server.play({ScriptedAnswer::rate("1.1").heldBack()});
    // A zero timer fires on the first turn of an event loop: the wait's.
    QTimer::singleShot(0, this, [this, action] {
        // The guard releases the answer however the lambda ends, also when a check below fails and
        // returns early; otherwise the held answer would keep the wait going.
        const auto answer = qScopeGuard([this] { m_server.release(); });
        // The timer must have fired inside the wait, not in some other event loop.
        QVERIFY(TWait::inProgress());
        // Acts only once the request has reached the server, so the lookup really is outstanding.
        QTRY_COMPARE(m_server.requests().size(), 1);
        action();
    });
}

void TestDivisas::windowPaintsUnderBusyCursorWhileWaiting()
{
    CalculatorDriver calculator;
    // Counting starts only after the window is exposed, so the paints of its first showing are not
    // counted.
    QVERIFY(QTest::qWaitForWindowExposed(&calculator.window()));
    PaintCounter counter;
    calculator.window().installEventFilter(&counter);
    // Stays empty if no override cursor was set during the wait, and then fails the comparison
    // below.
    std::optional<Qt::CursorShape> cursor;
    bool painted = false;
    whileWaiting([&] {
        if (const QCursor *shown = QGuiApplication::overrideCursor())
            cursor = shown->shape();
        const int before = counter.paints;
        // Asks for a repaint and waits until it happens inside the wait's event loop.
        calculator.window().update();
        QTRY_VERIFY(counter.paints > before);
        painted = true;
    });

    calculator.press(u"1 0 0 €>$"_s);

    QCOMPARE(cursor, std::optional(Qt::WaitCursor));
    QVERIFY(painted);
    // The busy cursor is gone once the lookup ends.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    // 100 × 1,1 = 110 once the held answer is released.
    QCOMPARE(calculator.display(), u"110"_s);
}

void TestDivisas::keyPressedWhileWaitingIsDropped_data()
{
    QTest::addColumn<QString>("key");
    // via is how the second key is pressed: a mouse click, Space with focus on the key, or the
    // accessibility press action.
    QTest::addColumn<Via>("via");

    QTest::newRow("the same key, clicked") << u"€>$"_s << Via::mouse;
    QTest::newRow("a digit, clicked") << u"5"_s << Via::mouse;
    QTest::newRow("a digit, Space on it") << u"5"_s << Via::keyboard;
    QTest::newRow("the same key, pressed by a screen reader") << u"€>$"_s << Via::reader;
    QTest::newRow("C, pressed by a screen reader") << u"C"_s << Via::reader;
    QTest::newRow("another currency key, pressed by a screen reader") << u"€>pts"_s << Via::reader;
}

void TestDivisas::keyPressedWhileWaitingIsDropped()
{
    QFETCH(QString, key);
    QFETCH(Via, via);

    CalculatorDriver calculator;
    auto *second = calculator.window().findChild<TButton *>(CalculatorDriver::buttonName(key));
    QVERIFY(second);
    // The spy sees the key's clicked signal, which the screen reader's press emits only after a
    // moment.
    QSignalSpy clicks(second, &QAbstractButton::clicked);
    QString displayAfterIt;
    whileWaiting([&] {
        switch (via) {
        case Via::mouse:
            QTest::mouseClick(second, Qt::LeftButton);
            break;
        case Via::keyboard:
            second->setFocus();
            QTest::keyClick(second, Qt::Key_Space);
            break;
        case Via::reader:
            // The button plays the click out over a moment, then emits it.
            QAccessible::queryAccessibleInterface(second)->actionInterface()->doAction(
                QAccessibleActionInterface::pressAction());
            // The click must have been emitted before the display is read, or the row would pass
            // without the second key ever acting.
            QTRY_COMPARE(clicks.size(), 1);
            break;
        }
        // Read while still waiting; it must still be 100, untouched by the second key.
        displayAfterIt = calculator.display();
    });

    calculator.press(u"1 0 0 €>$"_s);
    // Whatever was held back for later would come now.
    QCoreApplication::processEvents();

    QCOMPARE(displayAfterIt, u"100"_s);
    QCOMPARE(calculator.display(), u"110"_s);
    // Even a second €>$ made no second request.
    QCOMPARE(m_server.requests().size(), 1);
    // The conversion finished the value, so the next digit starts anew.
    calculator.press(u"7"_s);
    QCOMPARE(calculator.display(), u"7"_s);
}

// The lookup ends at once and without a word, and the window closes.
void TestDivisas::closingWhileWaitingAbandonsTheLookup()
{
    CalculatorDriver calculator;
    whileWaiting([&] { calculator.window().close(); });

    calculator.press(u"1 0 0 €>$"_s);

    QVERIFY(!calculator.window().isVisible());
    // No rate was applied, so the display still holds the amount typed.
    QCOMPARE(calculator.display(), u"100"_s);
    QCOMPARE(calc::test::takeErrorDialogs(), QStringList());
    // The one request did go out before the window closed.
    QCOMPARE(m_server.requests().size(), 1);
}

CALC_TEST_MAIN(TestDivisas)
#include "tst_divisas.moc"
