// The service's SOAP messages without a network: what it reads from a
// request, what it writes back, and what it answers to each kind of request.
// Its contract is checked against the calculator's client, which must agree.

#include "contract/RateService.h"
#include "divisas/ConversionRequest.h"
#include "divisas/ConversionService.h"
#include "divisas/ServiceContract.h"
#include "divisas/SoapAnswer.h"
#include "rates/CurrencyConvertor.h"
#include "rates/ServiceEndpoint.h"

#include <QMetaEnum>
#include <QTest>
#include <QXmlStreamReader>

#include <limits>

using namespace Qt::StringLiterals;

// Exercises the conversion service's message code on plain byte arrays, with no socket.
// readConversionRequest turns a SOAP 1.1 body into a ConversionRequest or a SoapFault.
// xsDoubleText, conversionRateResponse and faultResponse write the answers, and ConversionService
// looks up rates in a RateTable and wraps every outcome in an HttpAnswer. Each ConversionService
// gets a callback that returns a shared table, or null when no rates have been fetched, together
// with its own address. The contract tests compare ServiceContract with the calculator's generated
// client and with the WSDL. Declaring HttpRequest a metatype lets it serve as a QTest data column
// in httpAnswers_data.
Q_DECLARE_METATYPE(HttpRequest)

namespace {

// The SOAP 1.1 envelope namespace, used to check element namespaces and, by byte replacement, to
// turn a good envelope into a SOAP 1.2 one.
const QString envelope11 = u"http://schemas.xmlsoap.org/soap/envelope/"_s;

// The header is inserted raw before Body, so it must be a whole s:Header element or empty. The XML
// declaration is exactly 38 bytes, so mid(38) strips it and lets a test put its own prolog and DTD
// in its place.
QByteArray call(const QString &body, const QString &header = QString())
{
    return uR"(<?xml version="1.0" encoding="utf-8"?>
<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/">%1<s:Body>%2</s:Body></s:Envelope>)"_s
        .arg(header, body)
        .toUtf8();
}

// The codes are inserted unescaped, so rows can pass markup or entity references through them on
// purpose.
QString operation(const QString &from, const QString &to)
{
    return u"<ConversionRate xmlns=\"http://www.webserviceX.NET/\"><FromCurrency>%1</FromCurrency>"
           u"<ToCurrency>%2</ToCurrency></ConversionRate>"_s.arg(from, to);
}

// Rates are units of each currency per euro. EUR has no entry, yet the rows below expect EUR to
// USD to give 1.0832, so EUR acts as the base.
RateTable sampleRates()
{
    return RateTable{QDate(2024, 5, 3),
                     {{u"USD"_s, 1.0832}, {u"GBP"_s, 0.85715}, {u"JPY"_s, 164.92}}};
}

// Every field is set to a value that passes the service's HTTP checks, so each httpAnswers row
// changes one field and sees the effect of that alone. The SOAPAction keeps the quotes it has on
// the wire.
HttpRequest soapRequest(const QByteArray &body)
{
    HttpRequest request;
    request.method = "POST";
    request.path = "/CurrencyConvertor.asmx";
    request.contentType = "text/xml; charset=utf-8";
    request.hasSoapAction = true;
    request.soapAction = "\"http://www.webserviceX.NET/ConversionRate\"";
    request.body = body;
    return request;
}

} // namespace

// Each slot is a QTest case; a slot with a _data twin runs once per row that the twin adds.
class TestDivisasMensajes : public QObject
{
    Q_OBJECT

private slots:
    void contractAgreesWithTheCalculatorsClient();
    void wsdlStatesTheContract();

    void readsTheCall_data();
    void readsTheCall();
    void refusesWhatIsNotTheCall_data();
    void refusesWhatIsNotTheCall();

    void doublesAreShortestRoundTripText_data();
    void doublesAreShortestRoundTripText();
    void responseCarriesTheResultInTheServiceNamespace();
    void faultIsSoap11();

    void ratesThroughTheEuro_data();
    void ratesThroughTheEuro();
    void codesWithoutARateAreFaults_data();
    void codesWithoutARateAreFaults();

    void httpAnswers_data();
    void httpAnswers();
    void rateIsDatedByItsPublication_data();
    void rateIsDatedByItsPublication();
    void wsdlGivesTheServicesAddress();
};

