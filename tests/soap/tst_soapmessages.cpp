// The SOAP messages on their own, with no network: the request as written,
// the answer as read, and the numbers in it.

#include "platform/soap/SoapExceptions.h"
#include "platform/soap/SoapRequestWriter.h"
#include "platform/soap/SoapResponseReader.h"
#include "platform/soap/XsDouble.h"
#include "tests/soap/FakeSoapServer.h"
#include "tests/support/TestMain.h"

#include <QLocale>
#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using calc::test::readSoapCall;
using calc::test::SoapCall;

namespace {

// The SOAP 1.1 envelope namespace; the request's envelope and body must be in it, and so must
// those of every answer the reader accepts.
const QString envelopeNs = u"http://schemas.xmlsoap.org/soap/envelope/"_s;
// The service namespace: the request puts the operation and its arguments in it, and the reader
// matches the response wrapper and result element against it.
const QString serviceNs = u"http://www.webserviceX.NET/"_s;

// Wraps a body fragment in a SOAP 1.1 envelope under the prefix soap, with no XML declaration and
// no header; the fragment goes in verbatim, so rows can pass an empty or deliberately malformed
// body.
QByteArray envelope(const QByteArray &body)
{
    return "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
           + body + "</soap:Body></soap:Envelope>";
}

// Wraps result elements in a ConversionRateResponse that binds the prefix r to the service
// namespace, so a row can put a prefixed, an unqualified or a foreign result inside it.
QByteArray response(const QByteArray &result)
{
    return envelope("<r:ConversionRateResponse xmlns:r=\"http://www.webserviceX.NET/\">" + result
                    + "</r:ConversionRateResponse>");
}

// Reads the answer through TSOAPResponseReader; the rows below expect ERemotableException for a
// fault, ESOAPAnswerException for an answer it cannot use, and otherwise the element's text.
QString readResult(const QByteArray &answer)
{
    return TSOAPResponseReader(answer, serviceNs, u"ConversionRateResult"_s).result();
}

} // namespace

class SoapMessagesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void requestIsDocumentStyleSoap11();
    void requestEscapesAndEncodesArguments();

    void answerIsMatchedByNamespace_data();
    void answerIsMatchedByNamespace();
    void faultBecomesRemotableException_data();
    void faultBecomesRemotableException();
    void unreadableAnswerIsRefused_data();
    void unreadableAnswerIsRefused();

    void xsDouble_data();
    void xsDouble();
};

// A comma-decimal locale throughout, so any reliance on the user's locale
// shows in the number tests.
void SoapMessagesTest::initTestCase()
{
    // Under this locale the decimal separator is a comma, so a parser that followed the default
    // locale would accept "1,5" and misread "1.5", and the xsDouble rows would show it.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
}

void SoapMessagesTest::cleanupTestCase()
{
    // Puts the C locale back so that nothing run after this class inherits the comma separator.
    QLocale::setDefault(QLocale::c());
}

void SoapMessagesTest::requestIsDocumentStyleSoap11()
{
    // Two arguments in a fixed order; the index checks below expect the writer to keep that order.
    const QByteArray bytes =
        writeSOAPRequest(serviceNs, u"ConversionRate"_s,
                         {{u"FromCurrency"_s, u"EUR"_s}, {u"ToCurrency"_s, u"GBP"_s}});
    // readSoapCall parses the bytes back into names, namespaces and prefixes, so these checks are
    // on what the XML means rather than on its exact text.
    const SoapCall call = readSoapCall(bytes);

    QVERIFY2(call.error.isEmpty(), qPrintable(call.error));
    QCOMPARE(call.declaredEncoding.toUpper(), u"UTF-8"_s);
    QCOMPARE(call.envelope.nameSpace, envelopeNs);
    QCOMPARE(call.envelope.name, u"Envelope"_s);
    QCOMPARE(call.envelope.prefix, u"SOAP-ENV"_s);
    QCOMPARE(call.body.nameSpace, envelopeNs);
    QCOMPARE(call.body.name, u"Body"_s);
    QCOMPARE(call.operation.nameSpace, serviceNs);
    QCOMPARE(call.operation.name, u"ConversionRate"_s);
    QCOMPARE(call.operation.prefix, QString());
    // The operation carries no prefix and declares the service namespace as its default, which is
    // how the unprefixed arguments end up in that namespace.
    QVERIFY(call.operationDeclaresDefaultNamespace);
    QCOMPARE(call.arguments.size(), 2);
    QCOMPARE(call.arguments[0].name, u"FromCurrency"_s);
    QCOMPARE(call.arguments[0].nameSpace, serviceNs);
    QCOMPARE(call.arguments[0].prefix, QString());
    QCOMPARE(call.arguments[0].text, u"EUR"_s);
    QCOMPARE(call.arguments[1].name, u"ToCurrency"_s);
    QCOMPARE(call.arguments[1].nameSpace, serviceNs);
    QCOMPARE(call.arguments[1].text, u"GBP"_s);
}

