// The real calculator window on a real X server, as a user starts it: no
// CALCULADORA_DIVISAS_URL, and the real calculadora-divisas listening at the
// built-in address, 127.0.0.1:27183, with the ECB's dollar at 1.0832:
// 100, "€ » $" shows 108,32, with the date of the feed's rates in the
// display's corner. The picture is kept as an artefact. First, the press
// right after the service was installed: systemd starts it for that press,
// with nothing on disk, and the feed takes 1.5 s to answer.

#include "platform/FloatToStr.h"
#include "rates/ServiceEndpoint.h"
#include "tests/divisas/ServiceProcess.h"
#include "tests/support/CalculatorDriver.h"
#include "tests/support/TestMain.h"
#include "window/FechaCambio.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace divisas::test;
using calc::test::CalculatorDriver;

class TestDivisasVentana : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void firstPressOnAFreshServiceConverts();
    void currencyKeysConvertWithTheEcbRates_data();
    void currencyKeysConvertWithTheEcbRates();

private:
    ServiceProcess m_service;
};

void TestDivisasVentana::initTestCase()
{
    // Without the X server that its CTest entry starts, nothing real is shown.
    QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
    // The calculator as started from a terminal or the menu.
    QVERIFY2(qEnvironmentVariableIsEmpty(NS_CurrencyConvertor::EndpointVariable),
             "CALCULADORA_DIVISAS_URL must not be set for this test");
    const QString builtIn = RateService::builtInAddress();
    QCOMPARE(NS_CurrencyConvertor::DefaultEndpoint(), builtIn);
    {
        QTcpServer probe;
        QVERIFY2(probe.listen(QHostAddress::LocalHost, 27183),
                 "127.0.0.1:27183 is taken (a calculadora-divisas running on this machine?): "
                 "this test starts its own service there");
    }
}

void TestDivisasVentana::cleanupTestCase()
{
    if (m_service.process().state() != QProcess::NotRunning)
        QCOMPARE(m_service.stop(), 0);
}

void TestDivisasVentana::firstPressOnAFreshServiceConverts()
{
    FakeFeed feed;
    feed.serve(FakeFeed::fixture(u"eurofxref-daily.xml"_s));
    feed.answerAfter(std::chrono::milliseconds(1500));
    QTemporaryDir cache;
    // systemd's own tool listens as the service's socket unit does, and
    // starts the service on the first connection.
    const QString activate = QStandardPaths::findExecutable(u"systemd-socket-activate"_s);
    QVERIFY2(!activate.isEmpty(), "systemd-socket-activate (Debian package systemd) is missing");
    ServiceProcess service;
    QProcess &process = service.process();
    process.start(activate, {u"--listen=127.0.0.1:27183"_s, ServiceProcess::program(), u"--feed"_s,
                             feed.url().toString(), u"--cache-dir"_s, cache.path()});
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(service.log().contains(u"127.0.0.1:27183"_s), 30'000);

    FormatSettings.DecimalSeparator = u',';
    CalculatorDriver driver;
    QVERIFY(QTest::qWaitForWindowExposed(&driver.window()));
    QElapsedTimer press;
    press.start();
    driver.press(u"1 0 0 €>$"_s);
    QTRY_COMPARE_WITH_TIMEOUT(driver.display(), u"108,32"_s, 30'000);
    qInfo("the first press converted after %lld ms", press.elapsed());
    QCOMPARE(calc::test::takeErrorDialogs(), QStringList());
    QCOMPARE(feed.requests(), 1);
    service.waitForLog(u"Cambios del BCE del 2024-05-03"_s);
    QCOMPARE(service.stop(), 0);
}

void TestDivisasVentana::currencyKeysConvertWithTheEcbRates_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("picture");

    QTest::newRow("100 euros in dollars") << u"1 0 0 €>$"_s << u"108,32"_s << u"euros-a-dolares"_s;
    QTest::newRow("100 euros in pounds") << u"1 0 0 €>£"_s << u"85,715"_s << u"euros-a-libras"_s;
    QTest::newRow("100 euros in yen") << u"1 0 0 €>¥"_s << u"16492"_s << u"euros-a-yenes"_s;
    QTest::newRow("108,32 dollars in euros")
        << u"1 0 8 , 3 2 $>€"_s << u"100"_s << u"dolares-a-euros"_s;
}

void TestDivisasVentana::currencyKeysConvertWithTheEcbRates()
{
    QFETCH(QString, keys);
    QFETCH(QString, display);
    QFETCH(QString, picture);

    if (m_service.process().state() == QProcess::NotRunning) {
        m_service.startOnDailyFeed({u"--listen"_s, u"127.0.0.1:27183"_s});
        QCOMPARE(m_service.url().toString(), RateService::builtInAddress());
    }
    FormatSettings.DecimalSeparator = u',';
    CalculatorDriver driver;
    QVERIFY(QTest::qWaitForWindowExposed(&driver.window()));
    driver.press(keys);
    QCOMPARE(driver.display(), display);
    QCOMPARE(calc::test::takeErrorDialogs(), QStringList());
    // The service dates its answers by the feed's publication, 3 May 2024.
    QCOMPARE(driver.window().findChild<TLabel *>(u"LabelFecha"_s)->text(),
             FechaCambio::de(QDate(2024, 5, 3), QDate::currentDate()).texto);

    // The X server shows what the window paints once it has caught up.
    QWidget &window = driver.window();
    const auto onScreen = [&window] {
        return window.screen()
            ->grabWindow(window.winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const QImage painted = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QTRY_COMPARE(onScreen(), painted);
    QDir().mkpath(QStringLiteral(CALC_ARTIFACTS_DIR));
    const QString path = u"%1/divisas-%2.png"_s.arg(QStringLiteral(CALC_ARTIFACTS_DIR), picture);
    QVERIFY(onScreen().save(path));
    qInfo("%s", qPrintable(path));
}

CALC_TEST_MAIN(TestDivisasVentana)

#include "tst_divisas_ventana.moc"
