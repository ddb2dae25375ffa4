// The real calculadora-divisas on 127.0.0.1, fed by a fake ECB feed that this
// test serves: its answers and faults over HTTP, its copy on disk across a
// restart and in systemd's cache folder, a feed that fails at first, its
// WSDL, systemd's socket activation with the end after idle time, its
// command line and the settings it takes from the environment, the proxy
// among them.

#include "tests/divisas/FakeFeed.h"
#include "tests/divisas/RawHttp.h"
#include "tests/divisas/ServiceProcess.h"
#include "tests/divisas/SoapPost.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace divisas::test;

namespace {

// The line the service logs once it has rates for 3 May 2024, the date of the daily fixture and of
// the documents built here; tests wait for it before they ask for a rate.
const QString fetched = u"Cambios del BCE del 2024-05-03"_s;

// Runs the program to its end with `arguments`; its exit code and output.
struct Run
{
    // -1 and an empty output are what run() returns when the program did not end within 30 s.
    int exitCode = -1;
    QString output;
};

// Standard output and standard error are joined, output first, so a check finds a message
// whichever stream carried it; a program still running after 30 s is killed and reported as an
// empty Run.
Run run(const QStringList &arguments,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(ServiceProcess::program(), arguments);
    if (!process.waitForFinished(30'000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitCode(),
            QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())};
}

// The environment the service runs in here, without the proxy that the
// machine running the tests may have.
QProcessEnvironment environmentWith(const QStringList &variables)
{
    // Removes every proxy variable in both cases and both of the service's own variables, so a run
    // depends only on the given `variables`.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name :
         {"http_proxy", "https_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY",
          "CALCULADORA_DIVISAS_FEED", "CALCULADORA_DIVISAS_IDLE_EXIT"})
        environment.remove(QString::fromLatin1(name));
    // Each entry is NAME=VALUE split at its first '=': section(u'=', 1) keeps everything after it,
    // so "CALCULADORA_DIVISAS_IDLE_EXIT=" sets the variable to an empty value instead of leaving
    // it out.
    for (const QString &variable : variables)
        environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    return environment;
}

// Starts the service as systemd's socket would, with systemd's own tool,
// which listens as a socket unit does and starts the service on the first
// connection with the socket as descriptor 3 and the `variables` set. The
// service's URL, once the tool listens.
QUrl startActivated(ServiceProcess &service, const QStringList &variables,
                    const QStringList &arguments)
{
    // qFatal stops the whole test program, since no test that needs socket activation can run
    // without the tool.
    const QString activate = QStandardPaths::findExecutable(u"systemd-socket-activate"_s);
    if (activate.isEmpty())
        qFatal("systemd-socket-activate (Debian package systemd) is missing");
    // It takes no port 0: a free one is found first.
    quint16 port = 0;
    {
        // The probe is closed at the end of this block so that the tool can listen on the port it
        // was given.
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost))
            qFatal("no free port: %s", qPrintable(probe.errorString()));
        port = probe.serverPort();
    }
    // Each -E passes one variable to the service that the tool starts.
    QStringList toolArguments{u"--listen=127.0.0.1:%1"_s.arg(port)};
    for (const QString &variable : variables)
        toolArguments << u"-E"_s << variable;
    service.process().start(activate,
                            toolArguments + QStringList{ServiceProcess::program()} + arguments);
    // waitForLog reads this process's output, here the tool's own, which names the address once it
    // listens; the service itself starts only on the first connection.
    service.waitForLog(u"127.0.0.1:%1"_s.arg(port));
    return QUrl(u"http://127.0.0.1:%1/CurrencyConvertor.asmx"_s.arg(port));
}

// An HTTP proxy on 127.0.0.1 that notes the first line of every request and
// answers a GET with `document`; a CONNECT (a tunnel for https) it refuses.
class RecordingProxy : public QObject
{
public:
    // Each connection gathers its bytes in its "head" property until the blank line ending the
    // headers arrives; the "answered" flag keeps further data on the same connection from being
    // answered or recorded again.
    explicit RecordingProxy(QByteArray document)
        : m_document(std::move(document))
    {
        if (!m_server.listen(QHostAddress::LocalHost))
            qFatal("the proxy cannot listen: %s", qPrintable(m_server.errorString()));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // Each accepted socket deletes itself when its connection ends.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            }
        });
    }

    QString address() const { return u"http://127.0.0.1:%1"_s.arg(m_server.serverPort()); }
    const QList<QByteArray> &requests() const { return m_requests; }

private:
    void answer(QTcpSocket *socket)
    {
        // Data may arrive in several pieces, so everything read so far is joined with what came
        // before.
        QByteArray head = socket->property("head").toByteArray() + socket->readAll();
        socket->setProperty("head", head);
        if (!head.contains("\r\n\r\n") || socket->property("answered").toBool())
            return;
        socket->setProperty("answered", true);
        m_requests.append(head.left(head.indexOf("\r\n")));
        // A GET gets the document with status 200 and Connection: close; any other method, a
        // CONNECT among them, gets 403 with an empty body, so no https tunnel is ever opened.
        socket->write(head.startsWith("GET ")
                          ? "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: "
                                + QByteArray::number(m_document.size())
                                + "\r\nConnection: close\r\n\r\n" + m_document
                          : "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
        // Closes after the queued answer, since the proxy answers each connection only once.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QByteArray m_document;
    QList<QByteArray> m_requests;
};

} // namespace

