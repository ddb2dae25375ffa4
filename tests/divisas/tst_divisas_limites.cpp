// The service against clients that misbehave, from outside: bodies and
// headers over the caps, clients that drip their request or say nothing,
// 200 clients at once, and every place taken. Correct requests are answered
// correctly, the others refused, memory stays bounded by the caps and goes
// back down after, and the service serves on.

#include "tests/divisas/FakeFeed.h"
#include "tests/divisas/RawHttp.h"
#include "tests/divisas/ServiceProcess.h"
#include "tests/divisas/SoapPost.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace divisas::test;

namespace {

// The service's caps, as documented.
constexpr qsizetype maxBody = qsizetype(4) * 1024;
constexpr int deadlineMs = 2000;
constexpr int maxConnections = 512;
constexpr int perAddress = 64;

// Clients beyond one address's places come from the next loopback
// addresses: 127.0.0.1 and up.
QHostAddress loopback(int client, int perAddressUsed = perAddress)
{
    return QHostAddress(quint32(0x7f000001 + client / perAddressUsed));
}

// Pads a valid call with trailing white space to `size` bytes.
QByteArray callOfSize(qsizetype size)
{
    QByteArray body = conversionRateEnvelope(u"EUR"_s, u"USD"_s);
    return body + QByteArray(size - body.size(), ' ');
}

// Under AddressSanitizer, freed memory is held back in a quarantine of
// 256 MiB before it is reused, which would hide the service's own use: the
// service measured gets a small one.
// The bounds on memory hold for the service as it is built to run. Under
// AddressSanitizer the memory is the sanitizer's as much as the service's
// (red zones around every block, that quarantine, an allocator that keeps
// what is freed): the figures are printed, the peaks get a looser bound and
// the return to rest is not asserted.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitizedMemory = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitizedMemory = true;
#else
constexpr bool sanitizedMemory = false;
#endif
#else
constexpr bool sanitizedMemory = false;
#endif

QProcessEnvironment serviceEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString asan = environment.value(u"ASAN_OPTIONS"_s);
    environment.insert(u"ASAN_OPTIONS"_s,
                       asan + (asan.isEmpty() ? u""_s : u":"_s) + u"quarantine_size_mb=8"_s);
    return environment;
}

// Resident memory once it stops moving: the service may still be reading
// what the clients sent.
qint64 settledMemoryKiB(const ServiceProcess &service)
{
    qint64 last = service.memoryKiB("VmRSS");
    for (int i = 0; i < 50; ++i) {
        QTest::qWait(100);
        const qint64 now = service.memoryKiB("VmRSS");
        if (now == last)
            return now;
        last = now;
    }
    return last;
}

} // namespace

class TestDivisasLimites : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void oversizedRequestsAreRefused_data();
    void oversizedRequestsAreRefused();
    void slowClientsLoseTheirConnection_data();
    void slowClientsLoseTheirConnection();
    void manyClientsAtOnce();
    void connectionsOverTheLimitWaitInBoundedMemory();
    void aFullServiceClosesIdleConnectionsFirst();
    void aThousandRequestsWaitForOneFetch();

private:
    // Sends `bytes` on a new connection and waits for one answer.
    RawHttp::Answer exchange(const QByteArray &bytes);

    ServiceProcess m_service;
};

void TestDivisasLimites::initTestCase()
{
    m_service.startOnDailyFeed({u"--timeout"_s, QString::number(deadlineMs / 1000)},
                               serviceEnvironment());
}

void TestDivisasLimites::cleanupTestCase()
{
    // Still serving, and it ends as it should.
    QCOMPARE(conversionRate(m_service.url(), u"EUR"_s, u"USD"_s).result, u"1.0832"_s);
    QCOMPARE(m_service.stop(), 0);
}