void SoapMessagesTest::requestEscapesAndEncodesArguments()
{
    // Holds the characters that must be escaped in XML text and two that lie outside ASCII;
    // getting the string back unchanged shows both escaping and encoding.
    const QString awkward = u"<a & \"b\"> € ü"_s;
    const QByteArray bytes =
        writeSOAPRequest(serviceNs, u"ConversionRate"_s, {{u"FromCurrency"_s, awkward}});

    // Checked on the raw bytes because a character reference for the sign would also read back
    // correctly.
    QVERIFY(bytes.contains("\xE2\x82\xAC")); // the euro sign in UTF-8
    const SoapCall call = readSoapCall(bytes);
    QVERIFY2(call.error.isEmpty(), qPrintable(call.error));
    // Exact equality rules out both double escaping and dropped characters.
    QCOMPARE(call.argument(u"FromCurrency"_s), awkward);
}

void SoapMessagesTest::answerIsMatchedByNamespace_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("result");

    // The response wrapper makes the service namespace the default, so the unprefixed result
    // inherits it; reused under every envelope spelling.
    const QByteArray inner = "<ConversionRateResponse xmlns=\"http://www.webserviceX.NET/\">"
                             "<ConversionRateResult>1.5</ConversionRateResult>"
                             "</ConversionRateResponse>";
    // Four prefixes bound to the same envelope namespace: the reader must go by the namespace, not
    // by the prefix text.
    for (const QByteArray &prefix : {"soap"_ba, "soapenv"_ba, "SOAP-ENV"_ba, "s"_ba}) {
        QTest::addRow("envelope prefix %s", prefix.constData())
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?><" + prefix + ":Envelope xmlns:" + prefix
                   + "=\"http://schemas.xmlsoap.org/soap/envelope/\"><" + prefix + ":Body>" + inner
                   + "</" + prefix + ":Body></" + prefix + ":Envelope>"
            << u"1.5"_s;
    }
    // No prefix at all; the envelope namespace comes from a default declaration.
    QTest::newRow("envelope in the default namespace")
        << "<Envelope xmlns=\"http://schemas.xmlsoap.org/soap/envelope/\"><Body>" + inner
               + "</Body></Envelope>"
        << u"1.5"_s;
    QTest::newRow("service namespace under a prefix")
        << response("<r:ConversionRateResult>2.25</r:ConversionRateResult>") << u"2.25"_s;
    // Only the prefix r is declared, so this result is in no namespace; the reader still takes it.
    QTest::newRow("result left unqualified")
        << response("<ConversionRateResult>3</ConversionRateResult>") << u"3"_s;
    // A ConversionRateResult in the header under another namespace, and a sibling element before
    // the body's result, must both be passed over, so the answer is 4.5 and not 9.
    QTest::newRow("header and other elements skipped")
        << "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<soap:Header><x:Trace "
           "xmlns:x=\"urn:x\"><x:ConversionRateResult>9</x:ConversionRateResult>"
           "</x:Trace></soap:Header><soap:Body>"
           "<r:ConversionRateResponse xmlns:r=\"http://www.webserviceX.NET/\">"
           "<r:Note>hola</r:Note><r:ConversionRateResult>4.5</r:ConversionRateResult>"
           "</r:ConversionRateResponse></soap:Body></soap:Envelope>"_ba
        << u"4.5"_s;
    // A same-named result bound to another namespace comes first; the reader must skip it and
    // return 5.
    QTest::newRow("result from another namespace is not the result")
        << response("<x:ConversionRateResult xmlns:x=\"urn:other\">9</x:ConversionRateResult>"
                    "<r:ConversionRateResult>5</r:ConversionRateResult>")
        << u"5"_s;
}