// The enum's keys are collected in declaration order and compared as a list, so adding, dropping
// or reordering a code on only one side fails. The action must be the namespace followed directly
// by the operation name.
void TestDivisasMensajes::contractAgreesWithTheCalculatorsClient()
{
    const QMetaEnum currency = QMetaEnum::fromType<NS_CurrencyConvertor::Currency>();
    QStringList clientCodes;
    for (int i = 0; i < currency.keyCount(); ++i)
        clientCodes.append(QString::fromLatin1(currency.key(i)));
    QCOMPARE(ServiceContract::currencyCodes(), clientCodes);
    QCOMPARE(ServiceContract::targetNamespace, QStringView(NS_CurrencyConvertor::TargetNamespace));
    QCOMPARE(ServiceContract::soapAction,
             QString::fromUtf16(NS_CurrencyConvertor::TargetNamespace) + u"ConversionRate"_s);
}

// Each row is a body the reader must accept, together with the two codes it must extract.
void TestDivisasMensajes::readsTheCall_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");

    QTest::newRow("default namespace on the operation")
        << call(operation(u"EUR"_s, u"USD"_s)) << u"EUR"_s << u"USD"_s;
    QTest::newRow("prefixed operation and parameters")
        << call(u"<w:ConversionRate xmlns:w=\"http://www.webserviceX.NET/\">"
                u"<w:FromCurrency>GBP</w:FromCurrency><w:ToCurrency>JPY</w:ToCurrency>"
                u"</w:ConversionRate>"_s)
        << u"GBP"_s << u"JPY"_s;
    // The header carries no mustUnderstand attribute; compare the row in
    // refusesWhatIsNotTheCall_data that carries one.
    QTest::newRow("a header nobody must understand is ignored")
        << call(operation(u"USD"_s, u"EUR"_s),
                u"<s:Header><t:Traza xmlns:t=\"urn:x\">1</t:Traza></s:Header>"_s)
        << u"USD"_s << u"EUR"_s;
    // The reader neither upper-cases nor validates codes; conversionRate rejects them later as a
    // Client fault.
    QTest::newRow("codes are taken as written, checked later")
        << call(operation(u"usd"_s, u"XXX"_s)) << u"usd"_s << u"XXX"_s;
    // A numeric character reference is resolved by the XML reader, so the row expects the plain
    // code.
    QTest::newRow("a character reference in a code")
        << call(operation(u"&#85;SD"_s, u"EUR"_s)) << u"USD"_s << u"EUR"_s;
}

// On an unexpected fault its text becomes the failure message, instead of std::get throwing on the
// wrong alternative.
void TestDivisasMensajes::readsTheCall()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, from);
    QFETCH(QString, to);

    const auto read = readConversionRequest(body);
    if (const SoapFault *fault = std::get_if<SoapFault>(&read))
        QFAIL(qPrintable(fault->text));
    QCOMPARE(std::get<ConversionRequest>(read), (ConversionRequest{from, to}));
}

