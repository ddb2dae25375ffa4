// The rates themselves: reading the ECB's document, keeping a copy on disk,
// and the publication times that decide when to ask again.

#include "divisas/EcbFeed.h"
#include "divisas/RateCache.h"
#include "divisas/RefreshPolicy.h"
#include "tests/divisas/FakeFeed.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using divisas::test::FakeFeed;

namespace {

// Text with no offset is read as local time, and setTimeSpec keeps the same wall clock but marks
// it UTC, so "2024-05-07T14:00:00" means 14:00 UTC on any machine, which is how RefreshPolicy's
// results are compared.
QDateTime utc(const QString &text)
{
    QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    time.setTimeSpec(Qt::UTC);
    return time;
}

// Wraps the dated cubes in the envelope and outer Cube of the ECB document, so each
// broken-document row differs from a readable one only in what it puts inside.
QByteArray withRates(const QByteArray &rates)
{
    return "<gesmes:Envelope xmlns:gesmes=\"http://www.gesmes.org/xml/2002-08-01\" "
           "xmlns=\"http://www.ecb.int/vocabulary/2002-08-01/eurofxref\"><Cube>"
           + rates + "</Cube></gesmes:Envelope>";
}

} // namespace

class TestDivisasCambios : public QObject
{
    Q_OBJECT

private slots:
    void readsTheEcbDocument();
    void documentWithoutACurrencyLacksOnlyThat();
    void refusesBrokenDocuments_data();
    void refusesBrokenDocuments();

    void cacheKeepsRatesAndDates();
    void cacheThatCannotBeReadIsNoCache_data();
    void cacheThatCannotBeReadIsNoCache();

    void latestPublication_data();
    void latestPublication();
    void refreshIsDue_data();
    void refreshIsDue();
    void retriesSoonWithoutRates_data();
    void retriesSoonWithoutRates();
    void requestWithoutRatesIsDue_data();
    void requestWithoutRatesIsDue();
};

// Reads the stored daily document and checks its date, that it holds 30 currencies, and three of
// the rates, from a small one (GBP) to a large one (IDR).
void TestDivisasCambios::readsTheEcbDocument()
{
    const auto read = readEcbFeed(FakeFeed::fixture(u"eurofxref-daily.xml"_s));
    // The Result is tested before it is dereferenced; on failure its error text becomes the
    // failure message.
    if (!read)
        QFAIL(qPrintable(read.error()));
    const RateTable &table = *read;
    QCOMPARE(table.referenceDate, QDate(2024, 5, 3));
    QCOMPARE(table.perEuro.size(), 30);
    QCOMPARE(table.perEuro.value(u"USD"_s), 1.0832);
    QCOMPARE(table.perEuro.value(u"GBP"_s), 0.85715);
    QCOMPARE(table.perEuro.value(u"IDR"_s), 17338.32);
}

// A document lacking JPY still reads: 29 entries, no per-euro figure for JPY, no cross rate that
// needs it, and other pairs unaffected.
void TestDivisasCambios::documentWithoutACurrencyLacksOnlyThat()
{
    const auto read = readEcbFeed(FakeFeed::fixture(u"eurofxref-sin-jpy.xml"_s));
    QVERIFY(read);
    const RateTable &table = *read;
    QCOMPARE(table.perEuro.size(), 29);
    QVERIFY(!table.unitsPerEuro(u"JPY"_s));
    QVERIFY(!table.rate(u"GBP"_s, u"JPY"_s));
    // EUR has no entry in perEuro, yet EUR to USD gives USD's per-euro figure, 1.0832.
    QCOMPARE(table.rate(u"EUR"_s, u"USD"_s), 1.0832);
}

