// The rate lookup, with the service's default endpoint aimed at a scripted
// server on 127.0.0.1: which options ask the service and for what, how
// unusable rates are asked again, and that every lookup frees its object.

#include "platform/soap/Soap.h"
#include "rates/Datos.h"
#include "rates/ServiceEndpoint.h"
#include "tests/soap/FakeSoapServer.h"
#include "tests/support/TestMain.h"

#include <QTest>

#include <climits>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using calc::test::FakeSoapServer;
using calc::test::ScriptedAnswer;

namespace {

QList<ScriptedAnswer> rates(const QList<QByteArray> &texts)
{
    QList<ScriptedAnswer> answers;
    for (const QByteArray &text : texts)
        answers.append(ScriptedAnswer::rate(text));
    return answers;
}

} // namespace

class DivisaTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void fixedOptionsAskNothing_data();
    void fixedOptionsAskNothing();
    void liveOptionsAskEuroToTheirCurrency_data();
    void liveOptionsAskEuroToTheirCurrency();
    void rateNotAboveZeroIsAskedAgain_data();
    void rateNotAboveZeroIsAskedAgain();
    void fiveUnusableRatesEndInAnException();
    void serviceFailurePassesThroughUnchanged_data();
    void serviceFailurePassesThroughUnchanged();
    void unreachableServiceEndsTheLookup();
    void everyLookupAsksAgain();

private:
    FakeSoapServer m_server;
    QString m_previousEndpoint;
};

void DivisaTest::initTestCase()
{
    QVERIFY(m_server.isListening());
    m_previousEndpoint = NS_CurrencyConvertor::DefaultEndpoint();
}

void DivisaTest::cleanupTestCase()
{
    NS_CurrencyConvertor::SetDefaultEndpoint(m_previousEndpoint);
}

void DivisaTest::init()
{
    m_server.reset();
    NS_CurrencyConvertor::SetDefaultEndpoint(m_server.url());
}

// Every path out of a lookup, a thrown one included, frees its remote object.
void DivisaTest::cleanup()
{
    QVERIFY2(m_server.protocolErrors().isEmpty(),
             qPrintable(m_server.protocolErrors().join(u'\n')));
    QCOMPARE(THTTPRIO::LiveCount(), 0);
}

void DivisaTest::fixedOptionsAskNothing_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<double>("rate");

    QTest::newRow("4 is the peseta's fixed rate") << 4 << 166.386;
    QTest::newRow("0 is no currency") << 0 << 1.0;
    QTest::newRow("5 is no currency") << 5 << 1.0;
    QTest::newRow("-1 is no currency") << -1 << 1.0;
    QTest::newRow("INT_MIN is no currency") << INT_MIN << 1.0;
}

void DivisaTest::fixedOptionsAskNothing()
{
    QFETCH(int, option);
    QFETCH(double, rate);

    QCOMPARE(Divisa().recuperaDivisa(option), rate);
    QVERIFY(m_server.requests().isEmpty());
}

void DivisaTest::liveOptionsAskEuroToTheirCurrency_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("currency");

    QTest::newRow("1 asks for the US dollar") << 1 << u"USD"_s;
    QTest::newRow("2 asks for the pound") << 2 << u"GBP"_s;
    QTest::newRow("3 asks for the yen") << 3 << u"JPY"_s;
}

void DivisaTest::liveOptionsAskEuroToTheirCurrency()
{
    QFETCH(int, option);
    QFETCH(QString, currency);
    m_server.play(rates({"1.0839"}));

    QCOMPARE(Divisa().recuperaDivisa(option), 1.0839);

    QCOMPARE(m_server.requests().size(), 1);
    const calc::test::SoapCall call = calc::test::readSoapCall(m_server.requests()[0].body);
    QVERIFY2(call.error.isEmpty(), qPrintable(call.error));
    QCOMPARE(call.operation.name, u"ConversionRate"_s);
    QCOMPARE(call.argument(u"FromCurrency"_s), u"EUR"_s);
    QCOMPARE(call.argument(u"ToCurrency"_s), currency);
}