// code is the fault code without its prefix. textHas is only a fragment of the Spanish fault text,
// so the wording can grow without breaking rows.
void TestDivisasMensajes::refusesWhatIsNotTheCall_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("textHas");

    const QString good = operation(u"EUR"_s, u"USD"_s);
    QTest::newRow("empty body") << QByteArray() << u"Client"_s << u"XML mal formado"_s;
    QTest::newRow("not XML") << QByteArray("EUR USD") << u"Client"_s << u"XML mal formado"_s;
    // Dropping the last 20 bytes cuts off the envelope's end tags, so the document ends early.
    QTest::newRow("truncated") << call(good).chopped(20) << u"Client"_s << u"XML mal formado"_s;
    QTest::newRow("no envelope") << good.toUtf8() << u"Client"_s << u"no es un sobre SOAP"_s;
    // Only the namespace changes, and the reader answers VersionMismatch instead of Client.
    QTest::newRow("SOAP 1.2 envelope")
        << call(good).replace(envelope11.toUtf8(), "http://www.w3.org/2003/05/soap-envelope")
        << u"VersionMismatch"_s << u"SOAP 1.1"_s;
    // A header marked mustUnderstand="1" that the service does not handle yields MustUnderstand,
    // and the text names the element.
    QTest::newRow("a header that must be understood")
        << call(good, u"<s:Header><t:Pago xmlns:t=\"urn:x\" s:mustUnderstand=\"1\"/></s:Header>"_s)
        << u"MustUnderstand"_s << u"Pago"_s;
    QTest::newRow("another operation") << call(u"<Otra xmlns=\"http://www.webserviceX.NET/\"/>"_s)
                                       << u"Client"_s << u"ConversionRate"_s;
    // The local name matches, but without a namespace the operation is refused.
    QTest::newRow("the operation in no namespace")
        << call(u"<ConversionRate><FromCurrency>EUR</FromCurrency><ToCurrency>USD</ToCurrency>"
                u"</ConversionRate>"_s)
        << u"Client"_s << u"sin espacio de nombres"_s;
    QTest::newRow("parameters the wrong way round")
        << call(u"<ConversionRate xmlns=\"http://www.webserviceX.NET/\"><ToCurrency>USD"
                u"</ToCurrency><FromCurrency>EUR</FromCurrency></ConversionRate>"_s)
        << u"Client"_s << u"se esperaba FromCurrency"_s;
    QTest::newRow("ToCurrency missing")
        << call(u"<ConversionRate xmlns=\"http://www.webserviceX.NET/\"><FromCurrency>EUR"
                u"</FromCurrency></ConversionRate>"_s)
        << u"Client"_s << u"falta ToCurrency"_s;
    // Markup inside a code makes the row expect the generic malformed-XML text rather than a
    // specific message.
    QTest::newRow("an element inside a code")
        << call(operation(u"<b>EUR</b>"_s, u"USD"_s)) << u"Client"_s << u"XML mal formado"_s;
    QTest::newRow("two operations")
        << call(good + good) << u"Client"_s << u"más de una operación"_s;
    QTest::newRow("text in the body")
        << call(u"hola"_s + good) << u"Client"_s << u"texto fuera de lugar"_s;
    QTest::newRow("an empty body element")
        << call(QString()) << u"Client"_s << u"ninguna operación"_s;
    // Any DOCTYPE is refused, even an empty one with no declarations.
    QTest::newRow("a DTD, with nothing in it")
        << QByteArray("<!DOCTYPE s:Envelope>") + call(good) << u"Client"_s << u"DTD"_s;
    // The nested entities would expand to a hundred characters; the row expects a DTD fault rather
    // than any expanded code.
    QTest::newRow("entities declared in a DTD are never expanded")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE e [<!ENTITY a \"aaaaaaaaaa\">"
                      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>")
               + call(operation(u"&b;"_s, u"USD"_s)).mid(38)
        << u"Client"_s << u"DTD"_s;
    // The fault names the DTD rather than the external entity's content.
    QTest::newRow("an external entity")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE e [<!ENTITY x SYSTEM "
                      "\"file:///etc/passwd\">]>")
               + call(operation(u"&x;"_s, u"USD"_s)).mid(38)
        << u"Client"_s << u"DTD"_s;
    // The row expects the DTD fault even when the DOCTYPE sits deep inside a header element.
    QTest::newRow("a DTD inside a header, its entity in a code")
        << call(operation(u"&e;"_s, u"USD"_s),
                u"<s:Header><t:Pago xmlns:t=\"urn:x\"><!DOCTYPE t [<!ENTITY e \"EUR\">]>"
                u"</t:Pago></s:Header>"_s)
        << u"Client"_s << u"DTD"_s;
    // Reading goes on past the envelope's end, so a DOCTYPE that follows it is still caught.
    QTest::newRow("a DTD after the envelope")
        << call(good) + "<!DOCTYPE e>" << u"Client"_s << u"DTD"_s;
    // With no DTD, an undeclared entity is plain malformed XML, not a DTD fault.
    QTest::newRow("an undeclared entity")
        << call(operation(u"&x;"_s, u"USD"_s)) << u"Client"_s << u"XML mal formado"_s;
    // A second root is also found only because the reader continues to the end of the input.
    QTest::newRow("a second root element")
        << call(good) + "<otro/>" << u"Client"_s << u"XML mal formado"_s;
}