// Each row pairs a document with a piece of text the refusal must contain; the texts are the
// reader's own Spanish messages.
void TestDivisasCambios::refusesBrokenDocuments_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("textHas");

    // One valid rate element, reused so that each row is wrong only in the way its name says.
    const QByteArray usd = "<Cube currency='USD' rate='1.0832'/>";
    QTest::newRow("cut short (the malformed fixture)")
        << FakeFeed::fixture(u"eurofxref-roto.xml"_s) << u"XML mal formado"_s;
    QTest::newRow("an HTML error page")
        << QByteArray("<html><body>Mantenimiento</body></html>") << u"no es el de los cambios"_s;
    QTest::newRow("empty") << QByteArray() << u"XML mal formado"_s;
    // The entity is declared in a DOCTYPE and used in the rate; the refusal must name the DTD
    // rather than expand the entity into 1.0832.
    QTest::newRow("a DTD")
        << "<!DOCTYPE gesmes:Envelope [<!ENTITY r \"1.0832\">]>"
               + withRates("<Cube time='2024-05-03'><Cube currency='USD' rate='&r;'/></Cube>")
        << u"DTD"_s;
    // A DOCTYPE nested inside an element must also be refused as a DTD, not just reported as
    // malformed XML.
    QTest::newRow("a DTD inside the document, its entity in a rate")
        << withRates("<Cube time='2024-05-03'><nota><!DOCTYPE c [<!ENTITY r \"1.0832\">]></nota>"
                     "<Cube currency='USD' rate='&r;'/></Cube>")
        << u"DTD"_s;
    // Even a DOCTYPE after the root element, once the rates are read, makes the document refused.
    QTest::newRow("a DTD after the document")
        << withRates("<Cube time='2024-05-03'>" + usd + "</Cube>") + "<!DOCTYPE e>" << u"DTD"_s;
    QTest::newRow("no date") << withRates("<Cube>" + usd + "</Cube>") << u"fecha de referencia"_s;
    // 30 February does not exist; the error must quote the text of the date as it stood.
    QTest::newRow("a date that is not one")
        << withRates("<Cube time='2024-02-30'>" + usd + "</Cube>") << u"2024-02-30"_s;
    // Two dated cubes, each with a valid rate, are refused rather than one of them being picked.
    QTest::newRow("two dates") << withRates("<Cube time='2024-05-03'>" + usd
                                            + "</Cube><Cube time='2024-05-02'>" + usd + "</Cube>")
                               << u"más de una fecha"_s;
    QTest::newRow("no rates") << withRates("<Cube time='2024-05-03'></Cube>") << u"ningún cambio"_s;
    QTest::newRow("a negative rate")
        << withRates("<Cube time='2024-05-03'><Cube currency='USD' rate='-1.08'/></Cube>")
        << u"no es un número positivo"_s;
    QTest::newRow("a zero rate") << withRates(
        "<Cube time='2024-05-03'><Cube currency='USD' rate='0'/></Cube>")
                                 << u"no es un número positivo"_s;
    // Together with the rows above, a rate must parse as a finite number above zero with a decimal
    // point: "-1.08", "0", "inf" and "1,0832" are all refused the same way.
    QTest::newRow("a rate that is inf")
        << withRates("<Cube time='2024-05-03'><Cube currency='USD' rate='inf'/></Cube>")
        << u"no es un número positivo"_s;
    QTest::newRow("a rate with a decimal comma")
        << withRates("<Cube time='2024-05-03'><Cube currency='USD' rate='1,0832'/></Cube>")
        << u"no es un número positivo"_s;
    // A code must be three capitals; "usd" is refused and quoted in the message.
    QTest::newRow("a code that is not three capitals")
        << withRates("<Cube time='2024-05-03'><Cube currency='usd' rate='1.08'/></Cube>")
        << u"«usd» no es un código"_s;
    // EUR is the base every rate is expressed against, and it is refused with the same message as
    // a malformed code.
    QTest::newRow("the euro itself")
        << withRates("<Cube time='2024-05-03'><Cube currency='EUR' rate='1'/></Cube>")
        << u"«EUR» no es un código"_s;
    // The same currency listed twice is refused, even when both rates agree.
    QTest::newRow("a currency twice")
        << withRates("<Cube time='2024-05-03'>" + usd + usd + "</Cube>") << u"dos veces"_s;
}

// Every row must fail to read, and the full error is shown when it lacks the expected text.
void TestDivisasCambios::refusesBrokenDocuments()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, textHas);

    const auto read = readEcbFeed(document);
    QVERIFY(!read);
    QVERIFY2(read.error().contains(textHas), qPrintable(read.error()));
}

// The cache folder is three levels that do not exist yet, so save has to create them. 1/3 has no
// short decimal form, and fetchedAt carries milliseconds, so both test the round trip at full
// precision.
void TestDivisasCambios::cacheKeepsRatesAndDates()
{
    QTemporaryDir folder;
    const RateCache cache(folder.filePath(u"no/existe/aun"_s));
    const RateCache::Entry saved{RateTable{QDate(2024, 5, 3),
                                           {{u"USD"_s, 1.0832}, {u"JPY"_s, 1 / 3.0}}},
                                 utc(u"2024-05-03T14:05:00.123"_s), u"http://127.0.0.1:1/f"_s};
    // error() is only called when the save failed.
    const Result<void> written = cache.save(saved);
    QVERIFY2(written, qPrintable(written ? QString() : written.error()));

    const Result<std::optional<RateCache::Entry>> read = cache.load();
    QVERIFY2(read, qPrintable(read ? QString() : read.error()));
    const std::optional<RateCache::Entry> &loaded = *read;
    QVERIFY(loaded);
    QCOMPARE(loaded->rates, saved.rates); // doubles come back exactly
    QCOMPARE(loaded->fetchedAt, saved.fetchedAt);
    QCOMPARE(loaded->source, saved.source);
    // Written whole and renamed into place: nothing else is left behind.
    QCOMPARE(QDir(folder.filePath(u"no/existe/aun"_s)).entryList(QDir::Files),
             QStringList{u"cambios.json"_s});
}