void SoapMessagesTest::answerIsMatchedByNamespace()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, result);

    // Compared as text: the reader hands back the element's string unparsed, so "3" stays "3".
    QCOMPARE(readResult(answer), result);
}

void SoapMessagesTest::faultBecomesRemotableException_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("actor");
    QTest::addColumn<QString>("detail");

    // Every fault part present; detail holds an element, and what is expected is that element's
    // text alone, without its markup.
    QTest::newRow("all four parts")
        << envelope("<soap:Fault><faultcode>soap:Server</faultcode>"
                    "<faultstring>Tipo no disponible</faultstring>"
                    "<faultactor>http://actor/</faultactor>"
                    "<detail><e:Why xmlns:e=\"urn:e\">sin datos</e:Why></detail></soap:Fault>")
        << u"soap:Server"_s << u"Tipo no disponible"_s << u"http://actor/"_s << u"sin datos"_s;
    // A missing faultactor and detail must come back empty rather than refuse the answer.
    QTest::newRow("no detail and no actor")
        << envelope("<soap:Fault><faultcode>soap:Client</faultcode>"
                    "<faultstring>Moneda desconocida</faultstring></soap:Fault>")
        << u"soap:Client"_s << u"Moneda desconocida"_s << QString() << QString();
    // Fault and its parts are unprefixed and inherit the envelope namespace; the fault code comes
    // back exactly as written.
    QTest::newRow("envelope in the default namespace, parts inherit it")
        << "<Envelope xmlns=\"http://schemas.xmlsoap.org/soap/envelope/\"><Body><Fault>"
           "<faultcode>Server</faultcode><faultstring>Caído</faultstring></Fault></Body></Envelope>"_ba
        << u"Server"_s << u"Caído"_s << QString() << QString();
}

void SoapMessagesTest::faultBecomesRemotableException()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, code);
    QFETCH(QString, text);
    QFETCH(QString, actor);
    QFETCH(QString, detail);

    // The QFAIL is reached only if readResult returns normally; any other exception type is not
    // caught here.
    try {
        readResult(answer);
        QFAIL("a fault must not yield a result");
    } catch (const ERemotableException &fault) {
        // Message() carries the faultstring; code, actor and detail each have their own accessor.
        QCOMPARE(fault.Message(), text);
        QCOMPARE(fault.FaultCode(), code);
        QCOMPARE(fault.FaultActor(), actor);
        QCOMPARE(fault.FaultDetail(), detail);
    }
}