// A row that parses fails at the holds_alternative check, before std::get could throw.
void TestDivisasMensajes::refusesWhatIsNotTheCall()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, code);
    QFETCH(QString, textHas);

    const auto read = readConversionRequest(body);
    QVERIFY(std::holds_alternative<SoapFault>(read));
    const SoapFault fault = std::get<SoapFault>(read);
    QCOMPARE(fault.code, code);
    QVERIFY2(fault.text.contains(textHas), qPrintable(fault.text));
}

// The expected texts follow the xs:double lexical forms: NaN, INF and -INF for the special values,
// and an exponent with a sign and two digits outside the plain range.
void TestDivisasMensajes::doublesAreShortestRoundTripText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("an ECB rate as published") << 1.0832 << u"1.0832"_s;
    QTest::newRow("a whole number") << 1.0 << u"1"_s;
    // 1/1.0832 needs sixteen significant digits to read back as the same double.
    QTest::newRow("an inverse needs all its digits") << 1 / 1.0832 << u"0.9231905465288036"_s;
    QTest::newRow("0.1 + 0.2 keeps its last digit") << 0.1 + 0.2 << u"0.30000000000000004"_s;
    QTest::newRow("small, with an exponent") << 1e-7 << u"1e-07"_s;
    QTest::newRow("large, with an exponent") << 1e21 << u"1e+21"_s;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << u"NaN"_s;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << u"INF"_s;
    QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << u"-INF"_s;
}

// A Spanish default locale, which uses a decimal comma, is in force only during the call.
void TestDivisasMensajes::doublesAreShortestRoundTripText()
{
    QFETCH(double, value);
    QFETCH(QString, text);

    // Whatever the process's locale: a comma must never appear.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    const QString written = xsDoubleText(value);
    // The default is restored before any check, because a failing QCOMPARE returns from the
    // function and would otherwise leave the Spanish locale for later tests.
    QLocale::setDefault(previous);

    QCOMPARE(written, text);
    // NaN never compares equal to itself, so only finite values are read back and compared.
    if (std::isfinite(value))
        QCOMPARE(written.toDouble(), value);
}

void TestDivisasMensajes::responseCarriesTheResultInTheServiceNamespace()
{
    // 164.92 / 0.85715, about 192.4, is the GBP to JPY cross rate that ratesThroughTheEuro
    // expects.
    QXmlStreamReader xml(conversionRateResponse(164.92 / 0.85715));
    QStringList path;
    QString result;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // Each start element is recorded as namespace|name in document order, so the comparison
        // below fixes both the nesting and the namespaces.
        path.append(xml.namespaceUri().toString() + u'|' + xml.name().toString());
        if (xml.name() == u"ConversionRateResult")
            result = xml.readElementText();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // No Header element is expected, and the result element must be qualified in the service
    // namespace like its parent.
    QCOMPARE(path, (QStringList{envelope11 + u"|Envelope"_s, envelope11 + u"|Body"_s,
                                u"http://www.webserviceX.NET/|ConversionRateResponse"_s,
                                u"http://www.webserviceX.NET/|ConversionRateResult"_s}));
    QCOMPARE(result.toDouble(), 164.92 / 0.85715);
}

void TestDivisasMensajes::faultIsSoap11()
{
    // Guillemets, accented letters, < and & must come back unchanged, which holds only if
    // faultResponse escapes markup in the text.
    const QByteArray bytes =
        faultResponse(SoapFault::client(u"«XXX» no es un código <de> divisa & más"_s));
    QXmlStreamReader xml(bytes);
    QString code;
    QString text;
    QString faultNamespace;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"Fault")
            faultNamespace = xml.namespaceUri().toString();
        if (xml.name() == u"faultcode") {
            // In SOAP 1.1, faultcode is unqualified even though Fault is in the envelope
            // namespace.
            QVERIFY(xml.namespaceUri().isEmpty());
            code = xml.readElementText();
        }
        if (xml.name() == u"faultstring")
            text = xml.readElementText();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(faultNamespace, envelope11);
    // The code's prefix is the envelope's, declared where it stands.
    QCOMPARE(code, u"soap:Client"_s);
    // The soap: prefix inside the code's text only means something if that prefix is declared on
    // the envelope.
    QVERIFY(
        bytes.contains("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\""));
    QCOMPARE(text, u"«XXX» no es un código <de> divisa & más"_s);
}