// Each row is a cache file that load must refuse with an error rather than treat as an empty
// cache.
void TestDivisasCambios::cacheThatCannotBeReadIsNoCache_data()
{
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("not JSON") << QByteArray("{\"referenceDate\": ");
    QTest::newRow("no dates") << QByteArray("{\"rates\": {\"USD\": 1.08}}");
    QTest::newRow("a negative rate")
        << QByteArray("{\"referenceDate\": \"2024-05-03\", \"fetchedAt\": \"2024-05-03T14:00:00Z\","
                      " \"rates\": {\"USD\": -1}}");
    QTest::newRow("a rate that is text")
        << QByteArray("{\"referenceDate\": \"2024-05-03\", \"fetchedAt\": \"2024-05-03T14:00:00Z\","
                      " \"rates\": {\"USD\": \"1.08\"}}");
    QTest::newRow("no rates") << QByteArray(
        "{\"referenceDate\": \"2024-05-03\", \"fetchedAt\": \"2024-05-03T14:00:00Z\","
        " \"rates\": {}}");
    // 2 << 20 is 2,097,152 spaces (2 MiB); load must fail on it as on the others.
    QTest::newRow("far too large") << QByteArray(2 << 20, ' ');
}

// The file is written at cache.filePath() directly in the temporary folder, before load runs.
void TestDivisasCambios::cacheThatCannotBeReadIsNoCache()
{
    QFETCH(QByteArray, content);

    QTemporaryDir folder;
    const RateCache cache(folder.path());
    QFile file(cache.filePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    const Result<std::optional<RateCache::Entry>> loaded = cache.load();
    QVERIFY(!loaded);
    // The error must name the file it could not read.
    QVERIFY(loaded.error().contains(cache.filePath()));
}

// Each row gives a moment and the publication it must map to, as a UTC time at 15:00 (winter) or
// 14:00 (summer).
void TestDivisasCambios::latestPublication_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("published");

    // 16:00 in Frankfurt: 15:00 UTC in winter, 14:00 UTC in summer.
    QTest::newRow("winter Tuesday, before 16:00 CET")
        << utc(u"2024-01-16T14:59:59"_s) << utc(u"2024-01-15T15:00:00"_s);
    QTest::newRow("winter Tuesday, at 16:00 CET")
        << utc(u"2024-01-16T15:00:00"_s) << utc(u"2024-01-16T15:00:00"_s);
    QTest::newRow("summer Tuesday, at 16:00 CEST")
        << utc(u"2024-05-07T14:00:00"_s) << utc(u"2024-05-07T14:00:00"_s);
    QTest::newRow("summer Tuesday, 15:59 CEST")
        << utc(u"2024-05-07T13:59:00"_s) << utc(u"2024-05-06T14:00:00"_s);
    // Saturday has no publication, so the latest one is Friday's, at 14:00 UTC since May is summer
    // time.
    QTest::newRow("Saturday goes back to Friday")
        << utc(u"2024-05-11T20:00:00"_s) << utc(u"2024-05-10T14:00:00"_s);
    // 08:00 UTC Monday is before Monday's publication, and the weekend has none, so Friday's is
    // still the latest.
    QTest::newRow("Monday morning goes back to Friday")
        << utc(u"2024-05-13T08:00:00"_s) << utc(u"2024-05-10T14:00:00"_s);
    // Summer time began on Sunday 31 March 2024, so Monday's publication is already at 14:00 UTC
    // and 14:30 is after it.
    QTest::newRow("Monday after summer time began on Sunday")
        << utc(u"2024-04-01T14:30:00"_s) << utc(u"2024-04-01T14:00:00"_s);
    // 14:30 UTC on 29 March is still winter time, 15:30 in Frankfurt, before that day's 15:00 UTC,
    // so Thursday's publication is the latest.
    QTest::newRow("Friday before summer time began")
        << utc(u"2024-03-29T14:30:00"_s) << utc(u"2024-03-28T15:00:00"_s);
    // Summer time ended on Sunday 27 October, so Monday's publication is at 15:00 UTC and 15:30 is
    // after it.
    QTest::newRow("Monday after summer time ended on Sunday")
        << utc(u"2024-10-28T15:30:00"_s) << utc(u"2024-10-28T15:00:00"_s);
    // 00:30 UTC on 1 January is 01:30 in Frankfurt, before that day's publication, so the latest
    // is Tuesday 31 December at 15:00 UTC.
    QTest::newRow("New Year's night, UTC already the next day")
        << utc(u"2025-01-01T00:30:00"_s) << utc(u"2024-12-31T15:00:00"_s);
}

