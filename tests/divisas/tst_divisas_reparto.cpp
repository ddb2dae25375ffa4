// One client cannot hold the others back, from outside: a crowd of 2,000
// silent or dripping connections from 127.0.0.2, opened again as fast as
// the service closes them, while another client on 127.0.0.1 makes one
// request after another on new connections. The crowd keeps no more places
// than one address may take, and every request of the other client is
// answered, well within the calculator's budget of 30 s for one key press.

#include "tests/divisas/Crowd.h"
#include "tests/divisas/RawHttp.h"
#include "tests/divisas/ServiceProcess.h"
#include "tests/divisas/SoapPost.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace divisas::test;

namespace {

// The service's places for one address, as documented.
constexpr qsizetype perAddress = 64;

} // namespace

class TestDivisasReparto : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void oneAddressCannotHoldOthersBack();

private:
    ServiceProcess m_service;
};

void TestDivisasReparto::initTestCase()
{
    // The crowd needs a descriptor for each of its connections.
    rlimit files{};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &files) == 0);
    files.rlim_cur = files.rlim_max;
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &files) == 0);
    QVERIFY2(files.rlim_cur > 2200, qPrintable(QString::number(files.rlim_cur)));

    m_service.startOnDailyFeed();
}

void TestDivisasReparto::cleanupTestCase()
{
    QCOMPARE(conversionRate(m_service.url(), u"EUR"_s, u"USD"_s).result, u"1.0832"_s);
    QCOMPARE(m_service.stop(), 0);
}

void TestDivisasReparto::oneAddressCannotHoldOthersBack()
{
    constexpr int requests = 24;
    const qsizetype base = m_service.openDescriptors();

    Crowd crowd(m_service.url(), QHostAddress(u"127.0.0.2"_s), 2000);
    crowd.start();
    QTRY_VERIFY_WITH_TIMEOUT(m_service.openDescriptors() >= base + perAddress - 4, 30'000);

    // A new request every 250 ms for six seconds: three times the time a
    // new connection has for its headers, so that the crowd's dripping
    // connections are cut and replaced while the requests go.
    std::vector<std::unique_ptr<RawHttp>> clients;
    std::vector<qint64> latencies;
    int wrong = 0;
    int cut = 0;
    qsizetype mostDescriptors = 0;
    QTimer pace;
    connect(&pace, &QTimer::timeout, this, [&] {
        mostDescriptors = std::max(mostDescriptors, m_service.openDescriptors());
        if (clients.size() == requests) {
            pace.stop();
            return;
        }
        auto client = std::make_unique<RawHttp>(m_service.url(), QHostAddress::LocalHost);
        RawHttp *raw = client.get();
        auto sent = std::make_shared<QElapsedTimer>();
        sent->start();
        connect(&raw->socket(), &QTcpSocket::connected, raw,
                [raw] { raw->send(RawHttp::conversionRate(u"GBP"_s, u"JPY"_s)); });
        // One request each: a close before its answer is a request lost.
        connect(raw, &RawHttp::closed, this, [&, raw] {
            if (!raw->property("answered").toBool())
                ++cut;
        });
        connect(raw, &RawHttp::answered, this, [&, raw, sent] {
            raw->setProperty("answered", true);
            latencies.push_back(sent->elapsed());
            const std::optional<RawHttp::Answer> answer = raw->takeAnswer();
            if (answer->status != 200
                || !answer->body.contains(
                    "<ConversionRateResult>192.40506329113924</ConversionRateResult>"))
                ++wrong;
        });
        raw->connectToService();
        clients.push_back(std::move(client));
    });
    pace.start(250);
    QTRY_VERIFY_WITH_TIMEOUT(latencies.size() == requests || cut > 0, 120'000);
    QVERIFY2(cut == 0, "the service closed a request's connection before its answer");
    const int reopened = crowd.reopened();
    crowd.stop();

    std::sort(latencies.begin(), latencies.end());
    qInfo("%d requests beside a crowd of 2000 connections from another address (reopened %d "
          "times): median %lld ms, worst %lld ms; at most %lld descriptors open, %lld at rest",
          requests, reopened, latencies[latencies.size() / 2], latencies.back(),
          qlonglong(mostDescriptors), qlonglong(base));
    QCOMPARE(wrong, 0);
    // The crowd held no more than its share, far from the 512 places of the
    // service: one address's places, and some for the other client and for
    // the crowd's connections that the service has accepted only to close.
    QVERIFY2(mostDescriptors - base <= 2 * perAddress,
             qPrintable(QString::number(mostDescriptors - base)));
    // Far from the 30 s the calculator gives a key press; a few
    // milliseconds on a quiet machine.
    QVERIFY2(latencies.back() < 5'000, qPrintable(QString::number(latencies.back())));
    // The crowd was there all along, turned away again and again.
    QVERIFY2(reopened > 2000, qPrintable(QString::number(reopened)));
}

QTEST_GUILESS_MAIN(TestDivisasReparto)

#include "tst_divisas_reparto.moc"