class TestDivisasServicio : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void answersFromTheFeed_data();
    void answersFromTheFeed();
    void aRateAnsweredAgainKeepsItsDate();
    void aCurrencyMissingFromTheFeed();
    void noFeedAtStartIsAServerFault_data();
    void noFeedAtStartIsAServerFault();
    void restartAnswersFromTheCopyWithTheFeedGone();
    void keepsItsRatesWhereSystemdSays_data();
    void keepsItsRatesWhereSystemdSays();
    void firstFetchThatFailedIsRetriedSoon();
    void startNamesTheAddressOnce();
    void firstRequestOnAFreshServiceWaitsForTheFeed_data();
    void firstRequestOnAFreshServiceWaitsForTheFeed();
    void stoppedWhileRequestsWaitItAnswersThem();
    void wsdlNamesThisService_data();
    void wsdlNamesThisService();
    void startsOnSystemdsSocket();
    void socketActivatedEndsWhenIdle_data();
    void socketActivatedEndsWhenIdle();
    void commandLine_data();
    void commandLine();
    void addressInUseExitsWithItsCode();
    void settingsFromTheEnvironment_data();
    void settingsFromTheEnvironment();
    void wrongVariableByHandExits_data();
    void wrongVariableByHandExits();
    void feedThroughTheProxy_data();
    void feedThroughTheProxy();
    void wrongSettingUnderSystemdIsTheAnswer_data();
    void wrongSettingUnderSystemdIsTheAnswer();
    void wrongIdleTimeUnderSystemdFallsBack();

private:
    ServiceProcess m_service;
};

void TestDivisasServicio::initTestCase()
{
    // One service on the daily fixture serves every test that uses m_service; cleanupTestCase()
    // requires it to exit with code 0 when stopped.
    m_service.startOnDailyFeed();
}

void TestDivisasServicio::cleanupTestCase()
{
    QCOMPARE(m_service.stop(), 0);
}

void TestDivisasServicio::answersFromTheFeed_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("faultString");

    QTest::newRow("EUR to USD") << u"EUR"_s << u"USD"_s << u"1.0832"_s << QString();
    // The inverse of the euro's rate: 1 / 1.0832 = 0.9231905465288036.
    QTest::newRow("USD to EUR") << u"USD"_s << u"EUR"_s << u"0.9231905465288036"_s << QString();
    QTest::newRow("GBP to JPY, crossed")
        << u"GBP"_s << u"JPY"_s << u"192.40506329113924"_s << QString();
    QTest::newRow("USD to USD") << u"USD"_s << u"USD"_s << u"1"_s << QString();
    // The row names ABC as unknown to the service, while AFA below is known but missing from the
    // ECB's feed, so each leads to its own message.
    QTest::newRow("an unknown code")
        << u"EUR"_s << u"ABC"_s << QString() << u"«ABC» no es un código de divisa del servicio"_s;
    QTest::newRow("a code the ECB does not publish")
        << u"AFA"_s << u"USD"_s << QString()
        << u"El BCE no publica el cambio de AFA: no hay cambio de AFA a USD"_s;
}

void TestDivisasServicio::answersFromTheFeed()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, result);
    QFETCH(QString, faultString);

    const SoapReply reply = conversionRate(m_service.url(), from, to);
    QCOMPARE(reply.result, result);
    QCOMPARE(reply.faultString, faultString);
    // Every row here without a result is a client fault with status 500, and every row with one is
    // a plain answer with status 200.
    QCOMPARE(reply.status, result.isEmpty() ? 500 : 200);
    QCOMPARE(reply.faultCode, result.isEmpty() ? u"soap:Client"_s : QString());
    // A rate is dated by the ECB's publication of the feed's rates, 16:00 in
    // Frankfurt; a currency to itself and a fault have no date.
    const bool fromTheFeed = !result.isEmpty() && from != to;
    // 14:00 GMT on 3 May is 16:00 in Frankfurt under summer time.
    QCOMPARE(reply.lastModified, fromTheFeed ? "Fri, 03 May 2024 14:00:00 GMT"_ba : QByteArray());
}

void TestDivisasServicio::aRateAnsweredAgainKeepsItsDate()
{
    // The service sends an answer it has given before from memory: the
    // date must come with it every time.
    for (int i = 0; i < 8; ++i) {
        // Eight identical requests in a row, so that answers sent again from memory are checked
        // for the date as well as the first one.
        const SoapReply reply = conversionRate(m_service.url(), u"GBP"_s, u"USD"_s);
        QVERIFY(!reply.result.isEmpty());
        QCOMPARE(reply.lastModified, "Fri, 03 May 2024 14:00:00 GMT"_ba);
    }
}

void TestDivisasServicio::aCurrencyMissingFromTheFeed()
{
    FakeFeed feed;
    // A fixture that lacks the yen: a pair with JPY is a client fault that names JPY, while the
    // other rates are still answered.
    feed.serve(FakeFeed::fixture(u"eurofxref-sin-jpy.xml"_s));
    QTemporaryDir cache;
    ServiceProcess service;
    service.startOn(feed, cache.path());
    service.waitForLog(fetched);

    const SoapReply yen = conversionRate(service.url(), u"GBP"_s, u"JPY"_s);
    QCOMPARE(yen.status, 500);
    QCOMPARE(yen.faultCode, u"soap:Client"_s);
    QCOMPARE(yen.faultString, u"El BCE no publica el cambio de JPY: no hay cambio de GBP a JPY"_s);
    QCOMPARE(conversionRate(service.url(), u"EUR"_s, u"USD"_s).result, u"1.0832"_s);
    QCOMPARE(service.stop(), 0);
}

void TestDivisasServicio::noFeedAtStartIsAServerFault_data()
{
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QByteArray>("document");

    QTest::newRow("unreachable") << false << QByteArray();
    QTest::newRow("malformed") << true << FakeFeed::fixture(u"eurofxref-roto.xml"_s);
}