void TestDivisasCambios::latestPublication()
{
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, published);

    QCOMPARE(RefreshPolicy::latestPublication(now), published);
}

// A null QDateTime stands for never fetched or never asked, and a null QDate for no rates held.
void TestDivisasCambios::refreshIsDue_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDate>("referenceDate");
    QTest::addColumn<QDateTime>("fetchedAt");
    QTest::addColumn<QDateTime>("lastAttempt");
    QTest::addColumn<bool>("due");

    const QDateTime never;
    QTest::newRow("no rates yet") << utc(u"2024-05-07T10:00:00"_s) << QDate() << never << never
                                  << true;
    // With no rates and a failure count of 0, the next ask is held back 15 s after the last
    // attempt: not due at 5 s, due at 15 s.
    QTest::newRow("no rates, but just asked") << utc(u"2024-05-07T10:00:05"_s) << QDate() << never
                                              << utc(u"2024-05-07T10:00:00"_s) << false;
    QTest::newRow("no rates, asked 15 s ago") << utc(u"2024-05-07T10:00:15"_s) << QDate() << never
                                              << utc(u"2024-05-07T10:00:00"_s) << true;
    // Fetched at 14:05, after the 14:00 publication, so nothing newer can exist yet.
    QTest::newRow("fetched after today's publication")
        << utc(u"2024-05-07T20:00:00"_s) << QDate(2024, 5, 7) << utc(u"2024-05-07T14:05:00"_s)
        << utc(u"2024-05-07T14:05:00"_s) << false;
    // A copy fetched at 09:00 predates the 14:00 publication; a minute after it, a refresh is due.
    QTest::newRow("fetched this morning, before today's publication")
        << utc(u"2024-05-07T14:01:00"_s) << QDate(2024, 5, 6) << utc(u"2024-05-07T09:00:00"_s)
        << utc(u"2024-05-07T09:00:00"_s) << true;
    // At 13:59 the 09:00 copy still holds the latest publication.
    QTest::newRow("this morning's copy, still before the publication")
        << utc(u"2024-05-07T13:59:00"_s) << QDate(2024, 5, 6) << utc(u"2024-05-07T09:00:00"_s)
        << utc(u"2024-05-07T09:00:00"_s) << false;
    // The 14:01 attempt still brought rates dated 6 May; a new ask is due ten minutes after it, at
    // 14:11, not at 14:09.
    QTest::newRow("publication late, asked again after ten minutes")
        << utc(u"2024-05-07T14:11:00"_s) << QDate(2024, 5, 6) << utc(u"2024-05-07T14:01:00"_s)
        << utc(u"2024-05-07T14:01:00"_s) << true;
    QTest::newRow("publication late, not within ten minutes")
        << utc(u"2024-05-07T14:09:00"_s) << QDate(2024, 5, 6) << utc(u"2024-05-07T14:01:00"_s)
        << utc(u"2024-05-07T14:01:00"_s) << false;
    // The copy fetched at 16:00 is still dated 6 May, yet at 16:30 no further refresh is due.
    QTest::newRow("no publication that day: given up after two hours")
        << utc(u"2024-05-07T16:30:00"_s) << QDate(2024, 5, 6) << utc(u"2024-05-07T16:00:00"_s)
        << utc(u"2024-05-07T16:00:00"_s) << false;
    // Friday's rates are the newest there can be on a Saturday, so the copy fetched Friday evening
    // is kept.
    QTest::newRow("Saturday, Friday's rates fetched on Friday evening")
        << utc(u"2024-05-11T12:00:00"_s) << QDate(2024, 5, 10) << utc(u"2024-05-10T18:00:00"_s)
        << utc(u"2024-05-10T18:00:00"_s) << false;
    // The same copy is due again 24 hours after fetchedAt, although no newer publication exists.
    QTest::newRow("a copy over a day old, whatever the calendar")
        << utc(u"2024-05-11T18:00:00"_s) << QDate(2024, 5, 10) << utc(u"2024-05-10T18:00:00"_s)
        << utc(u"2024-05-10T18:00:00"_s) << true;
    // fetchedAt is still 7 May while the last attempt was at 14:00 on the 8th; at 14:05, within
    // ten minutes of it, no refresh is due.
    QTest::newRow("a failed attempt holds the next one back")
        << utc(u"2024-05-08T14:05:00"_s) << QDate(2024, 5, 7) << utc(u"2024-05-07T14:05:00"_s)
        << utc(u"2024-05-08T14:00:00"_s) << false;
}

