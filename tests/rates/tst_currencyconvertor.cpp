// The binding of the currency-conversion service: what RegTypes registers,
// the currency codes, what each factory sets up and who owns the object, and
// the endpoint variable read at start-up.

#include "platform/soap/Soap.h"
#include "rates/CurrencyConvertor.h"
#include "tests/support/TestMain.h"

#include <QMetaEnum>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace NS_CurrencyConvertor;

namespace {

// The SOAP factory puts this URL on its object when it gets no address and useWSDL is false, and
// the probe prints it when the endpoint variable is unset, empty or refused; descriptionLocation
// is the same URL with the ?wsdl query added.
const QString builtInEndpoint = u"http://127.0.0.1:27183/CurrencyConvertor.asmx"_s;
const QString descriptionLocation = u"http://127.0.0.1:27183/CurrencyConvertor.asmx?wsdl"_s;

// Lets the data-driven rows choose one of the three factories so that a single test body can check
// all three ports.
enum class Port { soap, httpGet, httpPost };

// Passes all three arguments on unchanged; the final nullptr return runs only for a value outside
// the three enumerators.
std::shared_ptr<IInvokable> fromFactory(Port port, bool useWSDL, const QString &addr, THTTPRIO *rio)
{
    switch (port) {
    case Port::soap:
        return GetCurrencyConvertorSoap(useWSDL, addr, rio);
    case Port::httpGet:
        return GetCurrencyConvertorHttpGet(useWSDL, addr, rio);
    case Port::httpPost:
        return GetCurrencyConvertorHttpPost(useWSDL, addr, rio);
    }
    return nullptr;
}

} // namespace

class CurrencyConvertorTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void registrations_data();
    void registrations();
    void currencyCodesInTheServiceOrder();

    void factorySetsUpItsObject_data();
    void factorySetsUpItsObject();
    void createdObjectLivesAsLongAsItsInterface();
    void lentObjectIsNeverFreed();
    void unregisteredInterfaceIsNotFound();

    void endpointVariable_data();
    void endpointVariable();
};

// Runs after every test function and every data row, so an interface that keeps its remote object
// alive fails the row that leaked it rather than a later one.
void CurrencyConvertorTest::cleanup()
{
    QCOMPARE(THTTPRIO::LiveCount(), 0);
}

void CurrencyConvertorTest::registrations_data()
{
    QTest::addColumn<QUuid>("iid");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("soapAction");
    QTest::addColumn<bool>("document");

    // Of the three ports, only the SOAP port is expected in document style with a SOAP action; the
    // GET and POST rows expect an empty action and no ioDocument bit.
    QTest::newRow("SOAP port, document style with its action")
        << QUuid(u"{A1817D10-F9A2-B6F6-30E2-8FFB22ABBD60}"_s) << u"CurrencyConvertorSoap"_s
        << u"http://www.webserviceX.NET/ConversionRate"_s << true;
    QTest::newRow("GET port, no action") << QUuid(u"{44834808-BF25-E8E7-B6F8-2713C082359C}"_s)
                                         << u"CurrencyConvertorHttpGet"_s << QString() << false;
    QTest::newRow("POST port, no action") << QUuid(u"{A7CCBD67-8708-2EFA-72E9-D461EF46582A}"_s)
                                          << u"CurrencyConvertorHttpPost"_s << QString() << false;
}

void CurrencyConvertorTest::registrations()
{
    QFETCH(QUuid, iid);
    QFETCH(QString, name);
    QFETCH(QString, soapAction);
    QFETCH(bool, document);

    // find gives an empty optional for an IID that is not registered, and QVERIFY ends the row
    // before the entry is dereferenced.
    const std::optional<TInterfaceEntry> entry = InvRegistry()->find(iid);
    QVERIFY(entry);
    QCOMPARE(entry->info.name, name);
    QCOMPARE(entry->info.unitName, u"CurrencyConvertor"_s);
    QCOMPARE(entry->nameSpace, u"http://www.webserviceX.NET/"_s);
    QCOMPARE(entry->encoding, u"utf-8"_s);
    QCOMPARE(entry->soapAction, soapAction);
    // ioDocument is tested as a bit within invokeOptions, so other option bits may be set without
    // failing the row.
    QCOMPARE(bool(entry->invokeOptions & ioDocument), document);
    // The method's external and return names are checked only for the document-style port.
    if (document) {
        QCOMPARE(entry->method(u"ConversionRate"_s).externalName, u"ConversionRate"_s);
        QCOMPARE(entry->method(u"ConversionRate"_s).returnName, u"ConversionRateResult"_s);
    }
}