// With per-euro rates a cross is to/from; for GBP to JPY that is 164.92 / 0.85715.
void TestDivisasMensajes::ratesThroughTheEuro_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<double>("rate");

    QTest::newRow("EUR to USD is the ECB's rate") << u"EUR"_s << u"USD"_s << 1.0832;
    QTest::newRow("USD to EUR is its inverse") << u"USD"_s << u"EUR"_s << 1 / 1.0832;
    QTest::newRow("GBP to JPY crosses the euro") << u"GBP"_s << u"JPY"_s << 164.92 / 0.85715;
    QTest::newRow("JPY to GBP the other way") << u"JPY"_s << u"GBP"_s << 0.85715 / 164.92;
    QTest::newRow("USD to USD") << u"USD"_s << u"USD"_s << 1.0;
    QTest::newRow("EUR to EUR") << u"EUR"_s << u"EUR"_s << 1.0;
    // AFA has no rate in the table, but equal codes give 1 without a lookup, as long as the code
    // belongs to the service.
    QTest::newRow("a code the ECB lacks, to itself") << u"AFA"_s << u"AFA"_s << 1.0;
}

void TestDivisasMensajes::ratesThroughTheEuro()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(double, rate);

    const auto table = std::make_shared<const RateTable>(sampleRates());
    // The callback hands out the same table on every call.
    const ConversionService service([table] { return std::shared_ptr<const RateTable>(table); },
                                    u"http://127.0.0.1:1/x"_s);
    const auto answer = service.conversionRate(from, to);
    QVERIFY(std::holds_alternative<double>(answer));
    QCOMPARE(std::get<double>(answer), rate);
}

// The rows fix the order of the checks: a code foreign to the service is a Client fault before a
// missing table is a Server fault.
void TestDivisasMensajes::codesWithoutARateAreFaults_data()
{
    QTest::addColumn<bool>("haveRates");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");

    QTest::newRow("not a code of the service") << true << u"EUR"_s << u"XXX"_s << u"Client"_s
                                               << u"«XXX» no es un código de divisa del servicio"_s;
    QTest::newRow("lower case is not a code") << true << u"usd"_s << u"EUR"_s << u"Client"_s
                                              << u"«usd» no es un código de divisa del servicio"_s;
    // Codes are validated against the contract's list, not against the rates the table happens to
    // hold.
    QTest::newRow("published by the ECB but not a code of the service")
        << true << u"EUR"_s << u"RON"_s << u"Client"_s
        << u"«RON» no es un código de divisa del servicio"_s;
    // A service code without a published rate is still the client's fault, and the text names both
    // the missing code and the pair.
    QTest::newRow("a code of the service the ECB does not publish")
        << true << u"AFA"_s << u"EUR"_s << u"Client"_s
        << u"El BCE no publica el cambio de AFA: no hay cambio de AFA a EUR"_s;
    QTest::newRow("unpublished on the other side of a cross")
        << true << u"GBP"_s << u"CUP"_s << u"Client"_s
        << u"El BCE no publica el cambio de CUP: no hay cambio de GBP a CUP"_s;
    // With a well-formed request and no table, the fault is Server and asks the caller to retry.
    QTest::newRow("no rates at all")
        << false << u"EUR"_s << u"USD"_s << u"Server"_s
        << u"El servicio aún no tiene los cambios del BCE: no ha podido obtenerlos. "
           u"Pruebe más tarde."_s;
    QTest::newRow("an unknown code before no rates")
        << false << u"EUR"_s << u"XXX"_s << u"Client"_s
        << u"«XXX» no es un código de divisa del servicio"_s;
}

void TestDivisasMensajes::codesWithoutARateAreFaults()
{
    QFETCH(bool, haveRates);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, code);
    QFETCH(QString, text);

    // A null table is how the service sees that no rates have been fetched yet.
    const auto table = haveRates ? std::make_shared<const RateTable>(sampleRates()) : nullptr;
    const ConversionService service([table] { return std::shared_ptr<const RateTable>(table); },
                                    u"http://127.0.0.1:1/x"_s);
    const auto answer = service.conversionRate(from, to);
    QVERIFY(std::holds_alternative<SoapFault>(answer));
    // The code and the full text are both compared exactly.
    QCOMPARE(std::get<SoapFault>(answer), (SoapFault{code, text}));
}