void TestDivisasCambios::refreshIsDue()
{
    QFETCH(QDateTime, now);
    QFETCH(QDate, referenceDate);
    QFETCH(QDateTime, fetchedAt);
    QFETCH(QDateTime, lastAttempt);
    QFETCH(bool, due);

    // History is {referenceDate, fetchedAt, lastAttempt, failures}; every row here has a failure
    // count of 0.
    QCOMPARE(RefreshPolicy::isDue(now, {referenceDate, fetchedAt, lastAttempt, 0}), due);
}

// The wait doubles from 15 s with each failure up to 600 s: 15 × 2^5 = 480 s after the sixth, and
// 960 s after the seventh is capped at 600.
void TestDivisasCambios::retriesSoonWithoutRates_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("wait");

    QTest::newRow("after the first failure, 15 s") << 1 << 15;
    QTest::newRow("after the second, 30 s") << 2 << 30;
    QTest::newRow("after the third, 60 s") << 3 << 60;
    QTest::newRow("after the sixth, 8 min") << 6 << 480;
    QTest::newRow("after the seventh, the ten-minute cap") << 7 << 600;
    QTest::newRow("after the hundredth, still the cap") << 100 << 600;
}

void TestDivisasCambios::retriesSoonWithoutRates()
{
    QFETCH(int, failures);
    QFETCH(int, wait);

    const QDateTime attempt = utc(u"2024-05-07T10:00:00"_s);
    const RefreshPolicy::History none{QDate(), QDateTime(), attempt, failures};
    // Not due one second before the wait ends, and due exactly when it does.
    QVERIFY(!RefreshPolicy::isDue(attempt.addSecs(wait - 1), none));
    QVERIFY(RefreshPolicy::isDue(attempt.addSecs(wait), none));

    // Friday's rates, held since Monday morning, could not be refreshed with
    // Monday's: the next attempt waits ten minutes, as always.
    const RefreshPolicy::History held{QDate(2024, 5, 3), utc(u"2024-05-06T08:00:00"_s), attempt,
                                      failures};
    // With rates held, the wait is ten minutes whatever the failure count.
    QVERIFY(!RefreshPolicy::isDue(attempt.addSecs(599), held));
    QVERIFY(RefreshPolicy::isDue(attempt.addSecs(600), held));
}

// Cases for isDueOnRequest, the check made when a client asks; sinceAttempt is in seconds.
void TestDivisasCambios::requestWithoutRatesIsDue_data()
{
    QTest::addColumn<QDate>("referenceDate");
    QTest::addColumn<int>("sinceAttempt"); // -1: never asked
    QTest::addColumn<int>("failures");
    QTest::addColumn<bool>("due");

    QTest::newRow("no rates, never asked") << QDate() << -1 << 0 << true;
    QTest::newRow("no rates, asked 14 s ago") << QDate() << 14 << 1 << false;
    // Five failures put the schedule at 15 × 2^4 = 240 s, yet a client's request with no rates
    // held is due 15 s after the last attempt.
    QTest::newRow("no rates, asked 15 s ago though the schedule waits 4 min")
        << QDate() << 15 << 5 << true;
    // With rates held, a request is not due even an hour after the last attempt.
    QTest::newRow("rates held") << QDate(2024, 5, 6) << 3600 << 0 << false;
}

void TestDivisasCambios::requestWithoutRatesIsDue()
{
    QFETCH(QDate, referenceDate);
    QFETCH(int, sinceAttempt);
    QFETCH(int, failures);
    QFETCH(bool, due);

    const QDateTime now = utc(u"2024-05-07T10:00:00"_s);
    // fetchedAt is a day back when rates are held, and null otherwise, so History is consistent
    // with referenceDate.
    const QDateTime fetchedAt = referenceDate.isValid() ? now.addDays(-1) : QDateTime();
    const QDateTime lastAttempt = sinceAttempt < 0 ? QDateTime() : now.addSecs(-sinceAttempt);
    QCOMPARE(RefreshPolicy::isDueOnRequest(now, {referenceDate, fetchedAt, lastAttempt, failures}),
             due);
}

// Runs the tests under QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestDivisasCambios)

#include "tst_divisas_cambios.moc"
