// Our client against a SOAP server stack that we did not write (the npm
// package "soap", started here as server.js on 127.0.0.1): the rates come
// through, and so do its faults and HTTP errors.

#include "platform/soap/Soap.h"
#include "rates/CurrencyConvertor.h"
#include "rates/Datos.h"
#include "tests/interop/Node.h"
#include "tests/support/EndpointOverride.h"
#include "tests/support/TestMain.h"

#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;
using NS_CurrencyConvertor::Currency;

// One node server runs for the whole test case. Every test function reaches it at m_url, and every
// function but the first builds its client for that address.
class InteropTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void liveOptionsGetTheServersRates_data();
    void liveOptionsGetTheServersRates();
    void serversFaultReachesTheCaller();
    void unknownPathIsReportedByItsStatus();

private:
    // Runs from initTestCase to cleanupTestCase; its standard input stays open for that whole
    // time, because closing it stops the server.
    QProcess m_node;
    // Built from the port the server prints, so several runs can use free ports side by side.
    QString m_url;
};

void InteropTest::initTestCase()
{
    const calc::test::NodeSetUp node = calc::test::nodeSetUp();
    if (!node.problem.isEmpty())
        QFAIL(qPrintable(node.problem));
    m_node.setProcessEnvironment(node.environment);
    m_node.start(node.program, {QString::fromUtf8(INTEROP_SERVER_SCRIPT)});
    QVERIFY2(m_node.waitForStarted(), qPrintable(m_node.errorString()));
    // The server's first line is the port it listens on. The test waits for that line, or for the
    // server to exit early.
    QTRY_VERIFY_WITH_TIMEOUT(m_node.canReadLine() || m_node.state() == QProcess::NotRunning,
                             30'000);
    // With no line the server has ended, and its standard error gives the reason.
    QVERIFY2(m_node.canReadLine(), m_node.readAllStandardError().constData());

    bool isPort = false;
    // toInt fails on anything but a bare number, such as a log line printed before the port.
    const int port = m_node.readLine().trimmed().toInt(&isPort);
    QVERIFY(isPort && port > 0);
    m_url = u"http://127.0.0.1:%1/CurrencyConvertor.asmx"_s.arg(port);
}

void InteropTest::cleanupTestCase()
{
    if (m_node.state() == QProcess::NotRunning)
        return;
    m_node.closeWriteChannel(); // the server ends when its input closes
    // A server still running after 10 seconds is killed, and the test fails, so no process
    // outlives the run.
    if (!m_node.waitForFinished(10'000)) {
        m_node.kill();
        m_node.waitForFinished();
        QFAIL("the node server did not end when its input closed");
    }
}

void InteropTest::cleanup()
{
    // Runs after every test function: each THTTPRIO that a test created must be gone by then.
    QCOMPARE(THTTPRIO::LiveCount(), 0);
}

void InteropTest::liveOptionsGetTheServersRates_data()
{
    // option is the number passed to recuperaDivisa, and rate is the value the server script
    // serves for that currency.
    QTest::addColumn<int>("option");
    QTest::addColumn<double>("rate");

    QTest::newRow("1, US dollar") << 1 << 1.0839;
    QTest::newRow("2, pound sterling") << 2 << 0.8512;
    QTest::newRow("3, yen") << 3 << 161.42;
}

void InteropTest::liveOptionsGetTheServersRates()
{
    QFETCH(int, option);
    QFETCH(double, rate);
    // endpoint lives until the end of the function, so the recuperaDivisa call below runs while it
    // is in place.
    const calc::test::EndpointOverride endpoint(m_url);

    QCOMPARE(Divisa().recuperaDivisa(option), rate);
}

void InteropTest::serversFaultReachesTheCaller()
{
    const auto service = NS_CurrencyConvertor::GetCurrencyConvertorSoap(false, m_url);

    try {
        // The server answers EUR to AFA with a SOAP fault, so the call throws and never reaches
        // the QFAIL. Its message and code arrive unchanged.
        service->ConversionRate(Currency::EUR, Currency::AFA);
        QFAIL("the server's fault must not yield a rate");
    } catch (const ERemotableException &fault) {
        QCOMPARE(fault.Message(), u"Sin cambio de EUR a AFA"_s);
        QCOMPARE(fault.FaultCode(), u"soap:Client"_s);
    }
}

void InteropTest::unknownPathIsReportedByItsStatus()
{
    QString elsewhere = m_url;
    // The host and port stay the same, so the same server answers, but with HTTP 404. The message
    // names the address that was asked for.
    elsewhere.replace(u"CurrencyConvertor.asmx"_s, u"otro.asmx"_s);
    const auto service = NS_CurrencyConvertor::GetCurrencyConvertorSoap(false, elsewhere);

    try {
        service->ConversionRate(Currency::EUR, Currency::USD);
        QFAIL("a missing service must not yield a rate");
    } catch (const ESOAPHTTPException &failure) {
        QCOMPARE(failure.Message(), u"Not Found (404) - '%1'"_s.arg(elsewhere));
        QCOMPARE(failure.StatusCode(), 404);
    }
}

CALC_TEST_MAIN(InteropTest)

#include "tst_interop.moc"
