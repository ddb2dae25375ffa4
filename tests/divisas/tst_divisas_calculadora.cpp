// The calculator's own rate lookup against the real calculadora-divisas: the
// Divisa options and the client binding get the ECB's rates, and the
// service's faults reach the caller as faults.

#include "platform/soap/Soap.h"
#include "rates/CurrencyConvertor.h"
#include "rates/Datos.h"
#include "tests/divisas/ServiceProcess.h"
#include "tests/support/EndpointOverride.h"
#include "tests/support/TestMain.h"

#include <optional>

using namespace Qt::StringLiterals;
using namespace divisas::test;
using NS_CurrencyConvertor::Currency;

class TestDivisasCalculadora : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void optionsGetTheEcbRates_data();
    void optionsGetTheEcbRates();
    void crossRateThroughTheBinding();
    void faultReachesTheCaller();

private:
    ServiceProcess m_service;
    std::optional<calc::test::EndpointOverride> m_endpoint;
};

void TestDivisasCalculadora::initTestCase()
{
    m_service.startOnDailyFeed();
    m_endpoint.emplace(m_service.url().toString());
}

void TestDivisasCalculadora::cleanupTestCase()
{
    m_endpoint.reset();
    QCOMPARE(m_service.stop(), 0);
}

void TestDivisasCalculadora::optionsGetTheEcbRates_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<double>("rate");

    QTest::newRow("1, US dollar") << 1 << 1.0832;
    QTest::newRow("2, pound sterling") << 2 << 0.85715;
    QTest::newRow("3, yen") << 3 << 164.92;
}

void TestDivisasCalculadora::optionsGetTheEcbRates()
{
    QFETCH(int, option);
    QFETCH(double, rate);

    QCOMPARE(Divisa().recuperaDivisa(option), rate);
}

void TestDivisasCalculadora::crossRateThroughTheBinding()
{
    const auto service = NS_CurrencyConvertor::GetCurrencyConvertorSoap();
    QCOMPARE(service->ConversionRate(Currency::GBP, Currency::JPY), 164.92 / 0.85715);
    QCOMPARE(service->ConversionRate(Currency::USD, Currency::EUR), 1 / 1.0832);
}

void TestDivisasCalculadora::faultReachesTheCaller()
{
    const auto service = NS_CurrencyConvertor::GetCurrencyConvertorSoap();
    try {
        service->ConversionRate(Currency::EUR, Currency::CYP);
        QFAIL("a currency the ECB does not publish must not yield a rate");
    } catch (const ERemotableException &fault) {
        QCOMPARE(fault.FaultCode(), u"soap:Client"_s);
        QCOMPARE(fault.Message(),
                 u"El BCE no publica el cambio de CYP: no hay cambio de EUR a CYP"_s);
    }
}

CALC_TEST_MAIN(TestDivisasCalculadora)

#include "tst_divisas_calculadora.moc"
