// Whole calls of the service's SOAP port over HTTP, against a scripted server
// on 127.0.0.1: the request exactly as sent, and each way an answer can end.

#include "platform/Wait.h"
#include "platform/soap/Soap.h"
#include "rates/CurrencyConvertor.h"
#include "tests/soap/FakeSoapServer.h"
#include "tests/support/TestMain.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using calc::test::FakeSoapServer;
using calc::test::ScriptedAnswer;
using NS_CurrencyConvertor::Currency;

namespace {

// The SOAPAction that failure messages from the transport end with, after the URL, as " -
// URL:<url> - SOAPAction:<action>".
const QString soapAction = u"http://www.webserviceX.NET/ConversionRate"_s;

// The four exception kinds a call can end with, one for each catch clause in failureOf.
enum class Failure { http, remote, answer, call };

// Runs `call` and returns the message of the exception it must end with,
// after checking that the exception is of kind `expected`.
template <class Call>
QString failureOf(Call call, Failure expected)
{
    // A kind that doesn't match is not reported here. The returned text gets the prefix "wrong
    // kind: ", so the caller's comparison fails and still shows what was thrown.
    try {
        call();
    } catch (const ESOAPHTTPException &e) {
        return expected == Failure::http ? e.Message() : u"wrong kind: "_s + e.Message();
    } catch (const ERemotableException &e) {
        return expected == Failure::remote ? e.Message() : u"wrong kind: "_s + e.Message();
    } catch (const ESOAPAnswerException &e) {
        return expected == Failure::answer ? e.Message() : u"wrong kind: "_s + e.Message();
    } catch (const ESOAPCallException &e) {
        return expected == Failure::call ? e.Message() : u"wrong kind: "_s + e.Message();
    }
    // Reached only when the call returns normally, so a call that should have failed fails the
    // caller's comparison as well.
    return u"no exception"_s;
}

// Sets an environment variable for the life of the object, then puts back
// what was there.
class ScopedVariable
{
public:
    // Records whether the variable existed, and its value, before overwriting it, so the
    // destructor can tell an unset variable from one set to an empty value.
    ScopedVariable(const char *name, const QByteArray &value)
        : m_name(name)
        , m_wasSet(qEnvironmentVariableIsSet(name))
        , m_previous(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedVariable()
    {
        // Unsets the variable when it was not there before, so a later test sees no http_proxy at
        // all rather than an empty one.
        if (m_wasSet)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name passed in must outlive the object; the string literals
    // used in this file do.
    const char *m_name;
    bool m_wasSet;
    QByteArray m_previous;
};

} // namespace

// All test functions share one FakeSoapServer. init clears it and cleanup checks it, so each
// function and data row starts with no requests, queued answers or protocol errors.
class SoapExchangeTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void requestIsExactlyTheContract();
    void resultIsReadWhateverTheLocale_data();
    void resultIsReadWhateverTheLocale();
    void failingAnswerEndsTheCall_data();
    void failingAnswerEndsTheCall();
    void faultEndsTheCallWithItsParts_data();
    void faultEndsTheCallWithItsParts();
    void requestsSentAgainCountAgainstTheLimit_data();
    void requestsSentAgainCountAgainstTheLimit();
    void redirectIsNotFollowed();
    void refusedConnectionNamesUrlAndAction();
    void slowServiceEndsAtTheTimeout_data();
    void slowServiceEndsAtTheTimeout();
    void unreachableServiceEndsAtTheConnectTimeout();
    void abandonedWaitEndsTheCallSilently();
    void systemProxyCarriesTheRequest();
    void serviceOnThisMachineIsReachedDirectly();
    void proxyThatAsksForCredentialsGetsThem();
    void callThatCannotBeMadeSendsNothing_data();
    void callThatCannotBeMadeSendsNothing();

private:
    FakeSoapServer m_server;
};

void SoapExchangeTest::init()
{
    QVERIFY(m_server.isListening());
    // Drops requests, queued answers and protocol errors left by the previous function or data
    // row.
    m_server.reset();
}

void SoapExchangeTest::cleanup()
{
    // Runs after every function and data row. Anything the server found wrong in the HTTP, any
    // THTTPRIO still alive, or any modal window raised fails the row.
    QVERIFY2(m_server.protocolErrors().isEmpty(),
             qPrintable(m_server.protocolErrors().join(u'\n')));
    // Zero means that every THTTPRIO created in the row, including the local rio objects of some
    // tests, is gone by the time cleanup runs.
    QCOMPARE(THTTPRIO::LiveCount(), 0);
    QCOMPARE(calc::test::takeUnexpectedModals(), QStringList());
}

// Checks one call as sent: method, path, the headers that matter, and the envelope read back by
// namespace and local name rather than compared as text.
void SoapExchangeTest::requestIsExactlyTheContract()
{
    m_server.play({ScriptedAnswer::rate("0.8512")});
    const auto service = NS_CurrencyConvertor::GetCurrencyConvertorSoap(false, m_server.url());

    QCOMPARE(service->ConversionRate(Currency::EUR, Currency::GBP), 0.8512);

    QCOMPARE(m_server.requests().size(), 1);
    const calc::test::RecordedRequest &request = m_server.requests().first();
    QCOMPARE(request.method, "POST"_ba);
    QCOMPARE(request.path, "/CurrencyConvertor.asmx"_ba);
    QCOMPARE(request.header("Content-Type"), "text/xml; charset=utf-8"_ba);
    // The header carries the action in double quotes, unlike the bare action that failure messages
    // end with.
    QCOMPARE(request.header("SOAPAction"), "\"http://www.webserviceX.NET/ConversionRate\""_ba);
    // The request asks for no compression; the compressed-answer row of failingAnswerEndsTheCall
    // expects a deflate answer to be refused on that basis.
    QCOMPARE(request.header("Accept-Encoding"), "identity"_ba);
    const calc::test::SoapCall call = calc::test::readSoapCall(request.body);
    QVERIFY2(call.error.isEmpty(), qPrintable(call.error));
    QCOMPARE(call.envelope.nameSpace, u"http://schemas.xmlsoap.org/soap/envelope/"_s);
    // The prefix is checked as well as the namespace, so the envelope must be written with the
    // SOAP-ENV prefix exactly.
    QCOMPARE(call.envelope.prefix, u"SOAP-ENV"_s);
    QCOMPARE(call.body.name, u"Body"_s);
    QCOMPARE(call.operation.nameSpace, u"http://www.webserviceX.NET/"_s);
    QCOMPARE(call.operation.name, u"ConversionRate"_s);
    // readSoapCall must find that the operation element declares a default namespace of its own.
    QVERIFY(call.operationDeclaresDefaultNamespace);
    // Order matters: FromCurrency comes before ToCurrency, and the Currency values are sent as
    // their names.
    QCOMPARE(call.arguments.size(), 2);
    QCOMPARE(call.arguments[0].name, u"FromCurrency"_s);
    QCOMPARE(call.arguments[0].text, u"EUR"_s);
    QCOMPARE(call.arguments[1].name, u"ToCurrency"_s);
    QCOMPARE(call.arguments[1].text, u"GBP"_s);
}

// Rows cover point decimals, NaN, minus infinity, and envelopes with no prefix or the prefix
// soapenv. Each result is read while the default locale is Spanish.
void SoapExchangeTest::resultIsReadWhateverTheLocale_data()
{
    QTest::addColumn<ScriptedAnswer>("answer");
    QTest::addColumn<double>("rate");

    QTest::newRow("point decimals") << ScriptedAnswer::rate("1.5") << 1.5;
    // NaN never compares equal, even to itself, so for this row the test function checks the
    // result with std::isnan instead of QCOMPARE.
    QTest::newRow("NaN gives not-a-number") << ScriptedAnswer::rate("NaN") << std::nan("");
    QTest::newRow("-inf gives minus infinity")
        << ScriptedAnswer::rate("-inf") << -std::numeric_limits<double>::infinity();
    // An empty prefix makes rate() write the envelope without a prefix, which the client must read
    // just as well.
    QTest::newRow("envelope in a default namespace") << ScriptedAnswer::rate("2.5", "") << 2.5;
    QTest::newRow("envelope prefix soapenv") << ScriptedAnswer::rate("3.5", "soapenv") << 3.5;
}

void SoapExchangeTest::resultIsReadWhateverTheLocale()
{
    QFETCH(ScriptedAnswer, answer);
    QFETCH(double, rate);
    m_server.play({answer});
    // Spanish uses a comma as the decimal separator, so reading "1.5" as 1.5 shows the parse
    // ignores the default locale. The scope guard puts the C locale back even when a QCOMPARE
    // returns early, so later rows don't inherit Spanish.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    const auto restoreLocale = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });

    const double result = NS_CurrencyConvertor::GetCurrencyConvertorSoap(false, m_server.url())
                              ->ConversionRate(Currency::EUR, Currency::USD);

    if (std::isnan(rate))
        QVERIFY(std::isnan(result));
    else
        QCOMPARE(result, rate);
}

// Each row gives an answer, the exception kind it must raise and the start of the expected
// message. The test function compares with startsWith, so rows such as the malformed XML one can
// leave out the line and column.
void SoapExchangeTest::failingAnswerEndsTheCall_data()
{
    QTest::addColumn<ScriptedAnswer>("answer");
    QTest::addColumn<Failure>("kind");
    QTest::addColumn<QString>("message");

    // m_server exists before any data function runs, so this URL is the same one the test function
    // calls.
    const QString url = m_server.url();
    // HTTP error statuses are expected as "<reason> (<status>) - '<url>'", with no SOAPAction
    // part. A 500 with an HTML body or no body falls in this group, not among SOAP faults.
    QTest::newRow("404 is reported by its status")
        << ScriptedAnswer::raw(404, "Not Found", "text/html", "<html>no</html>") << Failure::http
        << u"Not Found (404) - '%1'"_s.arg(url);
    QTest::newRow("503 is reported by its status")
        << ScriptedAnswer::raw(503, "Service Unavailable", "text/plain", "later") << Failure::http
        << u"Service Unavailable (503) - '%1'"_s.arg(url);
    QTest::newRow("500 with an HTML page is reported by its status")
        << ScriptedAnswer::raw(500, "Internal Server Error", "text/html",
                               "<html><body>Runtime Error</body></html>")
        << Failure::http << u"Internal Server Error (500) - '%1'"_s.arg(url);
    QTest::newRow("500 with no body is reported by its status")
        << ScriptedAnswer::raw(500, "Internal Server Error", QByteArray(), QByteArray())
        << Failure::http << u"Internal Server Error (500) - '%1'"_s.arg(url);
    // The body stops right after an opened soap:Body, so XML parsing fails. Only the message start
    // is given because a line and column follow it.
    QTest::newRow("malformed XML with status 200")
        << ScriptedAnswer::raw(
               200, "OK", "text/xml",
               "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
               "<soap:Body>")
        << Failure::answer << u"La respuesta del servicio no es un XML válido (línea 1, columna "_s;
    // An internal DTD subset declares the entity e, and the result text is &e;. The row expects
    // the answer to be refused for the declaration itself, so the entity never gets to supply the
    // number.
    QTest::newRow("document type declaration with status 200")
        << ScriptedAnswer::raw(200, "OK", "text/xml",
                               "<!DOCTYPE x [<!ENTITY e \"1\">]>"
                                   + ScriptedAnswer::rate("&e;").body)
        << Failure::answer
        << u"La respuesta del servicio trae una declaración de tipo de documento"_s;
    // A comma decimal is not read as a number. This is the counterpart of the locale-free reading
    // checked in resultIsReadWhateverTheLocale.
    QTest::newRow("result that is no number")
        << ScriptedAnswer::rate("1,5") << Failure::answer
        << u"El servicio ha respondido «1,5», que no es un número"_s;

    // closeDelimited stops the server from adding its own length, and the extra header announces
    // twice the real size; a 300-byte body, for example, is announced as 600. The connection
    // therefore closes halfway through what was announced.
    ScriptedAnswer cut = ScriptedAnswer::rate("1.5");
    cut.closeDelimited = true;
    cut.extraHeaders.append({"Content-Length"_ba, QByteArray::number(cut.body.size() * 2)});
    QTest::newRow("connection cut in the middle of the answer")
        << cut << Failure::http
        << u"El servicio ha cortado la conexión antes de terminar la respuesta - URL:%1 - "
           u"SOAPAction:%2"_s.arg(url, soapAction);

    // Unpacked, this would be 16 MiB; as sent, it is a few kilobytes.
    ScriptedAnswer compressed = ScriptedAnswer::raw(
        200, "OK", "text/xml",
        qCompress(ScriptedAnswer::rate(QByteArray(16 << 20, '7')).body, 9).mid(4));
    // qCompress puts a 4-byte length in front of a zlib stream; mid(4) drops that length, leaving
    // the zlib data that Content-Encoding deflate names.
    compressed.extraHeaders.append({"Content-Encoding"_ba, "deflate"_ba});
    // The row expects the call to fail with a message naming deflate.
    QTest::newRow("compressed answer, which was not asked for")
        << compressed << Failure::http
        << u"El servicio ha respondido con el contenido comprimido (deflate), que no se le ha "
           u"pedido - URL:%1 - SOAPAction:%2"_s.arg(url, soapAction);

    // A result of MaxAnswerSize digits makes the whole envelope larger than the limit. The message
    // pins that limit at 1048576 bytes.
    ScriptedAnswer oversized = ScriptedAnswer::rate(QByteArray(THTTPRIO::MaxAnswerSize, '7'));
    const QString tooLarge = u"La respuesta del servicio supera el tamaño máximo de 1048576 bytes"
                             u" - URL:%1 - SOAPAction:%2"_s.arg(url, soapAction);
    QTest::newRow("oversized answer announced by its length")
        << oversized << Failure::http << tooLarge;
    // The same body sent with no Content-Length, so the limit can only be enforced while reading
    // up to the close. The expected message is the same as when the length is announced.
    oversized.closeDelimited = true;
    QTest::newRow("oversized answer of no announced length")
        << oversized << Failure::http << tooLarge;
}

void SoapExchangeTest::failingAnswerEndsTheCall()
{
    QFETCH(ScriptedAnswer, answer);
    QFETCH(Failure, kind);
    QFETCH(QString, message);
    m_server.play({answer});
    const auto service = NS_CurrencyConvertor::GetCurrencyConvertorSoap(false, m_server.url());

    const QString failure =
        failureOf([&] { service->ConversionRate(Currency::EUR, Currency::USD); }, kind);

    // startsWith lets a row give only the start of the message.
    QVERIFY2(failure.startsWith(message), qPrintable(failure));
    // Each of these answers must end the call after a single request, with nothing sent again.
    QCOMPARE(m_server.requests().size(), 1);
}

// The fault text is "No hay cambio" in every row; the rows vary the envelope prefix and which of
// actor and detail are present.
void SoapExchangeTest::faultEndsTheCallWithItsParts_data()
{
    QTest::addColumn<ScriptedAnswer>("answer");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("actor");
    QTest::addColumn<QString>("detail");

    // The detail is sent as the markup <x>código 7</x> and expected back as its text "código 7".
    QTest::newRow("prefix soap, all four parts")
        << ScriptedAnswer::fault("soap:Server", "No hay cambio", "http://www.webserviceX.NET/",
                                 "<x>código 7</x>")
        << u"soap:Server"_s << u"http://www.webserviceX.NET/"_s << u"código 7"_s;
    QTest::newRow("prefix SOAP-ENV, no detail")
        << ScriptedAnswer::fault("SOAP-ENV:Client", "No hay cambio", "urn:actor", QByteArray(),
                                 "SOAP-ENV")
        << u"SOAP-ENV:Client"_s << u"urn:actor"_s << QString();
    QTest::newRow("default namespace, neither actor nor detail")
        << ScriptedAnswer::fault("Server", "No hay cambio", QByteArray(), QByteArray(), "")
        << u"Server"_s << QString() << QString();
}

void SoapExchangeTest::faultEndsTheCallWithItsParts()
{
    QFETCH(ScriptedAnswer, answer);
    QFETCH(QString, code);
    QFETCH(QString, actor);
    QFETCH(QString, detail);
    m_server.play({answer});
    const auto service = NS_CurrencyConvertor::GetCurrencyConvertorSoap(false, m_server.url());

    // If a rate comes back, QFAIL ends the row. An exception of any other type escapes this catch
    // and reaches QtTest, which fails the row.
    try {
        service->ConversionRate(Currency::EUR, Currency::JPY);
        QFAIL("a fault must not yield a rate");
    } catch (const ERemotableException &fault) {
        QCOMPARE(fault.Message(), u"No hay cambio"_s);
        QCOMPARE(fault.FaultCode(), code);
        QCOMPARE(fault.FaultActor(), actor);
        QCOMPARE(fault.FaultDetail(), detail);
    }
    QCOMPARE(m_server.requests().size(), 1);
}

// Qt's HTTP stack sends a request again by itself after a connection that
// ends without an answer it can read, and after a proxy's request for
// credentials; every such request is one of those the object allows.
void SoapExchangeTest::requestsSentAgainCountAgainstTheLimit_data()
{
    // Each row queues four identical answers, more than any limit used, so the number of requests
    // recorded shows where the client stopped, not where the answers ran out.
    QTest::addColumn<QList<ScriptedAnswer>>("answers");
    QTest::addColumn<int>("allowed");

    QTest::newRow("connection closed without an answer, one request allowed")
        << QList<ScriptedAnswer>(4, ScriptedAnswer::dropped()) << 1;
    QTest::newRow("status line that is not HTTP, one request allowed")
        << QList<ScriptedAnswer>(4, ScriptedAnswer::garbage()) << 1;
    QTest::newRow("status line that is not HTTP, two requests allowed")
        << QList<ScriptedAnswer>(4, ScriptedAnswer::garbage()) << 2;
}

void SoapExchangeTest::requestsSentAgainCountAgainstTheLimit()
{
    QFETCH(QList<ScriptedAnswer>, answers);
    QFETCH(int, allowed);
    m_server.play(answers);
    // A local THTTPRIO lets the row set its own request limit and read RequestsLeft afterwards.
    THTTPRIO rio;
    rio.setMaxRequests(allowed);
    const auto service =
        NS_CurrencyConvertor::GetCurrencyConvertorSoap(false, m_server.url(), &rio);

    const QString failure =
        failureOf([&] { service->ConversionRate(Currency::EUR, Currency::USD); }, Failure::http);

    QCOMPARE(failure,
             u"El servicio no ha dado una respuesta HTTP válida: ha cortado la conexión sin "
             u"responder o ha respondido algo que no es HTTP, y se ha alcanzado el límite de "
             u"peticiones - URL:%1 - SOAPAction:%2"_s.arg(m_server.url(), soapAction));
    // The server sees exactly `allowed` requests. With a limit of 1, Qt's own resend never reaches
    // the wire; with 2 it does, and no third request follows.
    QCOMPARE(m_server.requests().size(), allowed);
    // Zero left after the failure shows that each request, resends included, was counted.
    QCOMPARE(rio.RequestsLeft(), 0);
    // A second call on the same object is refused with its own message before anything is sent, so
    // the request count stays at `allowed`.
    QCOMPARE(failureOf([&] { service->ConversionRate(Currency::EUR, Currency::USD); },
                       Failure::http),
             u"Se ha alcanzado el límite de peticiones al servicio - URL:%1 - SOAPAction:%2"_s.arg(
                 m_server.url(), soapAction));
    QCOMPARE(m_server.requests().size(), allowed);
}

void SoapExchangeTest::redirectIsNotFollowed()
{
    // The Location points back at the same server, so a redirect that was followed would show up
    // as a second recorded request.
    ScriptedAnswer moved = ScriptedAnswer::raw(301, "Moved Permanently", "text/html", "moved");
    moved.extraHeaders.append({"Location", m_server.url(u"/elsewhere.asmx"_s).toLatin1()});
    m_server.play({moved});
    const auto service = NS_CurrencyConvertor::GetCurrencyConvertorSoap(false, m_server.url());

    const QString failure =
        failureOf([&] { service->ConversionRate(Currency::EUR, Currency::USD); }, Failure::http);

    // The 301 is reported like any other error status, in the "<reason> (<status>) - '<url>'"
    // form.
    QCOMPARE(failure, u"Moved Permanently (301) - '%1'"_s.arg(m_server.url()));
    QCOMPARE(m_server.requests().size(), 1);
}

void SoapExchangeTest::refusedConnectionNamesUrlAndAction()
{
    // closedPort gives a port where nothing listens, so the connection is refused at once instead
    // of timing out.
    const QString url =
        u"http://127.0.0.1:%1/CurrencyConvertor.asmx"_s.arg(calc::test::closedPort());
    const auto service = NS_CurrencyConvertor::GetCurrencyConvertorSoap(false, url);

    const QString failure =
        failureOf([&] { service->ConversionRate(Currency::EUR, Currency::USD); }, Failure::http);

    // The transport's own words, in the language the application gives Qt.
    const QString refused = QCoreApplication::translate("QHttp", "Connection refused");
    QCOMPARE(failure, u"%1 - URL:%2 - SOAPAction:%3"_s.arg(refused, url, soapAction));
}

void SoapExchangeTest::slowServiceEndsAtTheTimeout_data()
{
    QTest::addColumn<ScriptedAnswer>("answer");

    // The server reads the request and never answers.
    QTest::newRow("silent") << ScriptedAnswer::silence();
    // Every byte is progress, but the time-out is for the whole call.
    QTest::newRow("a byte every 50 ms") << ScriptedAnswer::rate("1.5").dripped(50ms);
}

void SoapExchangeTest::slowServiceEndsAtTheTimeout()
{
    QFETCH(ScriptedAnswer, answer);
    m_server.play({answer});
    THTTPRIO rio;
    // Shorter than the wait, to show that a sent request ends the connect phase.
    rio.setConnectTimeout(100ms);
    // The whole-call limit of 600 ms ends both rows: the silent server never answers, and the
    // dripped answer, about a byte every 50 ms, cannot finish within it.
    rio.setTimeout(600ms);
    const auto service =
        NS_CurrencyConvertor::GetCurrencyConvertorSoap(false, m_server.url(), &rio);
    QElapsedTimer clock;
    clock.start();

    const QString failure =
        failureOf([&] { service->ConversionRate(Currency::EUR, Currency::USD); }, Failure::http);

    QCOMPARE(
        failure,
        u"Se ha agotado el plazo de 600 ms para consultar el servicio - URL:%1 - SOAPAction:%2"_s
            .arg(m_server.url(), soapAction));
    // At least 600 ms shows the call did not end at the 100 ms connect limit. The 5000 ms ceiling
    // allows for a slow machine but still catches a call that waits far too long.
    QVERIFY2(clock.elapsed() >= 600 && clock.elapsed() < 5000,
             qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(m_server.requests().size(), 1);
}

// A listener whose kernel queue is full and which accepts nothing: the next
// connection attempt gets no reply at all, as from a host that drops packets.
void SoapExchangeTest::unreachableServiceEndsAtTheConnectTimeout()
{
    // Qt requires the backlog size to be set before listen. Together with pauseAccepting, this
    // leaves connections waiting unaccepted while the four fillers take up the queue.
    QTcpServer full;
    full.setListenBacklogSize(0);
    QVERIFY(full.listen(QHostAddress::LocalHost, 0));
    full.pauseAccepting();
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    for (int i = 0; i < 4; ++i) {
        fillers.push_back(std::make_unique<QTcpSocket>());
        fillers.back()->connectToHost(QHostAddress::LocalHost, full.serverPort());
    }
    // QTRY_VERIFY runs the event loop until each filler has left HostLookupState, so their
    // connection attempts are under way before the client's own attempt is made.
    QTRY_VERIFY(std::all_of(fillers.begin(), fillers.end(), [](const auto &s) {
        return s->state() != QAbstractSocket::HostLookupState;
    }));

    const QString url = u"http://127.0.0.1:%1/CurrencyConvertor.asmx"_s.arg(full.serverPort());
    THTTPRIO rio;
    // The overall limit of 20 s is far longer than the 300 ms connect limit, so the message naming
    // 300 ms shows that the connect phase is what ended the call.
    rio.setConnectTimeout(300ms);
    rio.setTimeout(20s);
    const auto service = NS_CurrencyConvertor::GetCurrencyConvertorSoap(false, url, &rio);

    const QString failure =
        failureOf([&] { service->ConversionRate(Currency::EUR, Currency::USD); }, Failure::http);

    QCOMPARE(failure,
             u"No se ha podido conectar con el servicio en 300 ms - URL:%1 - SOAPAction:%2"_s.arg(
                 url, soapAction));
}

// The user has closed the window: the call ends at once, with nothing to
// report, and lets go of its connection.
void SoapExchangeTest::abandonedWaitEndsTheCallSilently()
{
    // The silent answer keeps the call waiting once its request is in. The timer checks every 10
    // ms and abandons all waits only after the server has recorded the request, so the abandon
    // lands during the wait for the answer, not before the post.
    m_server.play({ScriptedAnswer::silence()});
    const auto service = NS_CurrencyConvertor::GetCurrencyConvertorSoap(false, m_server.url());
    QTimer abandon;
    abandon.setInterval(10ms);
    connect(&abandon, &QTimer::timeout, this, [this] {
        if (!m_server.requests().isEmpty())
            TWait::abandonAll();
    });
    abandon.start();
    QElapsedTimer clock;
    clock.start();

    // The abandoned call must throw EAbort, a kind failureOf has no clause for, so it is checked
    // directly here.
    QVERIFY_THROWS_EXCEPTION(EAbort, service->ConversionRate(Currency::EUR, Currency::USD));

    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    // After the abort, TWait must report no wait still in progress.
    QVERIFY(!TWait::inProgress());
    QCOMPARE(m_server.requests().size(), 1);
    // QTRY_COMPARE waits until the server holds no socket at all, which shows the client closed
    // its connection after abandoning.
    QTRY_COMPARE(m_server.findChildren<QTcpSocket *>().size(), 0);
}

// A proxy on 127.0.0.1 stands in for the network's: the service's name never
// has to be resolved here, since the proxy is asked for the whole URL.
void SoapExchangeTest::systemProxyCarriesTheRequest()
{
#ifdef Q_OS_WIN
    QSKIP("Windows' proxy is its own setting, not the http_proxy variable");
#endif
    // With an empty path the server's URL serves as the proxy address. The service host uses the
    // reserved .invalid name, which never resolves, so the call can only succeed through the
    // proxy.
    const ScopedVariable proxy("http_proxy", m_server.url(QString()).toLatin1());
    m_server.play({ScriptedAnswer::rate("0.8512")});
    const QString url = u"http://divisas.invalid/CurrencyConvertor.asmx"_s;

    const double rate = NS_CurrencyConvertor::GetCurrencyConvertorSoap(false, url)
                            ->ConversionRate(Currency::EUR, Currency::GBP);

    QCOMPARE(rate, 0.8512);
    QCOMPARE(m_server.requests().size(), 1);
    QCOMPARE(m_server.requests().front().method, "POST"_ba);
    // A request through a proxy names the whole URL as its path, while the Host header still names
    // the service host.
    QCOMPARE(m_server.requests().front().path, url.toLatin1());
    QCOMPARE(m_server.requests().front().header("Host"), "divisas.invalid"_ba);
}

void SoapExchangeTest::serviceOnThisMachineIsReachedDirectly()
{
    FakeSoapServer proxy;
    QVERIFY(proxy.isListening());
    const ScopedVariable variable("http_proxy", proxy.url(QString()).toLatin1());
    m_server.play({ScriptedAnswer::rate("1.25")});

    QCOMPARE(NS_CurrencyConvertor::GetCurrencyConvertorSoap(false, m_server.url())
                 ->ConversionRate(Currency::EUR, Currency::USD),
             1.25);

    QCOMPARE(m_server.requests().size(), 1);
    QVERIFY(proxy.requests().isEmpty());
}

// Rows give a port number (0 for the SOAP port, 1 for HTTP GET, 2 for HTTP POST), the useWSDL
// flag, the address and the exact message. Every row must end with Failure::call before any
// request is sent.
void SoapExchangeTest::callThatCannotBeMadeSendsNothing_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("useWSDL");
    QTest::addColumn<QString>("addr");
    QTest::addColumn<QString>("message");

    const QString url = m_server.url();
    // A ?wsdl address with useWSDL set is refused, since the client needs the service's own
    // address.
    QTest::newRow("soap port set to a description only")
        << 0 << true << url + u"?wsdl"_s
        << u"El cliente SOAP no lee descripciones de servicio: para llamar a CurrencyConvertorSoap "
           u"hace falta la dirección del servicio, no la de su descripción (%1?wsdl)"_s.arg(url);
    QTest::newRow("soap port with a URL that is not http")
        << 0 << false << u"ftp://127.0.0.1/CurrencyConvertor.asmx"_s
        << u"La dirección del servicio no es una URL http o https válida: "
           u"ftp://127.0.0.1/CurrencyConvertor.asmx"_s;
    // A null address leaves the GET port with no service address to call.
    QTest::newRow("GET port has no address by default")
        << 1 << false << QString()
        << u"No se puede llamar a CurrencyConvertorHttpGet: no tiene dirección de servicio"_s;
    // The POST port is refused even with a valid address, because its interface is not registered
    // for document-style SOAP messages.
    QTest::newRow("POST port with an address speaks no SOAP")
        << 2 << false << url
        << u"No se puede llamar a CurrencyConvertorHttpPost: el cliente SOAP solo envía mensajes "
           u"de "
           u"estilo documento y esta interfaz no está registrada para ellos"_s;
}

void SoapExchangeTest::callThatCannotBeMadeSendsNothing()
{
    QFETCH(int, port);
    QFETCH(bool, useWSDL);
    QFETCH(QString, addr);
    QFETCH(QString, message);
    using namespace NS_CurrencyConvertor;

    // The lambda picks the getter by port number. The GET and POST ports take the currencies as
    // strings, while the SOAP port takes Currency values.
    const QString failure = failureOf(
        [&] {
            if (port == 0)
                GetCurrencyConvertorSoap(useWSDL, addr)
                    ->ConversionRate(Currency::EUR, Currency::USD);
            else if (port == 1)
                GetCurrencyConvertorHttpGet(useWSDL, addr)->ConversionRate(u"EUR"_s, u"USD"_s);
            else
                GetCurrencyConvertorHttpPost(useWSDL, addr)->ConversionRate(u"EUR"_s, u"USD"_s);
        },
        Failure::call);

    // Compared exactly, unlike failingAnswerEndsTheCall, because these messages have no transport
    // text after them.
    QCOMPARE(failure, message);
    QVERIFY(m_server.requests().isEmpty());
}

// The credentials in the proxy setting are given when the proxy asks, which
// takes the request a second time.
void SoapExchangeTest::proxyThatAsksForCredentialsGetsThem()
{
#ifdef Q_OS_WIN
    QSKIP("Windows' proxy is its own setting, not the http_proxy variable");
#endif
    const ScopedVariable proxy(
        "http_proxy", m_server.url(QString()).replace(u"//"_s, u"//usuario:clave@"_s).toLatin1());
    ScriptedAnswer challenge =
        ScriptedAnswer::raw(407, "Proxy Authentication Required", "text/plain", "");
    challenge.extraHeaders.append({"Proxy-Authenticate"_ba, "Basic realm=\"divisas\""_ba});
    m_server.play({challenge, ScriptedAnswer::rate("0.8512")});
    THTTPRIO rio;
    // Two requests are allowed because the reply to the challenge is a second request, and it
    // counts against the limit like any resend.
    rio.setMaxRequests(2);
    const QString url = u"http://divisas.invalid/CurrencyConvertor.asmx"_s;

    QCOMPARE(NS_CurrencyConvertor::GetCurrencyConvertorSoap(false, url, &rio)
                 ->ConversionRate(Currency::EUR, Currency::GBP),
             0.8512);

    QCOMPARE(m_server.requests().size(), 2);
    // Basic credentials are "Basic " followed by the base64 of "user:password", taken here from
    // the user info of the proxy setting.
    QCOMPARE(m_server.requests()[1].header("Proxy-Authorization"),
             "Basic " + "usuario:clave"_ba.toBase64());
    // The request sent again carries the same body as the one that drew the challenge.
    QCOMPARE(m_server.requests()[1].body, m_server.requests()[0].body);
}

CALC_TEST_MAIN(SoapExchangeTest)

#include "tst_soapexchange.moc"