void CurrencyConvertorTest::currencyCodesInTheServiceOrder()
{
    // The loop below checks that each key's value equals its position, so the 151 codes run from 0
    // to 150 with no gaps in declaration order; the four spot checks fix where the currencies used
    // by the lookup sit in that order.
    const QMetaEnum codes = QMetaEnum::fromType<Currency>();
    QCOMPARE(codes.keyCount(), 151);
    QCOMPARE(QByteArray(codes.key(0)), "AFA"_ba);
    QCOMPARE(QByteArray(codes.key(150)), "TRY"_ba);
    QCOMPARE(int(Currency::GBP), 16);
    QCOMPARE(int(Currency::EUR), 42);
    QCOMPARE(int(Currency::JPY), 61);
    QCOMPARE(int(Currency::USD), 138);
    for (int i = 0; i < codes.keyCount(); ++i)
        QCOMPARE(codes.value(i), i);
}

void CurrencyConvertorTest::factorySetsUpItsObject_data()
{
    QTest::addColumn<Port>("port");
    QTest::addColumn<bool>("useWSDL");
    QTest::addColumn<QString>("addr");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("wsdl");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("portName");

    // The address differs from the built-in endpoint, so a row that expects it shows that the
    // factory used it unchanged rather than falling back.
    const QString own = u"http://127.0.0.1:1/otro.asmx"_s;
    const QString svc = u"CurrencyConvertor"_s;
    // With no address, the SOAP port gets the built-in endpoint as its URL when useWSDL is false;
    // when useWSDL is true, the URL stays empty and the description location, service and port are
    // filled in instead.
    QTest::newRow("SOAP, no address: the service's endpoint")
        << Port::soap << false << QString() << builtInEndpoint << QString() << QString()
        << QString();
    QTest::newRow("SOAP, description: its location, service and port")
        << Port::soap << true << QString() << QString() << descriptionLocation << svc
        << u"CurrencyConvertorSoap"_s;
    // A given address goes unchanged into the URL or into the description location, depending only
    // on useWSDL.
    QTest::newRow("SOAP, address used unchanged as URL")
        << Port::soap << false << own << own << QString() << QString() << QString();
    QTest::newRow("SOAP, address used unchanged as description")
        << Port::soap << true << own << QString() << own << svc << u"CurrencyConvertorSoap"_s;
    // The GET and POST ports get no default URL, so without an address and without useWSDL all
    // four fields stay empty.
    QTest::newRow("GET, no address: no URL")
        << Port::httpGet << false << QString() << QString() << QString() << QString() << QString();
    QTest::newRow("GET, description: its own port")
        << Port::httpGet << true << QString() << QString() << descriptionLocation << svc
        << u"CurrencyConvertorHttpGet"_s;
    QTest::newRow("POST, no address: no URL")
        << Port::httpPost << false << QString() << QString() << QString() << QString() << QString();
    QTest::newRow("POST, description: its own port")
        << Port::httpPost << true << QString() << QString() << descriptionLocation << svc
        << u"CurrencyConvertorHttpPost"_s;
}

void CurrencyConvertorTest::factorySetsUpItsObject()
{
    QFETCH(Port, port);
    QFETCH(bool, useWSDL);
    QFETCH(QString, addr);
    QFETCH(QString, url);
    QFETCH(QString, wsdl);
    QFETCH(QString, service);
    QFETCH(QString, portName);

    // A null remote object makes the factory create its own, owned through the returned interface;
    // cleanup then checks that it is freed when intf goes out of scope.
    const std::shared_ptr<IInvokable> intf = fromFactory(port, useWSDL, addr, nullptr);

    QVERIFY(intf);
    // RemoteObjectOf reaches the THTTPRIO behind the interface, whose four getters show how the
    // factory set it up.
    const THTTPRIO *rio = RemoteObjectOf(intf.get());
    QVERIFY(rio);
    QCOMPARE(rio->URL(), url);
    QCOMPARE(rio->WSDLLocation(), wsdl);
    QCOMPARE(rio->Service(), service);
    QCOMPARE(rio->Port(), portName);
}

// The default arguments make the factory create its own object: after the first reset the count
// stays at 1 because second still shares ownership, and it drops to 0 only when the last holder
// releases it.
void CurrencyConvertorTest::createdObjectLivesAsLongAsItsInterface()
{
    auto first = GetCurrencyConvertorSoap();
    QCOMPARE(THTTPRIO::LiveCount(), 1);
    std::shared_ptr<CurrencyConvertorSoap> second = first;
    first.reset();
    QCOMPARE(THTTPRIO::LiveCount(), 1);
    second.reset();
    QCOMPARE(THTTPRIO::LiveCount(), 0);
}