void DivisaTest::rateNotAboveZeroIsAskedAgain_data()
{
    QTest::addColumn<QList<QByteArray>>("answers");
    QTest::addColumn<double>("rate");

    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("zero, then a rate") << QList<QByteArray>{"0", "1.1"} << 1.1;
    QTest::newRow("negative, then a rate") << QList<QByteArray>{"-0.92", "1.1"} << 1.1;
    QTest::newRow("minus zero, then a rate") << QList<QByteArray>{"-0", "1.1"} << 1.1;
    QTest::newRow("minus infinity, then a rate") << QList<QByteArray>{"-INF", "1.1"} << 1.1;
    QTest::newRow("four unusable, the fifth a rate")
        << QList<QByteArray>{"0", "-1", "0", "-2", "2.5"} << 2.5;
    QTest::newRow("NaN ends the asking") << QList<QByteArray>{"NaN"} << std::nan("");
    QTest::newRow("zero, then NaN") << QList<QByteArray>{"0", "nan"} << std::nan("");
    QTest::newRow("infinity is a rate") << QList<QByteArray>{"INF"} << inf;
}

void DivisaTest::rateNotAboveZeroIsAskedAgain()
{
    QFETCH(QList<QByteArray>, answers);
    QFETCH(double, rate);
    m_server.play(rates(answers));

    const double result = Divisa().recuperaDivisa(2);

    if (std::isnan(rate))
        QVERIFY(std::isnan(result));
    else
        QCOMPARE(result, rate);
    QCOMPARE(m_server.requests().size(), answers.size());
    for (const calc::test::RecordedRequest &request : m_server.requests())
        QCOMPARE(calc::test::readSoapCall(request.body).argument(u"ToCurrency"_s), u"GBP"_s);
}

void DivisaTest::fiveUnusableRatesEndInAnException()
{
    // A sixth request would find no answer and show as a protocol error.
    m_server.play(rates({"0", "-1", "0", "-0.5", "0"}));

    try {
        Divisa().recuperaDivisa(1);
        QFAIL("five unusable rates must not give a rate");
    } catch (const Exception &failure) {
        QCOMPARE(failure.Message(), u"El servicio de divisas no ha dado un cambio válido: "
                                    u"5 respuestas seguidas sin un valor positivo"_s);
    }
    QCOMPARE(m_server.requests().size(), Divisa::MaxRequests);
}

void DivisaTest::serviceFailurePassesThroughUnchanged_data()
{
    QTest::addColumn<QList<ScriptedAnswer>>("answers");
    QTest::addColumn<QString>("message");

    QTest::newRow("fault on the first request")
        << QList<ScriptedAnswer>{ScriptedAnswer::fault("soap:Server", "Sin datos", {}, {})}
        << u"Sin datos"_s;
    QTest::newRow("fault after a zero")
        << QList<ScriptedAnswer>{ScriptedAnswer::rate("0"),
                                 ScriptedAnswer::fault("soap:Server", "Sin datos", {}, {})}
        << u"Sin datos"_s;
    QTest::newRow("HTTP 503") << QList<ScriptedAnswer>{ScriptedAnswer::raw(
        503, "Service Unavailable", "text/plain", "")}
                              << u"Service Unavailable (503) - '%1'"_s.arg(m_server.url());
}

void DivisaTest::serviceFailurePassesThroughUnchanged()
{
    QFETCH(QList<ScriptedAnswer>, answers);
    QFETCH(QString, message);
    m_server.play(answers);

    try {
        Divisa().recuperaDivisa(3);
        QFAIL("a failing service must not give a rate");
    } catch (const Exception &failure) {
        QCOMPARE(failure.Message(), message);
    }
    QCOMPARE(m_server.requests().size(), answers.size());
}

void DivisaTest::unreachableServiceEndsTheLookup()
{
    const QString url =
        u"http://127.0.0.1:%1/CurrencyConvertor.asmx"_s.arg(calc::test::closedPort());
    NS_CurrencyConvertor::SetDefaultEndpoint(url);

    try {
        Divisa().recuperaDivisa(1);
        QFAIL("an unreachable service must not give a rate");
    } catch (const ESOAPHTTPException &failure) {
        QCOMPARE(failure.Message(),
                 u"%1 - URL:%2 - SOAPAction:http://www.webserviceX.NET/ConversionRate"_s.arg(
                     QCoreApplication::translate("QHttp", "Connection refused"), url));
    }
}

void DivisaTest::everyLookupAsksAgain()
{
    m_server.play(rates({"0.85", "0.86"}));
    Divisa divisa;

    QCOMPARE(divisa.recuperaDivisa(2), 0.85);
    QCOMPARE(divisa.recuperaDivisa(2), 0.86);
    QCOMPARE(m_server.requests().size(), 2);
}

CALC_TEST_MAIN(DivisaTest)

#include "tst_divisa.moc"
