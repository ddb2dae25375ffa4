// How the service reads where one request ends and the next begins, from
// outside: a request whose framing two HTTP readers could read differently
// (a proxy in front and the service) is refused with one answer and the
// connection closed, so that nothing sent after it is ever answered as a
// request of its own; well-framed requests, pipelined or chunked, are all
// answered.

#include "tests/divisas/RawHttp.h"
#include "tests/divisas/ServiceProcess.h"
#include "tests/divisas/SoapPost.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace divisas::test;

namespace {

// A valid ConversionRate call from EUR to USD, the body of every POST below.
const QByteArray envelope = conversionRateEnvelope(u"EUR"_s, u"USD"_s);

// The request line and headers up to the framing: each row adds its own Content-Length or
// Transfer-Encoding and the blank line.
const QByteArray postHead = "POST /CurrencyConvertor.asmx HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                            "Content-Type: text/xml; charset=utf-8\r\n"
                            "SOAPAction: \"http://www.webserviceX.NET/ConversionRate\"\r\n";

// What a smuggler hides after the request: if the service read it as a
// request, it would answer it with the WSDL.
const QByteArray smuggled = "GET /CurrencyConvertor.asmx?WSDL HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// One chunk whose size is in hexadecimal, then the zero-size last chunk and an empty trailer.
QByteArray chunked(const QByteArray &body)
{
    return QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n\r\n";
}

QByteArray length(qsizetype size)
{
    return "Content-Length: " + QByteArray::number(size) + "\r\n";
}

// A bodiless GET with Host, for the rows whose fault is in the target; version defaults to
// HTTP/1.1.
QByteArray get(const QByteArray &target, const QByteArray &version = "HTTP/1.1")
{
    return "GET " + target + ' ' + version + "\r\nHost: 127.0.0.1\r\n\r\n";
}

} // namespace

// One service serves every row; each row opens its own connection to it.
class TestDivisasEncuadre : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void illFramedRequestsEndTheConnection_data();
    void illFramedRequestsEndTheConnection();
    void wellFramedRequestsAreAllAnswered_data();
    void wellFramedRequestsAreAllAnswered();

private:
    ServiceProcess m_service;
};

// The service is started once, on the daily feed, before the first row runs.
void TestDivisasEncuadre::initTestCase()
{
    // A deadline far beyond the waits below: a refusal must come at once,
    // not with the cut of a connection that hangs.
    m_service.startOnDailyFeed({u"--timeout"_s, u"60"_s});
}

void TestDivisasEncuadre::cleanupTestCase()
{
    // After all the rows, a normal call still gets 1.0832 and the service exits with status 0.
    QCOMPARE(conversionRate(m_service.url(), u"EUR"_s, u"USD"_s).result, u"1.0832"_s);
    QCOMPARE(m_service.stop(), 0);
}