// An unreachable feed and a malformed document must end in the same state: the log says no rates
// yet, a request gets a server fault, and the cache folder stays empty.
void TestDivisasServicio::noFeedAtStartIsAServerFault()
{
    QFETCH(bool, reachable);
    QFETCH(QByteArray, document);

    FakeFeed feed;
    feed.serve(document);
    if (!reachable)
        feed.goAway();
    QTemporaryDir cache;
    ServiceProcess service;
    service.startOn(feed, cache.path());
    // The log line means the first fetch has ended and failed, so the request below cannot race
    // it.
    service.waitForLog(u"aún no hay cambios"_s);

    const SoapReply reply = conversionRate(service.url(), u"EUR"_s, u"USD"_s);
    QCOMPARE(reply.status, 500);
    QCOMPARE(reply.faultCode, u"soap:Server"_s);
    QVERIFY2(reply.faultString.contains(u"aún no tiene los cambios del BCE"_s),
             qPrintable(reply.faultString));
    // Nothing was written to be found after a restart.
    QVERIFY(QDir(cache.path()).isEmpty());
    QCOMPARE(service.stop(), 0);
}

void TestDivisasServicio::restartAnswersFromTheCopyWithTheFeedGone()
{
    FakeFeed feed;
    feed.serve(FakeFeed::document(QDate(2024, 5, 3), u"1.0799"_s));
    QTemporaryDir cache;
    {
        ServiceProcess first;
        // The first service fetches, writes its copy into `cache` and ends before the second one
        // starts.
        first.startOn(feed, cache.path());
        first.waitForLog(fetched);
        QCOMPARE(first.stop(), 0);
    }

    feed.goAway();
    ServiceProcess second;
    // With the feed gone, the second service can take its rates only from the copy in the same
    // folder.
    second.startOn(feed, cache.path());
    // The very first request, with no wait for any fetch, and the rate keeps
    // the date it was published with.
    const SoapReply reply = conversionRate(second.url(), u"EUR"_s, u"USD"_s);
    QCOMPARE(reply.result, u"1.0799"_s);
    QCOMPARE(reply.lastModified, "Fri, 03 May 2024 14:00:00 GMT"_ba);
    QVERIFY2(second.log().contains(u"tomados de la copia guardada"_s), qPrintable(second.log()));
    // The feed counted one request in all, the first service's fetch.
    QCOMPARE(feed.requests(), 1);
    QCOMPARE(second.stop(), 0);
}

void TestDivisasServicio::keepsItsRatesWhereSystemdSays_data()
{
    QTest::addColumn<bool>("cacheDirGiven");

    QTest::newRow("CACHE_DIRECTORY, its first folder") << false;
    QTest::newRow("--cache-dir rather than CACHE_DIRECTORY") << true;
}