void SoapMessagesTest::unreadableAnswerIsRefused_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("message");

    // Only the start of this message is fixed, because the parser's position follows it; that is
    // why the check uses startsWith.
    const QString notXml = u"La respuesta del servicio no es un XML válido (línea "_s;
    // Whitespace alone counts as an empty answer.
    QTest::newRow("empty answer") << QByteArray(" \r\n")
                                  << u"La respuesta del servicio está vacía"_s;
    QTest::newRow("unclosed envelope")
        << "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"_ba
        << notXml;
    // The body closes with a wrong tag only after a complete result, so the reader must read the
    // whole document instead of stopping once it has the result.
    QTest::newRow("broken after the result")
        << response("<r:ConversionRateResult>1.5</r:ConversionRateResult>")
               .replace("</soap:Body>", "</soap:Bdy>")
        << notXml;
    // A prefix with no namespace declaration is a namespace error, reported as invalid XML.
    QTest::newRow("undeclared prefix")
        << "<soap:Envelope><soap:Body/></soap:Envelope>"_ba << notXml;
    const QString dtd = u"La respuesta del servicio trae una declaración de tipo de documento, "
                        u"que un mensaje SOAP no admite"_s;
    // Every document type declaration is refused with the same message, wherever it appears.
    QTest::newRow("document type declaration")
        << "<!DOCTYPE Envelope>" + response("<r:ConversionRateResult>1</r:ConversionRateResult>")
        << dtd;
    // Three nested entity levels amount to 10 × 8 × 8 = 640 characters; the row expects a refusal
    // for the DTD, not a result.
    QTest::newRow("entity expansion through a DTD")
        << "<!DOCTYPE lol [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
           "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
               + response("<r:ConversionRateResult>&c;</r:ConversionRateResult>")
        << dtd;
    // A DTD inside the header, whose entity would make the result 1.5 if it were honoured.
    QTest::newRow("DTD inside the envelope, its entity in the result")
        << "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Header>"
           "<!DOCTYPE h [<!ENTITY e \"1.5\">]></soap:Header><soap:Body>"
           "<r:ConversionRateResponse xmlns:r=\"http://www.webserviceX.NET/\">"
           "<r:ConversionRateResult>&e;</r:ConversionRateResult></r:ConversionRateResponse>"
           "</soap:Body></soap:Envelope>"_ba
        << dtd;
    // Even after the envelope has closed and the result has been seen, a trailing DTD refuses the
    // answer.
    QTest::newRow("DTD after the envelope")
        << response("<r:ConversionRateResult>1</r:ConversionRateResult>") + "<!DOCTYPE e>" << dtd;
    // The message quotes the first element's name as written, here html.
    QTest::newRow("HTML page")
        << "<html><body><h1>Service Unavailable</h1></body></html>"_ba
        << u"La respuesta del servicio no es un mensaje SOAP 1.1 (empieza por «html»)"_s;
    // Its local name is Envelope, but the SOAP 1.2 namespace makes it not SOAP 1.1.
    QTest::newRow("SOAP 1.2 envelope")
        << "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body/></e:Envelope>"_ba
        << u"La respuesta del servicio no es un mensaje SOAP 1.1 (empieza por «e:Envelope»)"_s;
    // The usual prefix on a foreign URI is refused: only the namespace counts.
    QTest::newRow("right prefix bound to the wrong namespace")
        << "<soap:Envelope xmlns:soap=\"urn:not-soap\"><soap:Body/></soap:Envelope>"_ba
        << u"La respuesta del servicio no es un mensaje SOAP 1.1 (empieza por «soap:Envelope»)"_s;
    QTest::newRow("no body")
        << "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<soap:Header/></soap:Envelope>"_ba
        << u"La respuesta del servicio no tiene cuerpo SOAP"_s;
    // An empty Body has its own message, distinct from a missing one.
    QTest::newRow("empty body") << envelope("")
                                << u"La respuesta del servicio no trae ningún resultado"_s;
    // The wrapper's local name is right but its namespace is not; the message names the element
    // that came.
    QTest::newRow("response of another namespace")
        << envelope("<ConversionRateResponse xmlns=\"urn:other\"><ConversionRateResult>1"
                    "</ConversionRateResult></ConversionRateResponse>")
        << u"La respuesta del servicio no corresponde a la operación pedida (trae «ConversionRateResponse»)"_s;
    QTest::newRow("no result element")
        << response("<r:OtherResult>1</r:OtherResult>")
        << u"La respuesta del servicio no trae el elemento «ConversionRateResult»"_s;
    // The result must hold text only; a child element makes the answer refused with the
    // invalid-XML message.
    QTest::newRow("result holding an element")
        << response("<r:ConversionRateResult><r:x>1</r:x></r:ConversionRateResult>") << notXml;
}

void SoapMessagesTest::unreadableAnswerIsRefused()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, message);

    try {
        readResult(answer);
        QFAIL("the answer must be refused");
    } catch (const ESOAPAnswerException &refused) {
        // Printing the actual message on failure shows which check refused the answer.
        QVERIFY2(refused.Message().startsWith(message), qPrintable(refused.Message()));
    }
}