// SOAP faults go out as status 500; checks at the HTTP level answer 404 or 405, and bodyHas is a
// fragment the answer's body must contain.
void TestDivisasMensajes::httpAnswers_data()
{
    QTest::addColumn<HttpRequest>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("bodyHas");

    const HttpRequest good = soapRequest(call(operation(u"EUR"_s, u"USD"_s)));
    QTest::newRow("the call") << good << 200 << QByteArray("<ConversionRateResult>1.0832<");

    HttpRequest bare = good;
    // The action is accepted without its surrounding quotes as well.
    bare.soapAction = "http://www.webserviceX.NET/ConversionRate";
    QTest::newRow("SOAPAction without its quotes")
        << bare << 200 << QByteArray("<ConversionRateResult>1.0832<");

    HttpRequest wrongAction = good;
    wrongAction.soapAction = "\"http://www.webserviceX.NET/Otra\"";
    QTest::newRow("another SOAPAction")
        << wrongAction << 500 << QByteArray("<faultcode>soap:Client</faultcode>");

    HttpRequest noAction = good;
    // hasSoapAction separates a missing header from an empty one; only a missing one gets the
    // "debe ser" text.
    noAction.hasSoapAction = false;
    noAction.soapAction.clear();
    QTest::newRow("no SOAPAction") << noAction << 500 << QByteArray("SOAPAction debe ser");

    HttpRequest emptyAction = good;
    // A quoted empty string is a header that is present but names the wrong action.
    emptyAction.soapAction = "\"\"";
    QTest::newRow("an empty SOAPAction")
        << emptyAction << 500 << QByteArray("<faultcode>soap:Client</faultcode>");

    HttpRequest soap12 = good;
    soap12.contentType = "application/soap+xml; charset=utf-8";
    // A SOAP 1.2 content type is refused before the body is read.
    QTest::newRow("a SOAP 1.2 content type") << soap12 << 500 << QByteArray("llega como text/xml");

    // This request passes every HTTP check, so the 500 comes from the reader's Client fault.
    HttpRequest malformed = soapRequest("<s:Envelope");
    QTest::newRow("a malformed envelope")
        << malformed << 500 << QByteArray("<faultcode>soap:Client</faultcode>");

    HttpRequest elsewhere = good;
    elsewhere.path = "/otro.asmx";
    // The 404 body names the one path the service answers on.
    QTest::newRow("another path") << elsewhere << 404 << QByteArray("/CurrencyConvertor.asmx");

    // Only the method and path are set, with no body or content type.
    HttpRequest plainGet;
    plainGet.method = "GET";
    plainGet.path = "/CurrencyConvertor.asmx";
    QTest::newRow("GET without ?WSDL") << plainGet << 405 << QByteArray("POST");

    HttpRequest put = good;
    put.method = "PUT";
    QTest::newRow("PUT") << put << 405 << QByteArray("POST");

    // asksForWsdl marks the ?WSDL query, the one GET the service serves.
    HttpRequest wsdl = plainGet;
    wsdl.asksForWsdl = true;
    QTest::newRow("GET ?WSDL") << wsdl << 200 << QByteArray("<wsdl:definitions");
}

// The body is printed on failure. For 405 the first header must also be Allow.
void TestDivisasMensajes::httpAnswers()
{
    QFETCH(HttpRequest, request);
    QFETCH(int, status);
    QFETCH(QByteArray, bodyHas);

    const auto table = std::make_shared<const RateTable>(sampleRates());
    const ConversionService service([table] { return std::shared_ptr<const RateTable>(table); },
                                    u"http://127.0.0.1:1/x"_s);
    const HttpAnswer answer = service.answer(request);
    QCOMPARE(answer.status, status);
    QVERIFY2(answer.body.contains(bodyHas), answer.body.constData());
    if (status != 405)
        return;
    // value(0) gives an empty pair when there are no headers, so a missing Allow fails the
    // comparison instead of reading out of range.
    QCOMPARE(answer.headers.value(0).first, QByteArray("Allow"));
}