void TestDivisasEncuadre::illFramedRequestsEndTheConnection_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");

    // The envelope, chunked, used by the rows that declare Transfer-Encoding.
    const QByteArray body = chunked(envelope);
    // The Content-Length covers the chunked body exactly, so a reader trusting either header ends
    // the request in the same place; both together are still refused.
    QTest::newRow("Content-Length and Transfer-Encoding")
        << postHead + length(body.size()) + "Transfer-Encoding: chunked\r\n\r\n" + body + smuggled
        << 400;
    QTest::newRow("Transfer-Encoding and a short Content-Length")
        << postHead + "Transfer-Encoding: chunked\r\n" + length(5) + "\r\n" + body + smuggled
        << 400;
    // The second length also covers the smuggled GET, so two readers would split the bytes
    // differently.
    QTest::newRow("two different Content-Lengths")
        << postHead + length(envelope.size()) + length(envelope.size() + smuggled.size()) + "\r\n"
               + envelope + smuggled
        << 400;
    // Even two equal values in one comma-separated header are refused, unlike two equal headers,
    // which are accepted.
    QTest::newRow("a list of Content-Lengths")
        << postHead + "Content-Length: " + QByteArray::number(envelope.size()) + ", "
               + QByteArray::number(envelope.size()) + "\r\n\r\n" + envelope + smuggled
        << 400;
    QTest::newRow("a Content-Length with a sign")
        << postHead + "Content-Length: +" + QByteArray::number(envelope.size()) + "\r\n\r\n"
               + envelope + smuggled
        << 400;
    QTest::newRow("Transfer-Encoding identity")
        << postHead + "Transfer-Encoding: identity\r\n" + length(envelope.size()) + "\r\n"
               + envelope + smuggled
        << 400;
    QTest::newRow("a coding before chunked")
        << postHead + "Transfer-Encoding: gzip, chunked\r\n\r\n" + body + smuggled << 400;
    QTest::newRow("chunked twice")
        << postHead + "Transfer-Encoding: chunked, chunked\r\n\r\n" + body + smuggled << 400;
    QTest::newRow("two Transfer-Encoding headers")
        << postHead + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n" + body
               + smuggled
        << 400;
    // Transfer-Encoding is refused in an HTTP/1.0 request.
    QTest::newRow("Transfer-Encoding in HTTP/1.0")
        << QByteArray(postHead).replace("HTTP/1.1", "HTTP/1.0")
               + "Transfer-Encoding: chunked\r\n\r\n" + body + smuggled
        << 400;
    // "zz" is not a chunk size at all.
    QTest::newRow("a chunk size that is not hexadecimal")
        << postHead + "Transfer-Encoding: chunked\r\n\r\nzz\r\n" + envelope + "\r\n0\r\n\r\n"
               + smuggled
        << 400;
    // libmicrohttpd's own answer to a size past 64 bits.
    QTest::newRow("a chunk size past 64 bits")
        << postHead + "Transfer-Encoding: chunked\r\n\r\n10000000000000000\r\n" + envelope
               + "\r\n0\r\n\r\n" + smuggled
        << 413;
    // The smuggled GET follows directly, as a second request on the same connection.
    QTest::newRow("HTTP/1.1 without Host")
        << "GET /CurrencyConvertor.asmx?WSDL HTTP/1.1\r\n\r\n" + smuggled << 400;
    QTest::newRow("two Host headers")
        << "GET /CurrencyConvertor.asmx?WSDL HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: otro\r\n\r\n"
               + smuggled
        << 400;
    QTest::newRow("white space before a header's colon")
        << postHead + "Transfer-Encoding : chunked\r\n" + length(envelope.size()) + "\r\n"
               + envelope + smuggled
        << 400;
    // The length is given so that QByteArray keeps the embedded NUL instead of stopping at it.
    QTest::newRow("a NUL in a header's value")
        << postHead + QByteArray("X-Nulo: a\0b\r\n", 14) + length(envelope.size()) + "\r\n"
               + envelope + smuggled
        << 400;
    QTest::newRow("a NUL at the end of a header's value")
        << postHead + QByteArray("X-Nulo: a\0\r\n", 13) + length(envelope.size()) + "\r\n"
               + envelope + smuggled
        << 400;
    QTest::newRow("a CR alone in a header's value")
        << postHead + "X-Retorno: a\rb\r\n" + length(envelope.size()) + "\r\n" + envelope + smuggled
        << 400;
    QTest::newRow("a LF alone in a header's value")
        << postHead + "X-Salto: a\nb\r\n" + length(envelope.size()) + "\r\n" + envelope + smuggled
        << 400;
    QTest::newRow("a folded header line")
        << postHead + "X-Plegada: a\r\n b\r\n" + length(envelope.size()) + "\r\n" + envelope
               + smuggled
        << 400;
    // The value is split after its first digit onto a continuation line that begins with a tab.
    QTest::newRow("a folded Content-Length")
        << postHead + "Content-Length: " + QByteArray::number(envelope.size()).left(1) + "\r\n\t"
               + QByteArray::number(envelope.size()).mid(1) + "\r\n\r\n" + envelope + smuggled
        << 400;
    // %00 only becomes a NUL once the path is decoded; the refusal must still come.
    QTest::newRow("an encoded NUL in the path")
        << get("/CurrencyConvertor.asmx%00.txt?WSDL") + smuggled << 400;
    QTest::newRow("an encoded control byte in the query")
        << get("/CurrencyConvertor.asmx?WSDL%0A") + smuggled << 400;
    QTest::newRow("a NUL in the target")
        << get(QByteArray("/CurrencyConvertor.asmx\0.txt?WSDL", 33)) + smuggled << 400;
    QTest::newRow("a control byte in the target")
        << get("/CurrencyConvertor.asmx\x01?WSDL") + smuggled << 400;
    QTest::newRow("a space in the target")
        << get("/CurrencyConvertor.asmx ?WSDL") + smuggled << 400;
}