RawHttp::Answer TestDivisasLimites::exchange(const QByteArray &bytes)
{
    RawHttp client(m_service.url());
    client.connectToService();
    if (!client.socket().waitForConnected(10'000))
        qWarning("cannot connect: %s", qPrintable(client.socket().errorString()));
    client.send(bytes);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(client.hasAnswer() || client.wasClosed(), 30'000); }();
    return client.takeAnswer().value_or(RawHttp::Answer{});
}

void TestDivisasLimites::oversizedRequestsAreRefused_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");

    QTest::newRow("a body exactly at the cap is read") << RawHttp::post(callOfSize(maxBody)) << 200;
    QTest::newRow("one byte over the cap") << RawHttp::post(callOfSize(maxBody + 1)) << 413;
    // Only the headers go: the service refuses before the body comes.
    const QByteArray huge = RawHttp::post(QByteArray());
    QTest::newRow("a declared length of a gigabyte, body unsent")
        << QByteArray(huge).replace("Content-Length: 0", "Content-Length: 1073741824") << 413;
    QByteArray chunked =
        "POST /CurrencyConvertor.asmx HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Content-Type: text/xml\r\nSOAPAction: \"http://www.webserviceX.NET/ConversionRate\"\r\n"
        "Transfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < 100; ++i)
        chunked += "400\r\n" + QByteArray(1024, ' ') + "\r\n";
    QTest::newRow("a chunked body that grows past the cap") << chunked + "0\r\n\r\n" << 413;

    QByteArray flood;
    for (int i = 0; i < 1000; ++i)
        flood += "X-Relleno-" + QByteArray::number(i) + ": " + QByteArray(100, 'a') + "\r\n";
    QTest::newRow("a thousand headers")
        << RawHttp::conversionRate(u"EUR"_s, u"USD"_s, flood) << 431;
    QTest::newRow("one header of 40 KiB")
        << RawHttp::conversionRate(u"EUR"_s, u"USD"_s,
                                   "X-Largo: " + QByteArray(40960, 'a') + "\r\n")
        << 431;
    QTest::newRow("a URL of 40 KiB")
        << "GET /CurrencyConvertor.asmx?" + QByteArray(40960, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n"
        << 414;
}

void TestDivisasLimites::oversizedRequestsAreRefused()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);

    const RawHttp::Answer answer = exchange(request);
    QCOMPARE(answer.status, status);
    if (status == 200)
        QVERIFY(answer.body.contains("<ConversionRateResult>1.0832</ConversionRateResult>"));
}

void TestDivisasLimites::slowClientsLoseTheirConnection_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("drip");

    QTest::newRow("says nothing") << QByteArray() << QByteArray();
    QTest::newRow("drips its headers")
        << QByteArray("POST /CurrencyConvertor.asmx HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Goteo: ")
        << QByteArray("a");
    QTest::newRow("drips its body")
        << RawHttp::post(conversionRateEnvelope(u"EUR"_s, u"USD"_s)).chopped(300)
        << QByteArray(" ");
    QTest::newRow("stops after one request")
        << RawHttp::conversionRate(u"EUR"_s, u"USD"_s) << QByteArray();
}