// Last-Modified is the publication time, 16:00 in Frankfurt, in GMT. Rows without one expect no
// header at all.
void TestDivisasMensajes::rateIsDatedByItsPublication_data()
{
    QTest::addColumn<QDate>("referenceDate"); // invalid: no rates
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QByteArray>("lastModified");

    // 16:00 in Frankfurt, two hours ahead of UTC in summer and one in winter.
    QTest::newRow("summer time") << QDate(2024, 5, 3) << u"EUR"_s << u"USD"_s
                                 << "Fri, 03 May 2024 14:00:00 GMT"_ba;
    QTest::newRow("winter time") << QDate(2024, 12, 13) << u"EUR"_s << u"JPY"_s
                                 << "Fri, 13 Dec 2024 15:00:00 GMT"_ba;
    QTest::newRow("a cross rate") << QDate(2013, 6, 14) << u"GBP"_s << u"USD"_s
                                  << "Fri, 14 Jun 2013 14:00:00 GMT"_ba;
    // Equal codes are answered without a publication, with status 200 and no date.
    QTest::newRow("a currency to itself comes from no publication")
        << QDate(2024, 5, 3) << u"USD"_s << u"USD"_s << QByteArray();
    QTest::newRow("a fault for an unknown code")
        << QDate(2024, 5, 3) << u"EUR"_s << u"XXX"_s << QByteArray();
    QTest::newRow("a fault for no rates") << QDate() << u"EUR"_s << u"USD"_s << QByteArray();
}

// Only the two fault rows expect 500; USD to USD has no date but still gets 200. Every
// Last-Modified header is collected, matched without regard to case, so a duplicated header fails
// too.
void TestDivisasMensajes::rateIsDatedByItsPublication()
{
    QFETCH(QDate, referenceDate);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QByteArray, lastModified);

    RateTable rates = sampleRates();
    // The sample's own date is replaced, so each row's date alone decides the header.
    rates.referenceDate = referenceDate;
    const auto table = referenceDate.isValid() ? std::make_shared<const RateTable>(rates) : nullptr;
    const ConversionService service([table] { return std::shared_ptr<const RateTable>(table); },
                                    u"http://127.0.0.1:1/x"_s);
    const HttpAnswer answer = service.answer(soapRequest(call(operation(from, to))));
    QCOMPARE(answer.status, lastModified.isEmpty() && from != to ? 500 : 200);
    QByteArrayList dates;
    for (const auto &[name, value] : answer.headers) {
        if (name.compare("Last-Modified", Qt::CaseInsensitive) == 0)
            dates.append(value);
    }
    QCOMPARE(dates, lastModified.isEmpty() ? QByteArrayList() : QByteArrayList{lastModified});
}

// The WSDL is checked against RateService, a different header from ServiceContract. Exactly one
// soapAction may appear among the operation elements.
void TestDivisasMensajes::wsdlStatesTheContract()
{
    // The built-in description is a file of its own: it must give the
    // namespace and the action that both programs take from the contract.
    QXmlStreamReader xml(ServiceContract::wsdl());
    QString targetNamespace;
    QStringList actions;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"definitions")
            targetNamespace = xml.attributes().value(u"targetNamespace"_s).toString();
        else if (xml.name() == u"operation" && xml.attributes().hasAttribute(u"soapAction"_s))
            actions.append(xml.attributes().value(u"soapAction"_s).toString());
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(targetNamespace, QString::fromUtf16(RateService::serviceNamespace));
    QCOMPARE(actions, QStringList{RateService::soapAction.toString()});
}

// The & in the address must be escaped inside the attribute. The reader unescapes it, and exactly
// one address element must carry the original text.
void TestDivisasMensajes::wsdlGivesTheServicesAddress()
{
    const QByteArray wsdl =
        ServiceContract::wsdlFor(u"https://divisas.example.org/a&b/CurrencyConvertor.asmx"_s);
    QXmlStreamReader xml(wsdl);
    QStringList locations;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"address")
            locations.append(xml.attributes().value(u"location"_s).toString());
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(locations, QStringList{u"https://divisas.example.org/a&b/CurrencyConvertor.asmx"_s});
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestDivisasMensajes)

#include "tst_divisas_mensajes.moc"