// A refused request gets one answer with the row's status and "Connection: close", and the
// connection ends well before the 60 s deadline; no second answer may follow, so the smuggled GET
// is never answered.
void TestDivisasEncuadre::illFramedRequestsEndTheConnection()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);

    RawHttp client(m_service.url());
    client.connectToService();
    QVERIFY(client.socket().waitForConnected(10'000));
    client.send(request);
    // At once: the deadline of the connection is a minute away.
    QTRY_VERIFY_WITH_TIMEOUT(client.wasClosed(), 10'000);
    const std::optional<RawHttp::Answer> answer = client.takeAnswer();
    QVERIFY(answer);
    QCOMPARE(answer->status, status);
    QVERIFY2(answer->headers.contains("Connection: close"), answer->headers.constData());
    QVERIFY2(!client.hasAnswer(), client.takeAnswer()->headers.constData());
}

void TestDivisasEncuadre::wellFramedRequestsAreAllAnswered_data()
{
    QTest::addColumn<QByteArray>("requests");
    QTest::addColumn<int>("answers");

    // Here the same GET is a legitimate pipelined request and must get its own 200.
    QTest::newRow("a sized request and a pipelined one")
        << postHead + length(envelope.size()) + "\r\n" + envelope + smuggled << 2;
    QTest::newRow("a chunked request and a pipelined one")
        << postHead + "Transfer-Encoding: chunked\r\n\r\n" + chunked(envelope) + smuggled << 2;
    // The coding name is matched without regard to case, and the chunk extension ";a=b" is
    // accepted.
    QTest::newRow("chunked in capitals, with a chunk extension")
        << postHead + "Transfer-Encoding: Chunked\r\n\r\n" + QByteArray::number(envelope.size(), 16)
               + ";a=b\r\n" + envelope + "\r\n0\r\n\r\n" + smuggled
        << 2;
    QTest::newRow("two equal Content-Lengths")
        << postHead + length(envelope.size()) + length(envelope.size()) + "\r\n" + envelope
               + smuggled
        << 2;
    // %2E decodes to a dot, so the path names the service's own endpoint.
    QTest::newRow("an encoded dot in the path")
        << get("/CurrencyConvertor%2Easmx?WSDL") + smuggled << 2;
}

// Each expected answer is awaited in turn and must be a 200, and the connection stays open after
// the last.
void TestDivisasEncuadre::wellFramedRequestsAreAllAnswered()
{
    QFETCH(QByteArray, requests);
    QFETCH(int, answers);

    RawHttp client(m_service.url());
    client.connectToService();
    QVERIFY(client.socket().waitForConnected(10'000));
    client.send(requests);
    for (int i = 0; i < answers; ++i) {
        // Waits for an answer or a close, whichever comes first, so a close fails the row at once
        // with the count of answers so far.
        QTRY_VERIFY_WITH_TIMEOUT(client.hasAnswer() || client.wasClosed(), 10'000);
        QVERIFY2(client.hasAnswer(),
                 qPrintable(u"the service closed the connection after %1 answers"_s.arg(i)));
        QCOMPARE(client.takeAnswer()->status, 200);
    }
    QVERIFY(!client.wasClosed());
}

QTEST_GUILESS_MAIN(TestDivisasEncuadre)

#include "tst_divisas_encuadre.moc"