// CACHE_DIRECTORY is given two folders separated by ':'; the service must use the first, or the
// folder --cache-dir names when given, and create no other folder under root.
void TestDivisasServicio::keepsItsRatesWhereSystemdSays()
{
    QFETCH(bool, cacheDirGiven);

    QTemporaryDir root;
    const QString first = root.filePath(u"primera"_s);
    const QString second = root.filePath(u"segunda"_s);
    const QString given = root.filePath(u"dada"_s);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Neither folder exists yet; the check at the end lists which folders were created.
    environment.insert(u"CACHE_DIRECTORY"_s, first + u':' + second);
    QStringList arguments{u"--feed"_s, m_service.feed().url().toString()};
    if (cacheDirGiven)
        arguments << u"--cache-dir"_s << given;

    ServiceProcess service;
    service.start(arguments, environment);
    QTRY_VERIFY_WITH_TIMEOUT(service.log().contains(fetched), 30'000);
    QCOMPARE(service.stop(), 0);

    const QString expected = cacheDirGiven ? given : first;
    QVERIFY2(QFile::exists(expected + u"/cambios.json"_s), qPrintable(service.log()));
    QStringList made = QDir(root.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Exactly one folder was made under root, the one expected, so neither the second folder nor
    // the unused first was created.
    QCOMPARE(made, QStringList{QFileInfo(expected).fileName()});
}

// The first fetch gets 503; the service then asks again on its own once the feed is back, without
// a request to trigger it, and the feed counts two requests, the failed one and the good one.
void TestDivisasServicio::firstFetchThatFailedIsRetriedSoon()
{
    FakeFeed feed;
    feed.serve("<html>Mantenimiento</html>", 503);
    QTemporaryDir cache;
    ServiceProcess service;
    service.start({u"--feed"_s, feed.url().toString(), u"--cache-dir"_s, cache.path()});
    QTRY_VERIFY_WITH_TIMEOUT(service.log().contains(u"aún no hay cambios"_s), 30'000);

    // Back at once: the next attempt comes 15 s after the first, not ten
    // minutes, and no request is needed to bring it.
    feed.serve(FakeFeed::fixture(u"eurofxref-daily.xml"_s));
    QElapsedTimer back;
    back.start();
    // 60 s bounds the wait for the retry, well under the ten-minute pause of the ordinary
    // schedule.
    QTRY_VERIFY_WITH_TIMEOUT(service.log().contains(fetched), 60'000);
    qInfo("the rates came %lld ms after the feed was back", back.elapsed());
    QCOMPARE(conversionRate(service.url(), u"EUR"_s, u"USD"_s).result, u"1.0832"_s);
    QCOMPARE(feed.requests(), 2);
    QCOMPARE(service.stop(), 0);
}

void TestDivisasServicio::startNamesTheAddressOnce()
{
    // Once on standard output, where a script reads it, and once in the log.
    const QString address = u"127.0.0.1:%1"_s.arg(m_service.url().port());
    // The log must name the address exactly once; a repeated mention would make the count 2.
    QCOMPARE(m_service.log().count(address), 1);
}

void TestDivisasServicio::firstRequestOnAFreshServiceWaitsForTheFeed_data()
{
    // Each row is a new service started by socket activation, so the request below is the one that
    // starts it, with an empty cache folder.
    QTest::addColumn<int>("feedDelayMs"); // negative: the feed never answers
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("faultHas");
    // What the log says once the fetch has ended, when it ends.
    QTest::addColumn<QString>("logged");

    // The user's first press after the service was installed: systemd starts
    // it for that very request, with nothing on disk yet.
    QTest::newRow("the feed answers after 1.5 s: the rate")
        << 1500 << true << QStringList() << u"1.0832"_s << QString() << fetched;
    // A request waits no longer than the service's time-out, here 2 s.
    QTest::newRow("the feed never answers: a fault that says it is still asking")
        << -1 << true << QStringList{u"--timeout"_s, u"2"_s} << QString() << u"los está pidiendo"_s
        << QString();
    // With the feed gone the fetch fails at once, and the fault carries the feed's reason and URL.
    QTest::newRow("the feed refuses: a fault with the feed's reason")
        << 0 << false << QStringList() << QString() << u"no ha podido obtenerlos"_s
        << u"aún no hay cambios"_s;
}

void TestDivisasServicio::firstRequestOnAFreshServiceWaitsForTheFeed()
{
    QFETCH(int, feedDelayMs);
    QFETCH(bool, reachable);
    QFETCH(QStringList, arguments);
    QFETCH(QString, result);
    QFETCH(QString, faultHas);
    QFETCH(QString, logged);

    FakeFeed feed;
    feed.serve(FakeFeed::fixture(u"eurofxref-daily.xml"_s));
    feed.answerAfter(std::chrono::milliseconds(feedDelayMs));
    if (!reachable)
        feed.goAway();
    QTemporaryDir cache;
    ServiceProcess service;
    // startActivated returns as soon as the tool listens; the connection made by conversionRate
    // both starts the service and carries the first request.
    const QUrl url = startActivated(service, {},
                                    QStringList{u"--feed"_s, feed.url().toString(),
                                                u"--cache-dir"_s, cache.path()}
                                        + arguments);
    QElapsedTimer press;
    press.start();
    const SoapReply reply = conversionRate(url, u"EUR"_s, u"USD"_s);
    qInfo("first request on a fresh service: %s after %lld ms",
          qPrintable(reply.result.isEmpty() ? u"fault «%1»"_s.arg(reply.faultString)
                                            : u"rate %1"_s.arg(reply.result)),
          press.elapsed());
    QCOMPARE(reply.result, result);
    if (!faultHas.isEmpty()) {
        QCOMPARE(reply.status, 500);
        QCOMPARE(reply.faultCode, u"soap:Server"_s);
        QVERIFY2(reply.faultString.contains(faultHas), qPrintable(reply.faultString));
        QVERIFY2(reply.faultString.contains(u"aún no tiene los cambios del BCE"_s),
                 qPrintable(reply.faultString));
    }
    // The feed's own reason names the feed.
    if (!reachable)
        QVERIFY2(reply.faultString.contains(feed.url().toDisplayString()),
                 qPrintable(reply.faultString));
    // Only a reachable feed is expected to count one request, the service's first fetch.
    if (reachable)
        QCOMPARE(feed.requests(), 1);
    // Stopped once it is surely running its event loop, which takes SIGTERM
    // for a request to end.
    if (!logged.isEmpty())
        service.waitForLog(logged);
    QVERIFY2(service.stop() == 0, qPrintable(service.log()));
}

// The feed takes the request and never answers, so five requests wait for rates that do not come,
// and the service is stopped with all five pending.
void TestDivisasServicio::stoppedWhileRequestsWaitItAnswersThem()
{
    constexpr int clients = 5;
    FakeFeed feed;
    feed.serve(FakeFeed::fixture(u"eurofxref-daily.xml"_s));
    feed.answerAfter(std::chrono::milliseconds(-1));
    QTemporaryDir cache;
    ServiceProcess service;
    service.startOn(feed, cache.path());
    // The service has asked the feed once, so it is waiting on the fetch and has no rates.
    QTRY_COMPARE_WITH_TIMEOUT(feed.requests(), 1, 30'000);
    // Descriptors open in the service before any client connects; each accepted connection adds
    // one.
    const qsizetype base = service.openDescriptors();

    std::vector<std::unique_ptr<RawHttp>> waiting;
    for (int i = 0; i < clients; ++i) {
        waiting.push_back(std::make_unique<RawHttp>(service.url()));
        waiting.back()->connectToService();
        waiting.back()->send(RawHttp::conversionRate(u"EUR"_s, u"USD"_s));
    }
    // At least five more descriptors mean the service has accepted all five connections.
    QTRY_VERIFY_WITH_TIMEOUT(service.openDescriptors() >= base + clients, 30'000);
    QVERIFY(std::none_of(waiting.begin(), waiting.end(),
                         [](const auto &client) { return client->hasAnswer(); }));

    // The service ends as asked, and the waiting requests are answered with
    // the fault of the moment or closed, never left hanging.
    QCOMPARE(service.stop(), 0);
    for (const auto &client : waiting) {
        QTRY_VERIFY_WITH_TIMEOUT(client->hasAnswer() || client->wasClosed(), 30'000);
        // Whoever got an answer must have the 500 fault saying the service is still asking for the
        // rates; the rest must see their connection closed.
        if (const std::optional<RawHttp::Answer> answer = client->takeAnswer()) {
            QCOMPARE(answer->status, 500);
            QVERIFY2(answer->body.contains("los está pidiendo"), answer->body.constData());
        }
    }
}

void TestDivisasServicio::wsdlNamesThisService_data()
{
    QTest::addColumn<QString>("query");

    QTest::newRow("?WSDL") << u"WSDL"_s;
    QTest::newRow("?wsdl") << u"wsdl"_s;
}

// Both spellings of the query must give the WSDL; it is read with a stream reader collecting each
// address element's location attribute and counting enumeration elements.
void TestDivisasServicio::wsdlNamesThisService()
{
    QFETCH(QString, query);

    QUrl url = m_service.url();
    url.setQuery(query);
    int status = 0;
    const QByteArray wsdl = get(url, &status);
    QCOMPARE(status, 200);
    QXmlStreamReader xml(wsdl);
    QStringList locations;
    int codes = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"address")
            locations.append(xml.attributes().value(u"location"_s).toString());
        if (xml.name() == u"enumeration")
            ++codes;
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // Exactly one address, the URL of the running service, not a fixed host or port.
    QCOMPARE(locations, QStringList{m_service.url().toString()});
    // The count of enumeration elements in the WSDL, the currency codes the test expects the
    // service to list.
    QCOMPARE(codes, 151);
}

void TestDivisasServicio::startsOnSystemdsSocket()
{
    // The listening socket that systemd would pass, made here.
    const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(listening >= 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    QVERIFY(::bind(listening, reinterpret_cast<sockaddr *>(&address), size) == 0);
    QVERIFY(::listen(listening, 16) == 0);
    QVERIFY(::getsockname(listening, reinterpret_cast<sockaddr *>(&address), &size) == 0);
    const int port = ntohs(address.sin_port);

    QTemporaryDir cache;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"LISTEN_FDS"_s, u"1"_s);
    ServiceProcess service;
    // As systemd does: the socket as descriptor 3, and LISTEN_PID naming the
    // process that runs the service, which the shell's exec keeps.
    service.process().setChildProcessModifier([listening] { ::dup2(listening, 3); });
    service.process().setProgram(u"/bin/sh"_s);
    QProcess &process = service.process();
    process.setProcessEnvironment(environment);
    // In the shell script $$ is the shell's process id; exec then replaces the shell with the
    // service in the same process, so LISTEN_PID names the service. "$0" is the program and "$@"
    // the arguments after it.
    process.start(u"/bin/sh"_s,
                  {u"-c"_s, u"LISTEN_PID=$$ exec \"$0\" \"$@\""_s, ServiceProcess::program(),
                   u"--feed"_s, m_service.feed().url().toString(), u"--cache-dir"_s, cache.path()});
    QVERIFY(process.waitForStarted());
    // If the process ends without printing, readLine gives an empty line, the URL is invalid and
    // the port comparison fails.
    QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine() || process.state() == QProcess::NotRunning,
                             30'000);
    // The first line on standard output is the service's URL, which must carry the port of the
    // socket passed in.
    const QUrl url(QString::fromUtf8(process.readLine().trimmed()));
    QCOMPARE(url.port(), port);
    service.waitForLog(fetched);
    QCOMPARE(conversionRate(url, u"EUR"_s, u"USD"_s).result, u"1.0832"_s);
    QCOMPARE(service.stop(), 0);

    // The socket is systemd's to listen on after the service has gone: the
    // next connection must still be taken in, for systemd to start the
    // service again.
    QTcpSocket next;
    // The test still holds its own descriptor of the socket, so the connection checks that the
    // service left the shared socket able to accept after it ended.
    next.connectToHost(QHostAddress::LocalHost, quint16(port));
    const bool stillListening = next.waitForConnected(30'000);
    ::close(listening);
    QVERIFY2(stillListening, qPrintable(next.errorString()));
}

void TestDivisasServicio::socketActivatedEndsWhenIdle_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("idleSeconds");

    // --idle-exit 2 makes the service end after 2 s without requests; the second row passes
    // nothing and expects 600 s.
    QTest::newRow("--idle-exit 2")
        << QStringList{u"--idle-exit"_s, u"2"_s, u"--timeout"_s, u"1"_s} << 2;
    QTest::newRow("ten minutes unless told") << QStringList() << 600;
}

void TestDivisasServicio::socketActivatedEndsWhenIdle()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, idleSeconds);

    // systemd's own tool, which listens as a socket unit does and starts the
    // service on the first connection with the socket as descriptor 3.
    const QString activate = QStandardPaths::findExecutable(u"systemd-socket-activate"_s);
    QVERIFY2(!activate.isEmpty(), "systemd-socket-activate (Debian package systemd) is missing");
    // It takes no port 0: a free one is found first.
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    const QUrl url(u"http://127.0.0.1:%1/CurrencyConvertor.asmx"_s.arg(port));

    QTemporaryDir cache;
    ServiceProcess service;
    QProcess &process = service.process();
    process.start(activate,
                  QStringList{u"--listen=127.0.0.1:%1"_s.arg(port), ServiceProcess::program(),
                              u"--feed"_s, m_service.feed().url().toString(), u"--cache-dir"_s,
                              cache.path()}
                      + arguments);
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(service.log().contains(u"127.0.0.1:%1"_s.arg(port)), 30'000);
    {
        // The knock connection exists only to start the service and is closed at the end of this
        // block; the service then prints its URL and fetches.
        QTcpSocket knock;
        knock.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(knock.waitForConnected(30'000));
        QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), 30'000);
        QCOMPARE(QUrl(QString::fromUtf8(process.readLine().trimmed())), url);
        QTRY_VERIFY_WITH_TIMEOUT(service.log().contains(fetched), 30'000);
    }
    QCOMPARE(conversionRate(url, u"EUR"_s, u"USD"_s).result, u"1.0832"_s);
    // The announced idle time appears in the log as soon as the service starts under the tool.
    QVERIFY2(
        service.log().contains(u"El servicio termina tras %1 s sin peticiones"_s.arg(idleSeconds)),
        qPrintable(service.log()));

    // Ten minutes is too long to wait, so that row stops the service by hand and checks that
    // m_service, started directly rather than through a socket, never logged an idle ending.
    if (idleSeconds > 60) {
        QCOMPARE(service.stop(), 0);
        // Started by hand, it runs until stopped.
        QVERIFY2(!m_service.log().contains(u"sin peticiones"_s), qPrintable(m_service.log()));
        return;
    }
    // Timed from just after the last request, so an end any earlier than idleSeconds would show in
    // the elapsed time.
    QElapsedTimer quiet;
    quiet.start();
    QVERIFY(process.waitForFinished(60'000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY2(quiet.elapsed() >= qint64(idleSeconds) * 1000,
             qPrintable(QString::number(quiet.elapsed())));
    QVERIFY2(service.log().contains(
                 u"Sin peticiones durante %1 s: el servicio termina"_s.arg(idleSeconds)),
             qPrintable(service.log()));
}

void TestDivisasServicio::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("listenFds");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("outputHas");

    // Exit code 0 for help and version, 2 for every mistake in the options, and 4 for a socket
    // from systemd that cannot be used.
    QTest::newRow("--help") << QStringList{u"--help"_s} << QString() << 0
                            << u"Uso: calculadora-divisas [OPCIONES]"_s;
    QTest::newRow("--help names the default port")
        << QStringList{u"-h"_s} << QString() << 0 << u"127.0.0.1:27183"_s;
    QTest::newRow("--help names every exit code")
        << QStringList{u"--help"_s} << QString() << 0 << u"6 un error"_s;
    QTest::newRow("--help names the default idle time")
        << QStringList{u"--help"_s} << QString() << 0 << u"--idle-exit <SEGUNDOS>"_s;
    QTest::newRow("--help names the settings file")
        << QStringList{u"--help"_s} << QString() << 0 << u"/etc/default/calculadora-divisas"_s;
    QTest::newRow("--version") << QStringList{u"--version"_s} << QString() << 0
                               << u"calculadora-divisas 1."_s;
    QTest::newRow("an unknown option") << QStringList{u"--puerto"_s, u"80"_s} << QString() << 2
                                       << u"opción desconocida: «--puerto»"_s;
    QTest::newRow("an option without its value")
        << QStringList{u"--feed"_s} << QString() << 2 << u"falta el valor de --feed"_s;
    QTest::newRow("a listen address without a port")
        << QStringList{u"--listen"_s, u"127.0.0.1"_s} << QString() << 2
        << u"no es una dirección DIRECCIÓN:PUERTO"_s;
    // 65536 is one past the highest TCP port, 65535.
    QTest::newRow("a port out of range") << QStringList{u"--listen=127.0.0.1:65536"_s} << QString()
                                         << 2 << u"no es una dirección DIRECCIÓN:PUERTO"_s;
    QTest::newRow("a host name is not an address")
        << QStringList{u"--listen"_s, u"localhost:8080"_s} << QString() << 2
        << u"no es una dirección DIRECCIÓN:PUERTO"_s;
    QTest::newRow("a feed that is not http") << QStringList{u"--feed"_s, u"file:///etc/passwd"_s}
                                             << QString() << 2 << u"no es una URL http o https"_s;
    QTest::newRow("a time-out of zero")
        << QStringList{u"--timeout"_s, u"0"_s} << QString() << 2 << u"tiempo de espera"_s;
    QTest::newRow("an idle time that is no number")
        << QStringList{u"--idle-exit=nunca"_s} << QString() << 2
        << u"el tiempo sin peticiones debe ser un número de segundos de 0 a 86400, no «nunca»"_s;
    // LISTEN_FDS set to 2 means two sockets, which the service refuses with code 4 and a message
    // naming the variable.
    QTest::newRow("systemd passing two sockets") << QStringList() << u"2"_s << 4 << u"LISTEN_FDS"_s;
    QTest::newRow("systemd passing no socket at descriptor 3")
        << QStringList() << u"1"_s << 4 << u"no es un socket TCP a la escucha"_s;
}

void TestDivisasServicio::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, listenFds);
    QFETCH(int, exitCode);
    QFETCH(QString, outputHas);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    Run result;
    if (listenFds.isEmpty()) {
        result = run(arguments, environment);
    } else {
        environment.insert(u"LISTEN_FDS"_s, listenFds);
        QProcess process;
        process.setProcessEnvironment(environment);
        // "3<&-" closes descriptor 3 for the program that exec starts, so LISTEN_FDS=1 points at
        // nothing; LISTEN_PID=$$ still names that program's process.
        process.start(u"/bin/sh"_s, QStringList{u"-c"_s, u"LISTEN_PID=$$ exec \"$0\" \"$@\" 3<&-"_s,
                                                ServiceProcess::program()}
                                        + arguments);
        QVERIFY(process.waitForFinished(30'000));
        result = {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()
                                                        + process.readAllStandardError())};
    }
    QVERIFY2(result.output.contains(outputHas), qPrintable(result.output));
    QCOMPARE(result.exitCode, exitCode);
}

void TestDivisasServicio::addressInUseExitsWithItsCode()
{
    // The test holds the port, so the service cannot listen there and must exit with code 3 and a
    // message naming the address.
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost));
    const QString address = u"127.0.0.1:%1"_s.arg(taken.serverPort());
    const Run result =
        run({u"--listen"_s, address, u"--feed"_s, m_service.feed().url().toString()});
    QCOMPARE(result.exitCode, 3);
    QVERIFY2(result.output.contains(u"no se puede escuchar en %1"_s.arg(address)),
             qPrintable(result.output));
}

void TestDivisasServicio::settingsFromTheEnvironment_data()
{
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("idleExit");

    // The service started here fetches from this suite's feed only when
    // that is what it was told; 127.0.0.1:9 answers nothing.
    const QString feed = u"CALCULADORA_DIVISAS_FEED=%1"_s; // %1: that feed
    const QString nowhere = u"http://127.0.0.1:9/eurofxref-daily.xml"_s;
    QTest::newRow("the feed from the variable") << QStringList{feed} << QStringList() << false;
    // If the variable won over --feed, the fetch would go to the address that answers nothing and
    // waitForLog(fetched) would never see the line.
    QTest::newRow("--feed wins over the variable")
        << QStringList{u"CALCULADORA_DIVISAS_FEED="_s + nowhere}
        << QStringList{u"--feed"_s, u"%1"_s} << false;
    QTest::newRow("the idle time from the variable")
        << QStringList{feed, u"CALCULADORA_DIVISAS_IDLE_EXIT=3600"_s} << QStringList() << true;
    // --idle-exit 0 replaces the variable's 3600, so the 3600 s announcement must not appear.
    QTest::newRow("--idle-exit wins over the variable")
        << QStringList{feed, u"CALCULADORA_DIVISAS_IDLE_EXIT=3600"_s}
        << QStringList{u"--idle-exit"_s, u"0"_s} << false;
    // An empty variable counts as not set: no exit with an error and no idle time announced.
    QTest::newRow("an empty variable is none")
        << QStringList{feed, u"CALCULADORA_DIVISAS_IDLE_EXIT="_s} << QStringList() << false;
}

void TestDivisasServicio::settingsFromTheEnvironment()
{
    QFETCH(QStringList, variables);
    QFETCH(QStringList, arguments);
    QFETCH(bool, idleExit);

    const QString feed = m_service.feed().url().toString();
    // replaceInStrings changes "%1" in every entry, so "CALCULADORA_DIVISAS_FEED=%1" becomes the
    // variable naming m_service's feed.
    variables.replaceInStrings(u"%1"_s, feed);
    arguments.replaceInStrings(u"%1"_s, feed);
    QTemporaryDir cache;
    ServiceProcess service;
    service.start(arguments + QStringList{u"--cache-dir"_s, cache.path()},
                  environmentWith(variables));
    service.waitForLog(fetched);
    QCOMPARE(conversionRate(service.url(), u"EUR"_s, u"USD"_s).result, u"1.0832"_s);
    // Said at the start, before the rates are fetched.
    QCOMPARE(service.log().contains(u"El servicio termina tras 3600 s sin peticiones"_s), idleExit);
    QCOMPARE(service.stop(), 0);
}

void TestDivisasServicio::wrongVariableByHandExits_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("message");

    QTest::newRow("a feed that is no URL")
        << u"CALCULADORA_DIVISAS_FEED=no-es-url"_s
        << u"CALCULADORA_DIVISAS_FEED: «no-es-url» no es una URL http o https"_s;
    QTest::newRow("a feed that is not http")
        << u"CALCULADORA_DIVISAS_FEED=ftp://espejo.example/cambios.xml"_s
        << u"CALCULADORA_DIVISAS_FEED: «ftp://espejo.example/cambios.xml» no es una URL"_s;
    QTest::newRow("an idle time out of range")
        << u"CALCULADORA_DIVISAS_IDLE_EXIT=-1"_s
        << u"CALCULADORA_DIVISAS_IDLE_EXIT: el tiempo sin peticiones debe ser un número de "
           u"segundos de 0 a 86400, no «-1»"_s;
}

void TestDivisasServicio::wrongVariableByHandExits()
{
    QFETCH(QString, variable);
    QFETCH(QString, message);

    // The only option given is the address, so the bad variable is the one setting the service can
    // object to; port 0 keeps the run from needing any fixed port.
    const Run result = run({u"--listen"_s, u"127.0.0.1:0"_s}, environmentWith({variable}));
    QVERIFY2(result.output.contains(message), qPrintable(result.output));
    // A bad variable on a service started by hand exits with code 2, like a bad option.
    QCOMPARE(result.exitCode, 2);
}

void TestDivisasServicio::feedThroughTheProxy_data()
{
    QTest::addColumn<QString>("feed");
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QByteArray>("proxied");

    // A host that no resolver knows: only the proxy reaches it.
    const QString http = u"http://cambios.invalid/eurofxref-daily.xml"_s;
    const QString https = u"https://cambios.invalid/eurofxref-daily.xml"_s;
    const QByteArray get = "GET http://cambios.invalid/eurofxref-daily.xml HTTP/1.1";
    const QByteArray tunnel = "CONNECT cambios.invalid:443 HTTP/1.1";
    QTest::newRow("http_proxy") << http << QStringList{u"http_proxy=%1"_s} << get;
    QTest::newRow("HTTP_PROXY") << http << QStringList{u"HTTP_PROXY=%1"_s} << get;
    QTest::newRow("https_proxy, a tunnel") << https << QStringList{u"https_proxy=%1"_s} << tunnel;
    QTest::newRow("HTTPS_PROXY, a tunnel") << https << QStringList{u"HTTPS_PROXY=%1"_s} << tunnel;
    // Only http_proxy is set, yet an https feed is expected to go through it as a CONNECT tunnel.
    QTest::newRow("http_proxy for https too") << https << QStringList{u"http_proxy=%1"_s} << tunnel;
    // no_proxy names the feed's host, so the service must go to the host directly, which fails,
    // and the proxy must record nothing.
    QTest::newRow("no_proxy names the host")
        << http << QStringList{u"http_proxy=%1"_s, u"no_proxy=cambios.invalid"_s} << QByteArray();
}

void TestDivisasServicio::feedThroughTheProxy()
{
    QFETCH(QString, feed);
    QFETCH(QStringList, variables);
    QFETCH(QByteArray, proxied);

    RecordingProxy proxy(FakeFeed::fixture(u"eurofxref-daily.xml"_s));
    variables.replaceInStrings(u"%1"_s, proxy.address());
    QTemporaryDir cache;
    ServiceProcess service;
    service.start({u"--feed"_s, feed, u"--cache-dir"_s, cache.path()}, environmentWith(variables));
    if (proxied.startsWith("GET")) {
        service.waitForLog(fetched);
        QCOMPARE(conversionRate(service.url(), u"EUR"_s, u"USD"_s).result, u"1.0832"_s);
    } else {
        // Refused by the proxy, or not found without it.
        service.waitForLog(u"aún no hay cambios"_s);
    }
    // Exactly the one expected request line when the proxy was to be used, and none when it was
    // not.
    QCOMPARE(proxy.requests(),
             proxied.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{proxied});
    QCOMPARE(service.stop(), 0);
}

// Each row has one bad setting; the expected text names where it came from,
// "/etc/default/calculadora-divisas" for a variable and "la línea de órdenes" for an option.
void TestDivisasServicio::wrongSettingUnderSystemdIsTheAnswer_data()
{
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");

    QTest::newRow("a feed that is no URL")
        << QStringList{u"CALCULADORA_DIVISAS_FEED=no-es-url"_s} << QStringList()
        << u"CALCULADORA_DIVISAS_FEED: «no-es-url» no es una URL http o https (en "
           u"/etc/default/calculadora-divisas)"_s;
    QTest::newRow("an option that is unknown")
        << QStringList() << QStringList{u"--puerto=80"_s}
        << u"opción desconocida: «--puerto=80» (en la línea de órdenes)"_s;
    QTest::newRow("a time-out out of range") << QStringList() << QStringList{u"--timeout"_s, u"0"_s}
                                             << u"--timeout: el tiempo de espera debe ser"_s;
}

void TestDivisasServicio::wrongSettingUnderSystemdIsTheAnswer()
{
    QFETCH(QStringList, variables);
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);

    QTemporaryDir cache;
    ServiceProcess service;
    // An idle time of 3 s is added so that a service that cannot run can still end by itself after
    // the two requests.
    const QUrl url =
        startActivated(service, variables + QStringList{u"CALCULADORA_DIVISAS_IDLE_EXIT=3"_s},
                       QStringList{u"--cache-dir"_s, cache.path()} + arguments);
    // The first request starts it; it listens on and answers every request
    // with the fault that says what to mend, until it ends as a healthy
    // service does.
    for (int request = 1; request <= 2; ++request) {
        const SoapReply reply = conversionRate(url, u"EUR"_s, u"USD"_s);
        QCOMPARE(reply.status, 500);
        QCOMPARE(reply.faultCode, u"soap:Server"_s);
        QVERIFY2(reply.faultString.contains(named), qPrintable(reply.faultString));
    }
    // 60 s bounds the wait for the 3 s idle ending after the second request.
    QVERIFY(service.process().waitForFinished(60'000));
    QCOMPARE(service.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(service.process().exitCode(), 0);
    const QString log = service.log();
    // The bad setting is logged once, although two requests were answered with it.
    QCOMPARE(log.count(named), 1);
    QVERIFY2(log.contains(u"Sin peticiones durante 3 s"_s), qPrintable(log));
    // It fetched nothing and kept nothing.
    QVERIFY(QDir(cache.path()).isEmpty());
}

void TestDivisasServicio::wrongIdleTimeUnderSystemdFallsBack()
{
    QTemporaryDir cache;
    ServiceProcess service;
    // The idle variable is not a number; under socket activation that is not fatal, and the
    // service keeps the default of 600 s.
    const QUrl url = startActivated(service, {u"CALCULADORA_DIVISAS_IDLE_EXIT=nunca"_s},
                                    {u"--feed"_s, m_service.feed().url().toString(),
                                     u"--cache-dir"_s, cache.path()});
    // The first request starts it, maybe before it has its rates.
    conversionRate(url, u"EUR"_s, u"USD"_s);
    // The first reply is not checked, since it may come before the rates; the second must carry
    // the rate.
    service.waitForLog(fetched);
    QCOMPARE(conversionRate(url, u"EUR"_s, u"USD"_s).result, u"1.0832"_s);
    const QString log = service.log();
    QVERIFY2(log.contains(u"CALCULADORA_DIVISAS_IDLE_EXIT: el tiempo sin peticiones debe ser un "
                          u"número de segundos de 0 a 86400, no «nunca» (en "
                          u"/etc/default/calculadora-divisas); se termina tras el tiempo por "
                          u"omisión"_s),
             qPrintable(log));
    QVERIFY2(log.contains(u"El servicio termina tras 600 s sin peticiones"_s), qPrintable(log));
    QCOMPARE(service.stop(), 0);
}

// A QCoreApplication without a GUI, enough for the processes, sockets and event loops these tests
// drive.
QTEST_GUILESS_MAIN(TestDivisasServicio)

#include "tst_divisas_servicio.moc"
