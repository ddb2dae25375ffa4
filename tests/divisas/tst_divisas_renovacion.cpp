// The rate keeper against a fake feed on 127.0.0.1 and a fake clock: when it
// asks, what it keeps when the feed fails, what it leaves on disk, and the
// date the service's answers give the rates it holds.

#include "divisas/Clock.h"
#include "divisas/ConversionService.h"
#include "divisas/RateCache.h"
#include "divisas/RateKeeper.h"
#include "tests/divisas/FakeFeed.h"
#include "tests/divisas/SoapPost.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;
using divisas::test::FakeFeed;

namespace {

class FakeClock final : public Clock
{
public:
    // Returns whatever moment set() last stored, so each step of a test moves the keeper's time by
    // hand instead of waiting; before the first set() it returns a default-constructed, invalid
    // QDateTime.
    QDateTime nowUtc() const override { return m_now; }
    void set(const QString &isoUtc)
    {
        // ISODate without an offset reads the text as local time; setTimeSpec then keeps the same
        // wall-clock fields but declares them UTC, so "2024-05-07T14:00:00" means 14:00 UTC
        // whatever the machine's time zone.
        m_now = QDateTime::fromString(isoUtc, Qt::ISODate);
        m_now.setTimeSpec(Qt::UTC);
    }

private:
    QDateTime m_now;
};

// What the keeper logs (on standard error) while one lives.
class LogCapture
{
public:
    // Flushes stderr first so that output already buffered goes to the real stream, keeps a
    // duplicate of the real descriptor in m_saved, and then points descriptor 2 at the temporary
    // file; without an open file there is nowhere to send the log, so the test program stops.
    LogCapture()
    {
        if (!m_file.open())
            qFatal("no temporary file for the log");
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~LogCapture() { restore(); }

    // Restores the real stderr before reading, which flushes anything still buffered into the file
    // and sends later output back to the terminal; a second call finds m_saved at -1, skips the
    // restore and reads the whole file again from its start.
    QString text()
    {
        restore();
        m_file.seek(0);
        return QString::fromUtf8(m_file.readAll());
    }

private:
    // Idempotent through m_saved = -1, so text() and the destructor can both call it and only the
    // first call swaps the descriptor back and closes the duplicate.
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace

class TestDivisasRenovacion : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void asksOncePerPublication();
    void asksAgainWhenThePublicationIsLate();
    void unreachableFeedKeepsTheLastRates();
    void brokenFeedNeverReplacesGoodRates_data();
    void brokenFeedNeverReplacesGoodRates();
    void restartAnswersFromTheCopyAtOnce();
    void unreachableAtStartLeavesNoRates();
    void withoutRatesAsksSoonAndOnRequest();
    void answersKeepTheDateOfTheRatesHeld();
    void silentFeedIsATimeOut();

private:
    // A new fake feed's URL and a new empty temporary folder for the cache, because init()
    // replaces both before every test function.
    RateKeeper::Settings settings() const { return {m_feed->url(), m_folder->path()}; }

    // Runs one refresh if the keeper starts one; its result, or nothing.
    std::optional<bool> refresh(RateKeeper &keeper);

    std::unique_ptr<FakeFeed> m_feed;
    std::unique_ptr<QTemporaryDir> m_folder;
    FakeClock m_clock;
};

// QtTest calls init() before each test function, so each one starts with a feed that has counted
// no requests and a cache folder with nothing in it.
void TestDivisasRenovacion::init()
{
    m_feed = std::make_unique<FakeFeed>();
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

// The spy is connected before refreshIfDue() so that a refreshFinished emitted during the call is
// still counted; false from refreshIfDue means the keeper judged nothing due, which is reported as
// nullopt. If no signal comes within 30 s, value(0) yields an empty argument list and the result
// reads as false.
std::optional<bool> TestDivisasRenovacion::refresh(RateKeeper &keeper)
{
    QSignalSpy finished(&keeper, &RateKeeper::refreshFinished);
    if (!keeper.refreshIfDue())
        return std::nullopt;
    if (!finished.wait(30'000))
        qWarning("the refresh did not end");
    return finished.value(0).value(0).toBool();
}

// Traces the daily schedule: with nothing held the keeper asks at once, then not again until 14:00
// UTC, and once it holds a day's publication not again until 14:00 UTC the next day, for three
// requests in all.
void TestDivisasRenovacion::asksOncePerPublication()
{
    RateKeeper keeper(settings(), m_clock);
    m_feed->serve(FakeFeed::document(QDate(2024, 5, 6)));

    // Tuesday morning, nothing held: asked at once, for Monday's rates.
    m_clock.set(u"2024-05-07T08:00:00"_s);
    QCOMPARE(refresh(keeper), true);
    QCOMPARE(keeper.current()->referenceDate, QDate(2024, 5, 6));
    // Each of these comes before 14:00 UTC, the last only one second before it, and Monday's rates
    // are the newest that can exist then, so no check may ask.
    for (const QString &time :
         {u"2024-05-07T08:00:01"_s, u"2024-05-07T11:00:00"_s, u"2024-05-07T13:59:59"_s}) {
        m_clock.set(time);
        QCOMPARE(refresh(keeper), std::nullopt);
    }

    // 16:00 in Frankfurt (14:00 UTC in May): Tuesday's publication, once.
    m_feed->serve(FakeFeed::document(QDate(2024, 5, 7), u"1.0901"_s));
    m_clock.set(u"2024-05-07T14:00:30"_s);
    QCOMPARE(refresh(keeper), true);
    QCOMPARE(keeper.current()->referenceDate, QDate(2024, 5, 7));
    QCOMPARE(keeper.current()->perEuro.value(u"USD"_s), 1.0901);
    // 13:59 on 8 May is still before Wednesday's publication, so Tuesday's rates stay current
    // almost a whole day after they were fetched.
    for (const QString &time :
         {u"2024-05-07T14:30:00"_s, u"2024-05-07T23:59:00"_s, u"2024-05-08T13:59:00"_s}) {
        m_clock.set(time);
        QCOMPARE(refresh(keeper), std::nullopt);
    }

    m_feed->serve(FakeFeed::document(QDate(2024, 5, 8)));
    m_clock.set(u"2024-05-08T14:01:00"_s);
    QCOMPARE(refresh(keeper), true);
    QCOMPARE(m_feed->requests(), 3);
}

// At 14:00:10 the feed still serves Monday's rates although Tuesday's are due. At 14:05 there is
// no new request; at 14:10:10, exactly ten minutes after the attempt at 14:00:10, the keeper asks
// again and gets Tuesday's. After that nothing is due, so the feed counts 2 requests.
void TestDivisasRenovacion::asksAgainWhenThePublicationIsLate()
{
    RateKeeper keeper(settings(), m_clock);
    m_feed->serve(FakeFeed::document(QDate(2024, 5, 6)));
    m_clock.set(u"2024-05-07T14:00:10"_s);
    QCOMPARE(refresh(keeper), true);

    m_clock.set(u"2024-05-07T14:05:00"_s);
    QCOMPARE(refresh(keeper), std::nullopt);
    m_feed->serve(FakeFeed::document(QDate(2024, 5, 7)));
    m_clock.set(u"2024-05-07T14:10:10"_s);
    QCOMPARE(refresh(keeper), true);
    QCOMPARE(keeper.current()->referenceDate, QDate(2024, 5, 7));

    m_clock.set(u"2024-05-07T14:30:00"_s);
    QCOMPARE(refresh(keeper), std::nullopt);
    QCOMPARE(m_feed->requests(), 2);
}

void TestDivisasRenovacion::unreachableFeedKeepsTheLastRates()
{
    RateKeeper keeper(settings(), m_clock);
    m_feed->serve(FakeFeed::document(QDate(2024, 5, 6)));
    m_clock.set(u"2024-05-07T08:00:00"_s);
    QCOMPARE(refresh(keeper), true);
    // Kept as a shared_ptr to the table held before the failure; the later checks compare the
    // tables by value, not by pointer.
    const std::shared_ptr<const RateTable> good = keeper.current();

    m_feed->goAway();
    m_clock.set(u"2024-05-07T14:00:30"_s);
    QCOMPARE(refresh(keeper), false);
    QCOMPARE(*keeper.current(), *good);

    // Not asked again at every check: ten minutes go by first.
    m_clock.set(u"2024-05-07T14:09:00"_s);
    // 14:09:00 is 8 min 30 s after the failed attempt at 14:00:30, so no request; 14:10:30 is
    // exactly ten minutes after it, so one.
    QCOMPARE(refresh(keeper), std::nullopt);
    m_clock.set(u"2024-05-07T14:10:30"_s);
    QCOMPARE(refresh(keeper), false);
    QCOMPARE(*keeper.current(), *good);
}

void TestDivisasRenovacion::brokenFeedNeverReplacesGoodRates_data()
{
    // Each row is a body and an HTTP status for the fake to serve once good rates are held. 2 <<
    // 20 is 2,097,152 bytes of spaces sent with status 200, so that row can fail only on its size.
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<int>("status");

    QTest::newRow("malformed XML") << FakeFeed::fixture(u"eurofxref-roto.xml"_s) << 200;
    QTest::newRow("an error page") << QByteArray("<html>Error interno</html>") << 500;
    QTest::newRow("not found") << QByteArray() << 404;
    QTest::newRow("a rate that is not a number")
        << FakeFeed::document(QDate(2024, 5, 7), u"N/A"_s) << 200;
    QTest::newRow("over the size cap") << QByteArray(2 << 20, ' ') << 200;
}

void TestDivisasRenovacion::brokenFeedNeverReplacesGoodRates()
{
    QFETCH(QByteArray, document);
    QFETCH(int, status);

    RateKeeper keeper(settings(), m_clock);
    m_feed->serve(FakeFeed::document(QDate(2024, 5, 6)));
    m_clock.set(u"2024-05-07T08:00:00"_s);
    QCOMPARE(refresh(keeper), true);
    const std::shared_ptr<const RateTable> good = keeper.current();
    // RateCache built on the same folder names the file the keeper writes, so this reads the very
    // copy the keeper left after its first good fetch.
    QFile copy(RateCache(m_folder->path()).filePath());
    QVERIFY(copy.open(QIODevice::ReadOnly));
    const QByteArray saved = copy.readAll();
    copy.close();

    m_feed->serve(document, status);
    m_clock.set(u"2024-05-07T14:00:30"_s);
    QCOMPARE(refresh(keeper), false);
    QCOMPARE(*keeper.current(), *good);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    // The copy on disk must be byte for byte what it was before the failed refresh, not rewritten
    // with the same or different rates.
    QCOMPARE(copy.readAll(), saved);
}

void TestDivisasRenovacion::restartAnswersFromTheCopyAtOnce()
{
    m_feed->serve(FakeFeed::document(QDate(2024, 5, 7)));
    m_clock.set(u"2024-05-07T14:05:00"_s);
    {
        // The first keeper lives only in this block and is destroyed before the second is built;
        // with the feed gone, the second's only source of rates is the copy on disk.
        RateKeeper first(settings(), m_clock);
        QCOMPARE(refresh(first), true);
    }

    m_feed->goAway();
    RateKeeper second(settings(), m_clock);
    // A new keeper holds no rates until loadCache() is called, even when a copy exists in its
    // folder.
    QVERIFY(!second.current());
    second.loadCache();
    QVERIFY(second.current());
    QCOMPARE(second.current()->referenceDate, QDate(2024, 5, 7));
    // 1.0832 is the USD rate of the document served at the start, which was built without a rate
    // of its own.
    QCOMPARE(second.current()->perEuro.value(u"USD"_s), 1.0832);
    // The copy is as fresh as when it was fetched: no need to ask now.
    m_clock.set(u"2024-05-07T18:00:00"_s);
    // 18:00 on 7 May is after that day's publication, and the copy already holds 7 May's rates, so
    // nothing is due and the feed keeps the single request of the first keeper.
    QCOMPARE(refresh(second), std::nullopt);
    QCOMPARE(m_feed->requests(), 1);
}

void TestDivisasRenovacion::unreachableAtStartLeavesNoRates()
{
    m_feed->goAway();
    RateKeeper keeper(settings(), m_clock);
    // loadCache() on an empty folder finds nothing; the failed first refresh then leaves no rates
    // held and writes no file.
    keeper.loadCache();
    m_clock.set(u"2024-05-07T08:00:00"_s);
    QCOMPARE(refresh(keeper), false);
    QVERIFY(!keeper.current());
    QVERIFY(!QFile::exists(RateCache(m_folder->path()).filePath()));
}

void TestDivisasRenovacion::withoutRatesAsksSoonAndOnRequest()
{
    RateKeeper keeper(settings(), m_clock);
    m_feed->serve("<html>Mantenimiento</html>", 503);

    // Failed at 10:00:00, asked again 15 s later, then 30 s after that.
    m_clock.set(u"2024-05-07T10:00:00"_s);
    QCOMPARE(refresh(keeper), false);
    m_clock.set(u"2024-05-07T10:00:14"_s);
    QCOMPARE(refresh(keeper), std::nullopt);
    m_clock.set(u"2024-05-07T10:00:15"_s);
    QCOMPARE(refresh(keeper), false);
    m_clock.set(u"2024-05-07T10:00:44"_s);
    QCOMPARE(refresh(keeper), std::nullopt);
    m_clock.set(u"2024-05-07T10:00:45"_s);
    QCOMPARE(refresh(keeper), false);
    QCOMPARE(m_feed->requests(), 3);

    // The schedule now waits a minute, but a request that finds no rates
    // asks as soon as 15 s have passed since the last attempt.
    m_feed->serve(FakeFeed::document(QDate(2024, 5, 6)));
    // Both spies are connected before any forRequest() so that no start or end of a refresh is
    // missed.
    QSignalSpy started(&keeper, &RateKeeper::refreshStarted);
    QSignalSpy finished(&keeper, &RateKeeper::refreshFinished);
    m_clock.set(u"2024-05-07T10:00:55"_s);
    // 10:00:55 is 10 s after the failed attempt at 10:00:45, under the 15 s that a request without
    // rates waits, so no refresh starts; 10:01:00 is exactly 15 s after it, so one starts.
    QVERIFY(!keeper.forRequest());
    // Runs pending events, so a refresh that forRequest() set off, if any, has had its chance to
    // emit refreshStarted before the count is read.
    QCoreApplication::processEvents();
    QCOMPARE(started.size(), 0);
    m_clock.set(u"2024-05-07T10:01:00"_s);
    QVERIFY(!keeper.forRequest());
    QCoreApplication::processEvents();
    QCOMPARE(started.size(), 1);
    QVERIFY(finished.wait(30'000));
    QCOMPARE(finished.value(0).value(0).toBool(), true);
    QCOMPARE(m_feed->requests(), 4);

    // With rates, a request asks for nothing.
    m_clock.set(u"2024-05-07T10:02:00"_s);
    QCOMPARE(keeper.forRequest()->referenceDate, QDate(2024, 5, 6));
    QCoreApplication::processEvents();
    QCOMPARE(started.size(), 1);
}

// The Last-Modified of the service's answer to EUR to USD from what `keeper`
// holds now.
static QByteArray dateOfTheAnswer(const RateKeeper &keeper)
{
    // The lambda reads keeper.current() only when called, so the answer reflects what keeper holds
    // at that moment; keeper outlives the service, which is local to this function.
    const ConversionService service([&keeper] { return keeper.current(); },
                                    u"http://127.0.0.1:1/CurrencyConvertor.asmx"_s);
    HttpRequest request;
    request.method = "POST";
    request.path = "/CurrencyConvertor.asmx";
    request.contentType = "text/xml; charset=utf-8";
    request.hasSoapAction = true;
    // The SOAPAction is the value of the second header pair that soapHeaders() gives, and the body
    // asks for EUR to USD.
    request.soapAction = divisas::test::soapHeaders().value(1).second;
    request.body = divisas::test::conversionRateEnvelope(u"EUR"_s, u"USD"_s);
    const HttpAnswer answer = service.answer(request);
    // Turns a status other than 200 into text such as "status 500", so a failed comparison shows
    // the status instead of an empty date.
    if (answer.status != 200)
        return "status " + QByteArray::number(answer.status);
    for (const auto &[name, value] : answer.headers) {
        if (name == "Last-Modified")
            return value;
    }
    return {};
}

void TestDivisasRenovacion::answersKeepTheDateOfTheRatesHeld()
{
    // The ECB publishes at 16:00 in Frankfurt, which is 14:00 GMT under summer time in May, so
    // Monday 6 May's rates carry this date.
    const QByteArray monday = "Mon, 06 May 2024 14:00:00 GMT";
    RateKeeper keeper(settings(), m_clock);
    // No rates are held yet, so the service's answer is status 500 and has no date.
    QCOMPARE(dateOfTheAnswer(keeper), "status 500"_ba);

    // Fresh: Monday's rates on Tuesday morning.
    m_feed->serve(FakeFeed::document(QDate(2024, 5, 6)));
    m_clock.set(u"2024-05-07T08:00:00"_s);
    QCOMPARE(refresh(keeper), true);
    QCOMPARE(dateOfTheAnswer(keeper), monday);

    // Stale: twelve days on, the feed gone, the same rates with their date.
    m_feed->goAway();
    m_clock.set(u"2024-05-18T15:00:00"_s);
    QCOMPARE(refresh(keeper), false);
    QCOMPARE(dateOfTheAnswer(keeper), monday);

    // From the copy on disk after a restart, with the feed still gone.
    RateKeeper restarted(settings(), m_clock);
    restarted.loadCache();
    QCOMPARE(dateOfTheAnswer(restarted), monday);
    // A restarted keeper holding the copy still tries the feed, which fails, and keeps answering
    // with the copy's date.
    QCOMPARE(refresh(restarted), false);
    QCOMPARE(dateOfTheAnswer(restarted), monday);
}

void TestDivisasRenovacion::silentFeedIsATimeOut()
{
    // Takes the connection and never answers.
    QTcpServer silent;
    // The server listens but never answers what it is sent, so a fetch can end only by the
    // keeper's transfer time-out.
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    RateKeeper::Settings silentFeed = settings();
    // Only the feed URL and the time-out change; the cache folder stays this test's temporary one.
    silentFeed.feed = QUrl(u"http://127.0.0.1:%1/eurofxref-daily.xml"_s.arg(silent.serverPort()));
    silentFeed.transferTimeout = std::chrono::seconds(1);
    RateKeeper keeper(silentFeed, m_clock);
    m_clock.set(u"2024-05-07T08:00:00"_s);

    // Capture starts after the keeper is built and before the refresh, and text() is read once the
    // refresh has ended, so the time-out message lands in the file.
    LogCapture log;
    QCOMPARE(refresh(keeper), false);
    const QString logged = log.text();
    QVERIFY2(logged.contains(u"%1: tiempo de espera agotado, 1 s sin respuesta"_s.arg(
                 silentFeed.feed.toDisplayString())),
             qPrintable(logged));
}

// A QCoreApplication without a GUI, enough for the event loops that QSignalSpy::wait and the
// network run.
QTEST_GUILESS_MAIN(TestDivisasRenovacion)

#include "tst_divisas_renovacion.moc"