void TestDivisasLimites::slowClientsLoseTheirConnection()
{
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, drip);

    RawHttp slow(m_service.url());
    slow.connectToService();
    QVERIFY(slow.socket().waitForConnected(10'000));
    QElapsedTimer elapsed;
    elapsed.start();
    slow.send(start);
    // A byte every 100 ms, far faster than the service's idle time-out: only
    // the deadline for the whole request stops it.
    QTimer dripping;
    connect(&dripping, &QTimer::timeout, &slow, [&] {
        if (!drip.isEmpty() && slow.isConnected())
            slow.send(drip);
    });
    dripping.start(100);

    // Meanwhile the others are served.
    QCOMPARE(conversionRate(m_service.url(), u"GBP"_s, u"JPY"_s).result, u"192.40506329113924"_s);

    QTRY_VERIFY_WITH_TIMEOUT(slow.wasClosed(), 20'000);
    QVERIFY2(elapsed.elapsed() >= deadlineMs - 50, qPrintable(QString::number(elapsed.elapsed())));
    qInfo("cut after %lld ms", elapsed.elapsed());
}

void TestDivisasLimites::manyClientsAtOnce()
{
    constexpr int clients = 200;
    constexpr int requestsEach = 20;
    constexpr int misbehaving = 20;
    struct Pair
    {
        QString from, to, result;
    };
    const QList<Pair> pairs{{u"EUR"_s, u"USD"_s, u"1.0832"_s},
                            {u"USD"_s, u"EUR"_s, u"0.9231905465288036"_s},
                            {u"GBP"_s, u"JPY"_s, u"192.40506329113924"_s},
                            {u"JPY"_s, u"JPY"_s, u"1"_s},
                            {u"EUR"_s, u"XYZ"_s, QString()}};

    const qint64 rssBefore = m_service.memoryKiB("VmRSS");
    int correct = 0;
    int wrong = 0;
    int refused = 0;
    int finished = 0;
    int reconnected = 0;
    std::vector<std::unique_ptr<RawHttp>> all;

    // Keep-alive clients, each sending its requests one after the other,
    // from four addresses. As real clients do, one that the service cuts
    // (idle for the 2 s time-out on a loaded machine) connects again and
    // sends the request that had no answer.
    const int eachAddress = (clients + misbehaving) / 4;
    for (int c = 0; c < clients; ++c) {
        auto client = std::make_unique<RawHttp>(m_service.url(), loopback(c, eachAddress));
        RawHttp *raw = client.get();
        auto sent = std::make_shared<int>(0);
        auto got = std::make_shared<int>(0);
        const auto sendNext = [raw, sent, got, &pairs, c] {
            if (*got < *sent)
                --*sent;
            const Pair &pair = pairs.at((c + *sent) % pairs.size());
            raw->send(RawHttp::conversionRate(pair.from, pair.to));
            ++*sent;
        };
        connect(raw, &RawHttp::closed, this, [&, raw, got] {
            if (*got < requestsEach) {
                ++reconnected;
                raw->connectToService();
            }
        });
        connect(raw, &RawHttp::answered, this, [&, raw, sent, got, sendNext, c] {
            while (const std::optional<RawHttp::Answer> answer = raw->takeAnswer()) {
                ++*got;
                const Pair &pair = pairs.at((c + *sent - 1) % pairs.size());
                const bool ok = pair.result.isEmpty()
                                    ? answer->status == 500 && answer->body.contains("soap:Client")
                                    : answer->status == 200
                                          && answer->body.contains("<ConversionRateResult>"
                                                                   + pair.result.toUtf8()
                                                                   + "</ConversionRateResult>");
                ok ? ++correct : ++wrong;
                if (*sent < requestsEach)
                    sendNext();
                else
                    ++finished;
            }
        });
        connect(&raw->socket(), &QTcpSocket::connected, raw, sendNext);
        raw->connectToService();
        all.push_back(std::move(client));
    }
    // And clients sending bodies over the cap, a new connection each time.
    for (int c = 0; c < misbehaving; ++c) {
        auto client =
            std::make_unique<RawHttp>(m_service.url(), loopback(clients + c, eachAddress));
        RawHttp *raw = client.get();
        auto left = std::make_shared<int>(5);
        const QByteArray oversized = RawHttp::post(callOfSize(maxBody + 1024));
        connect(&raw->socket(), &QTcpSocket::connected, raw,
                [raw, oversized] { raw->send(oversized); });
        connect(raw, &RawHttp::answered, this, [&, raw, left] {
            while (const std::optional<RawHttp::Answer> answer = raw->takeAnswer()) {
                answer->status == 413 ? ++refused : ++wrong;
                if (--*left == 0)
                    ++finished;
            }
        });
        connect(raw, &RawHttp::closed, this, [raw, left] {
            if (*left > 0)
                raw->connectToService();
        });
        raw->connectToService();
        all.push_back(std::move(client));
    }

    QElapsedTimer elapsed;
    elapsed.start();
    QTRY_VERIFY_WITH_TIMEOUT(finished == clients + misbehaving || wrong > 0, 240'000);
    const qint64 rssPeak = m_service.memoryKiB("VmHWM");
    qInfo("%d requests from %d clients at once in %lld ms; %d refused; %d connections cut and "
          "opened again; memory %lld KiB before, peak %lld KiB",
          correct, clients, elapsed.elapsed(), refused, reconnected, rssBefore, rssPeak);
    QCOMPARE(wrong, 0);
    QCOMPARE(correct, clients * requestsEach);
    QCOMPARE(refused, misbehaving * 5);
    // 220 connections at 6 KiB each, bodies of 4 KiB at most: the peak
    // stays a few megabytes above the start, whatever the load.
    QVERIFY2(rssPeak - rssBefore < qint64(sanitizedMemory ? 64 : 16) * 1024,
             qPrintable(QString::number(rssPeak - rssBefore)));
}

void TestDivisasLimites::connectionsOverTheLimitWaitInBoundedMemory()
{
    constexpr int extra = 40;
    // A deadline long enough that no connection is cut while the test runs.
    QTemporaryDir cache;
    ServiceProcess service;
    service.startOn(m_service.feed(), cache.path(), {u"--timeout"_s, u"60"_s},
                    serviceEnvironment());
    service.waitForLog(u"Cambios del BCE del"_s);
    // At rest after a first answer, which brings in what every answer uses.
    QCOMPARE(conversionRate(service.url(), u"GBP"_s, u"JPY"_s).result, u"192.40506329113924"_s);
    const qint64 rest = settledMemoryKiB(service);
    const qsizetype base = service.openDescriptors();

    // Every place taken by a client that has sent its headers and all of a
    // body at the cap but its last byte, from as many addresses as needed.
    const QByteArray request = RawHttp::post(callOfSize(maxBody));
    std::vector<std::unique_ptr<RawHttp>> holding;
    for (int i = 0; i < maxConnections; ++i) {
        holding.push_back(std::make_unique<RawHttp>(service.url(), loopback(perAddress + i)));
        RawHttp *raw = holding.back().get();
        connect(&raw->socket(), &QTcpSocket::connected, raw,
                [raw, &request] { raw->send(request.chopped(1)); });
        raw->connectToService();
    }
    // A few of the base descriptors (the feed's connection) may have gone
    // in the meantime.
    QTRY_VERIFY_WITH_TIMEOUT(service.openDescriptors() >= base + maxConnections - 4, 60'000);

    // Newcomers are not taken in: they wait, and the service holds no more
    // connections than its limit, in memory bounded by the caps.
    std::vector<std::unique_ptr<RawHttp>> waiting;
    for (int i = 0; i < extra; ++i) {
        waiting.push_back(std::make_unique<RawHttp>(service.url(), loopback(0)));
        waiting.back()->connectToService();
        waiting.back()->send(RawHttp::conversionRate(u"EUR"_s, u"USD"_s));
    }
    settledMemoryKiB(service);
    const qint64 full = service.memoryKiB("VmHWM");
    QVERIFY2(service.openDescriptors() <= base + maxConnections + 2,
             qPrintable(QString::number(service.openDescriptors())));
    for (const auto &client : waiting)
        QVERIFY(!client->hasAnswer() && !client->wasClosed());

    // The held requests end well, and once they are answered the
    // newcomers' turn comes.
    for (const auto &client : holding)
        client->send(request.right(1));
    for (const auto &client : holding) {
        QTRY_VERIFY_WITH_TIMEOUT(client->hasAnswer() || client->wasClosed(), 60'000);
        QVERIFY2(client->hasAnswer(), "the service closed a held request without an answer");
        QCOMPARE(client->takeAnswer()->status, 200);
    }
    holding.clear();
    for (const auto &client : waiting) {
        QTRY_VERIFY_WITH_TIMEOUT(client->hasAnswer() || client->wasClosed(), 60'000);
        QVERIFY2(client->hasAnswer(), "the service closed a waiting newcomer without an answer");
        QVERIFY(client->takeAnswer()->body.contains(
            "<ConversionRateResult>1.0832</ConversionRateResult>"));
    }
    waiting.clear();

    // And memory goes back to where it was.
    QTRY_VERIFY_WITH_TIMEOUT(service.openDescriptors() <= base + 2, 60'000);
    qint64 after = settledMemoryKiB(service);
    if (!sanitizedMemory)
        QTRY_VERIFY_WITH_TIMEOUT((after = settledMemoryKiB(service)) <= rest * 11 / 10, 30'000);
    qInfo("%d connections holding unfinished requests: memory %lld KiB at rest, peak %lld KiB "
          "(%.2fx) at the limit, %lld KiB (%.2fx) after%s",
          maxConnections, rest, full, double(full) / double(rest), after,
          double(after) / double(rest),
          sanitizedMemory ? " (not asserted under AddressSanitizer)" : "");
    if (!sanitizedMemory)
        QVERIFY2(full <= rest * 3 / 2, qPrintable(QString::number(full)));
    QCOMPARE(service.stop(), 0);
}

void TestDivisasLimites::aFullServiceClosesIdleConnectionsFirst()
{
    constexpr int extra = 40;
    QTemporaryDir cache;
    ServiceProcess service;
    service.startOn(m_service.feed(), cache.path(), {u"--timeout"_s, u"60"_s});
    service.waitForLog(u"Cambios del BCE del"_s);

    // Every place taken by a kept-alive connection that has had its answer.
    std::vector<std::unique_ptr<RawHttp>> idle;
    int answered = 0;
    int cutUnanswered = 0;
    for (int i = 0; i < maxConnections; ++i) {
        idle.push_back(std::make_unique<RawHttp>(service.url(), loopback(perAddress + i)));
        RawHttp *raw = idle.back().get();
        connect(&raw->socket(), &QTcpSocket::connected, raw,
                [raw] { raw->send(RawHttp::conversionRate(u"EUR"_s, u"USD"_s)); });
        connect(raw, &RawHttp::answered, this, [&answered, raw] {
            raw->setProperty("answered", true);
            ++answered;
        });
        connect(raw, &RawHttp::closed, this, [&cutUnanswered, raw] {
            if (!raw->property("answered").toBool())
                ++cutUnanswered;
        });
        raw->connectToService();
    }
    QTRY_VERIFY_WITH_TIMEOUT(answered == maxConnections || cutUnanswered > 0, 60'000);
    QVERIFY2(cutUnanswered == 0, "the service closed a connection before its first answer");

    // Newcomers, one after the other, are taken in and answered: the
    // service closes idle connections to make room, the oldest first, and
    // none of the newcomers while older ones remain.
    std::vector<std::unique_ptr<RawHttp>> newcomers;
    for (int i = 0; i < extra; ++i) {
        newcomers.push_back(std::make_unique<RawHttp>(service.url(), loopback(0)));
        RawHttp &client = *newcomers.back();
        client.connectToService();
        client.send(RawHttp::conversionRate(u"EUR"_s, u"USD"_s));
        QTRY_VERIFY_WITH_TIMEOUT(client.hasAnswer() || client.wasClosed(), 30'000);
        QVERIFY2(client.hasAnswer(), "the service closed a newcomer without an answer");
        QCOMPARE(client.takeAnswer()->status, 200);
    }
    const auto closed = std::count_if(idle.begin(), idle.end(),
                                      [](const auto &client) { return client->wasClosed(); });
    qInfo("%lld of %d idle connections closed for %d newcomers", qlonglong(closed), maxConnections,
          extra);
    QVERIFY2(closed >= extra, qPrintable(QString::number(closed)));
    QVERIFY(std::none_of(newcomers.begin(), newcomers.end(),
                         [](const auto &client) { return client->wasClosed(); }));
    idle.clear();
    newcomers.clear();
    QCOMPARE(service.stop(), 0);
}

void TestDivisasLimites::aThousandRequestsWaitForOneFetch()
{
    constexpr int clients = 1000;
    // A fresh service, nothing on disk, and a feed that holds its answer
    // until every client has asked.
    FakeFeed feed;
    feed.serve(FakeFeed::fixture(u"eurofxref-daily.xml"_s));
    feed.answerAfter(std::chrono::milliseconds(-1));
    QTemporaryDir cache;
    ServiceProcess service;
    service.startOn(feed, cache.path(), {}, serviceEnvironment());
    QTRY_COMPARE_WITH_TIMEOUT(feed.requests(), 1, 30'000);
    const qint64 rssBefore = settledMemoryKiB(service);
    const qsizetype base = service.openDescriptors();

    // One address more than its places allow, then the others from as many
    // addresses as they need; each client closes after its answer, which
    // makes room for the ones waiting in the listen queue.
    int rates = 0;
    int others = 0;
    int closedUnanswered = 0;
    std::vector<std::unique_ptr<RawHttp>> all;
    const QByteArray request = RawHttp::conversionRate(u"EUR"_s, u"USD"_s, "Connection: close\r\n");
    for (int i = 0; i < clients; ++i) {
        const int address = i <= perAddress ? 0 : 1 + (i - perAddress - 1) / perAddress;
        all.push_back(std::make_unique<RawHttp>(service.url(), loopback(address * perAddress)));
        RawHttp *raw = all.back().get();
        connect(&raw->socket(), &QTcpSocket::connected, raw,
                [raw, &request] { raw->send(request); });
        connect(raw, &RawHttp::answered, this, [&, raw] {
            while (const std::optional<RawHttp::Answer> answer = raw->takeAnswer()) {
                answer->status == 200
                        && answer->body.contains(
                            "<ConversionRateResult>1.0832</ConversionRateResult>")
                    ? ++rates
                    : ++others;
            }
        });
        connect(raw, &RawHttp::closed, this, [&, raw] {
            if (!raw->property("answered").toBool() && !raw->hasAnswer())
                ++closedUnanswered;
        });
        connect(raw, &RawHttp::answered, raw, [raw] { raw->setProperty("answered", true); });
        raw->connectToService();
    }
    // Every place taken by a waiting request before the feed answers.
    QTRY_VERIFY_WITH_TIMEOUT(service.openDescriptors() >= base + maxConnections - 4 || others > 0,
                             60'000);
    const qint64 rssWaiting = service.memoryKiB("VmRSS");
    QCOMPARE(others, 0);
    QCOMPARE(rates, 0);
    feed.answerWaiting();

    QTRY_VERIFY_WITH_TIMEOUT(rates + others + closedUnanswered == clients || others > 0, 60'000);
    const qint64 rssPeak = service.memoryKiB("VmHWM");
    qInfo("%d requests waiting for one fetch: %d rates, %d refused; memory %lld KiB before, "
          "%lld KiB with %d waiting, peak %lld KiB",
          clients, rates, closedUnanswered, rssBefore, rssWaiting, maxConnections, rssPeak);
    QCOMPARE(others, 0);
    QCOMPARE(feed.requests(), 1);
    // The one connection over its address's places was closed at once.
    QCOMPARE(closedUnanswered, 1);
    QCOMPARE(rates, clients - 1);
    QVERIFY2(rssPeak - rssBefore < qint64(sanitizedMemory ? 64 : 16) * 1024,
             qPrintable(QString::number(rssPeak - rssBefore)));
    all.clear();
    QCOMPARE(service.stop(), 0);
}

QTEST_GUILESS_MAIN(TestDivisasLimites)

#include "tst_divisas_limites.moc"