void SoapMessagesTest::xsDouble_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");

    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("point decimals") << u"1.5"_s << true << 1.5;
    QTest::newRow("negative") << u"-0.25"_s << true << -0.25;
    QTest::newRow("exponent") << u"1.0839E2"_s << true << 108.39;
    // White space is allowed around the number but not inside it, as a later row shows.
    QTest::newRow("surrounding white space") << u" \n 2.5\t"_s << true << 2.5;
    // The special values are taken in each letter case these rows use, and INF with either sign or
    // none.
    QTest::newRow("NaN") << u"NaN"_s << true << nan;
    QTest::newRow("nan in lower case") << u"nan"_s << true << nan;
    QTest::newRow("INF") << u"INF"_s << true << inf;
    QTest::newRow("Inf in mixed case") << u"Inf"_s << true << inf;
    QTest::newRow("+INF") << u"+INF"_s << true << inf;
    QTest::newRow("-INF") << u"-INF"_s << true << -inf;
    QTest::newRow("-inf in lower case") << u"-inf"_s << true << -inf;
    QTest::newRow("no digit before the point") << u".5"_s << true << 0.5;
    QTest::newRow("no digit after the point") << u"5."_s << true << 5.0;
    // Underflow gives zero rather than a refusal, and the sign is kept: -1e-400 gives -0.0, which
    // only the signbit check tells apart.
    QTest::newRow("below the smallest double is zero") << u"1e-400"_s << true << 0.0;
    QTest::newRow("below the smallest double keeps its sign") << u"-1e-400"_s << true << -0.0;
    // 1e-21 × 1e-310 = 1e-331, below the smallest subnormal of about 4.9e-324, so zero; the
    // exponent alone would still be in range, so the mantissa's leading zeros must count.
    QTest::newRow("many zeros then a small exponent is zero")
        << u"0.000000000000000000001e-310"_s << true << 0.0;
    QTest::newRow("beyond the largest double is infinite") << u"1e400"_s << true << inf;
    QTest::newRow("beyond the largest double keeps its sign") << u"-1e400"_s << true << -inf;
    // An exponent too large for any integer type must still give infinity rather than a refusal.
    QTest::newRow("a huge exponent is infinite") << u"2E+99999999999999999999"_s << true << inf;
    // 0.00001e400 = 1e395, still beyond the largest double of about 1.8e308.
    QTest::newRow("leading zeros then a huge exponent is infinite")
        << u"0.00001e400"_s << true << inf;
    // The smallest positive subnormal, written to 17 significant digits.
    QTest::newRow("subnormal") << u"4.9406564584124654e-324"_s << true
                               << std::numeric_limits<double>::denorm_min();
    // Refused even though the test's default locale uses the comma.
    QTest::newRow("comma decimals refused") << u"1,5"_s << false << 0.0;
    QTest::newRow("lone point refused") << u"."_s << false << 0.0;
    QTest::newRow("exponent without digits refused") << u"1e"_s << false << 0.0;
    QTest::newRow("exponent without mantissa refused") << u"e5"_s << false << 0.0;
    QTest::newRow("two signs refused") << u"+-1"_s << false << 0.0;
    QTest::newRow("inner space refused") << u"1 5"_s << false << 0.0;
    // Only ASCII digits are accepted.
    QTest::newRow("Arabic-Indic digits refused") << u"\u0661"_s << false << 0.0;
    QTest::newRow("empty refused") << QString() << false << 0.0;
    QTest::newRow("word refused") << u"abc"_s << false << 0.0;
    // Only INF spells infinity; the full word is refused.
    QTest::newRow("infinity spelt out refused") << u"infinity"_s << false << 0.0;
    QTest::newRow("trailing letters refused") << u"1.5x"_s << false << 0.0;
    QTest::newRow("hexadecimal refused") << u"0x10"_s << false << 0.0;
}

void SoapMessagesTest::xsDouble()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, value);

    const std::optional<double> parsed = parseXsDouble(text);
    QCOMPARE(parsed.has_value(), valid);
    if (!valid)
        return;
    // NaN never compares equal to itself, so only its kind is checked.
    if (std::isnan(value)) {
        QVERIFY(std::isnan(*parsed));
        return;
    }
    QCOMPARE(*parsed, value);
    // 0.0 and -0.0 compare equal, so the sign bit is compared on its own.
    QCOMPARE(std::signbit(*parsed), std::signbit(value));
}

CALC_TEST_MAIN(SoapMessagesTest)

#include "tst_soapmessages.moc"
