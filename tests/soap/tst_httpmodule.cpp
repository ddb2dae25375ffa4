// The HTTP module, which the first post loads: without it a currency lookup
// fails with a clear message and sends nothing, and the program keeps
// trying, so a post after the module has come back goes out as usual.

#include "platform/soap/Soap.h"
#include "platform/soap/SoapHttpTransport.h"
#include "rates/CurrencyConvertor.h"
#include "tests/soap/FakeSoapServer.h"
#include "tests/support/TestMain.h"

#include <QDir>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using calc::test::FakeSoapServer;
using calc::test::ScriptedAnswer;
using NS_CurrencyConvertor::Currency;

class HttpModuleTest : public QObject
{
    Q_OBJECT

private slots:
    void missingModuleFailsUntilItIsThere();
};

void HttpModuleTest::missingModuleFailsUntilItIsThere()
{
    FakeSoapServer server;
    QVERIFY(server.isListening());
    server.play({ScriptedAnswer::rate("1.0832")});
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    const QString missing = empty.filePath(u"calculadora-http.so"_s);
    const auto service = NS_CurrencyConvertor::GetCurrencyConvertorSoap(false, server.url());

    setHttpTransportModule(missing);
    try {
        service->ConversionRate(Currency::EUR, Currency::USD);
        QFAIL("a post went out without the HTTP module");
    } catch (const ESOAPHTTPException &e) {
        QVERIFY2(
            e.Message().startsWith(u"No se ha podido cargar el módulo de red del programa: "_s),
            qPrintable(e.Message()));
        QVERIFY2(e.Message().contains(QDir::toNativeSeparators(missing)), qPrintable(e.Message()));
        QVERIFY2(
            e.Message().endsWith(u" - URL:%1 - SOAPAction:"
                                 u"http://www.webserviceX.NET/ConversionRate"_s.arg(server.url())),
            qPrintable(e.Message()));
        QCOMPARE(e.StatusCode(), 0);
    }
    QCOMPARE(server.requests().size(), 0);

    calc::test::useBuildTreeHttpModule();
    QCOMPARE(service->ConversionRate(Currency::EUR, Currency::USD), 1.0832);
    QCOMPARE(server.requests().size(), 1);
}

CALC_TEST_MAIN(HttpModuleTest)

#include "tst_httpmodule.moc"