// A stack object passed as the fourth argument is used instead of a new one by each of the three
// factories in turn; releasing each interface leaves the count at 1, which is the stack object
// itself.
void CurrencyConvertorTest::lentObjectIsNeverFreed()
{
    {
        THTTPRIO rio;
        for (Port port : {Port::soap, Port::httpGet, Port::httpPost}) {
            std::shared_ptr<IInvokable> intf =
                fromFactory(port, false, u"http://127.0.0.1:1/"_s, &rio);
            QVERIFY(intf);
            QCOMPARE(RemoteObjectOf(intf.get()), &rio);
            intf.reset();
            QCOMPARE(THTTPRIO::LiveCount(), 1);
        }
        // Each factory wrote the given address into the lent object, and it is still there after
        // all three interfaces were released.
        QCOMPARE(rio.URL(), u"http://127.0.0.1:1/"_s);
    }
    // The count reaches 0 only when the block ends and the stack object is destroyed.
    QCOMPARE(THTTPRIO::LiveCount(), 0);
}

void CurrencyConvertorTest::unregisteredInterfaceIsNotFound()
{
    THTTPRIO lent;
    // The aliasing constructor with an empty owner gives a non-null pointer that owns nothing, so
    // the query cannot free lent when the pointer is released.
    const std::shared_ptr<THTTPRIO> borrowed(std::shared_ptr<THTTPRIO>(), &lent);
    QCOMPARE(THTTPRIO::QueryInterface(borrowed, QUuid::createUuid()), nullptr);
    QCOMPARE(THTTPRIO::LiveCount(), 1);

    // The temporary made by make_shared is freed once the failed query returns, so the count stays
    // at 1, which is lent alone.
    QCOMPARE(THTTPRIO::QueryInterface(std::make_shared<THTTPRIO>(), QUuid::createUuid()), nullptr);
    QCOMPARE(THTTPRIO::LiveCount(), 1);
}

// The optional column separates an unset variable from one set to an empty string; both keep the
// built-in endpoint without a word, while any value that is not an http or https URL with a host
// keeps it and writes one warning line.
void CurrencyConvertorTest::endpointVariable_data()
{
    QTest::addColumn<std::optional<QString>>("variable");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("warning");

    // A template whose %1 each refusing row fills with its own value; it ends in a newline, and
    // every row compares standard error whole.
    const QString refused =
        u"Calculadora: la variable CALCULADORA_DIVISAS_URL no contiene una URL http o https "
        u"válida («%1»); se usa el servicio de divisas predeterminado, "_s
        + builtInEndpoint + u'\n';
    QTest::newRow("unset keeps the built-in endpoint")
        << std::optional<QString>() << builtInEndpoint << QString();
    QTest::newRow("empty keeps it silently")
        << std::optional<QString>(QString()) << builtInEndpoint << QString();
    QTest::newRow("http URL replaces it")
        << std::optional(u"http://127.0.0.1:8080/CurrencyConvertor.asmx"_s)
        << u"http://127.0.0.1:8080/CurrencyConvertor.asmx"_s << QString();
    QTest::newRow("https URL replaces it") << std::optional(u"https://divisas.example.org/soap"_s)
                                           << u"https://divisas.example.org/soap"_s << QString();
    QTest::newRow("other scheme refused")
        << std::optional(u"ftp://divisas.example.org/soap"_s) << builtInEndpoint
        << refused.arg(u"ftp://divisas.example.org/soap"_s);
    QTest::newRow("URL without host refused")
        << std::optional(u"http:///CurrencyConvertor.asmx"_s) << builtInEndpoint
        << refused.arg(u"http:///CurrencyConvertor.asmx"_s);
    QTest::newRow("plain words refused")
        << std::optional(u"mi servidor"_s) << builtInEndpoint << refused.arg(u"mi servidor"_s);
}

void CurrencyConvertorTest::endpointVariable()
{
    QFETCH(std::optional<QString>, variable);
    QFETCH(QString, endpoint);
    QFETCH(QString, warning);

    // The inherited variable is removed first, so only rows that set it, the empty one included,
    // pass it on to the probe.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"CALCULADORA_DIVISAS_URL"_s);
    if (variable)
        environment.insert(u"CALCULADORA_DIVISAS_URL"_s, *variable);
    // A fresh process per row gives each value its own start-up, which is when the endpoint is
    // read.
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(QString::fromUtf8(ENDPOINT_PROBE), {});
    // A probe that hangs fails the row after ten seconds instead of blocking the run.
    QVERIFY(probe.waitForFinished(10'000));

    // An exit code of 1 would mean that the factory gave no interface.
    QCOMPARE(probe.exitCode(), 0);
    // Qt writes its messages in the system's 8-bit encoding (the ANSI code
    // page on Windows, whose C library also ends the lines with CR LF).
    const auto text = [](const QByteArray &bytes) {
        return QString::fromLocal8Bit(bytes).replace(u"\r\n"_s, u"\n"_s);
    };
    // The probe writes the URL without a newline, so standard output must equal the endpoint
    // exactly, and standard error must be empty for every row that expects no warning.
    QCOMPARE(text(probe.readAllStandardOutput()), endpoint);
    QCOMPARE(text(probe.readAllStandardError()), warning);
}

CALC_TEST_MAIN(CurrencyConvertorTest)

#include "tst_currencyconvertor.moc"
