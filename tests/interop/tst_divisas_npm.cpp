// calculadora-divisas against a SOAP client that we did not write: the npm
// package "soap" builds its client from the service's own WSDL and calls the
// address that WSDL gives. Rates come through as numbers, faults as faults.

#include "tests/divisas/ServiceProcess.h"
#include "tests/interop/Node.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace divisas::test;

class TestDivisasNpm : public QObject
{
    Q_OBJECT

private slots:
    void npmClientFromTheServicesWsdl();
};

void TestDivisasNpm::npmClientFromTheServicesWsdl()
{
    const calc::test::NodeSetUp node = calc::test::nodeSetUp();
    if (!node.problem.isEmpty())
        QFAIL(qPrintable(node.problem));

    ServiceProcess service;
    service.startOnDailyFeed();

    QProcess client;
    client.setProcessEnvironment(node.environment);
    client.start(node.program,
                 {QString::fromUtf8(INTEROP_CLIENT_SCRIPT), service.url().toString(), u"EUR:USD"_s,
                  u"USD:EUR"_s, u"GBP:JPY"_s, u"JPY:JPY"_s, u"EUR:AFA"_s});
    // The client runs on this event loop's time: the fake feed is served here.
    QTRY_VERIFY_WITH_TIMEOUT(client.state() == QProcess::NotRunning, 60'000);
    const QByteArray errors = client.readAllStandardError();
    QVERIFY2(client.exitCode() == 0, errors.constData());

    QList<QJsonObject> calls;
    for (const QByteArray &line : client.readAllStandardOutput().split('\n')) {
        if (!line.trimmed().isEmpty())
            calls.append(QJsonDocument::fromJson(line).object());
    }
    QCOMPARE(calls.size(), 5);
    QCOMPARE(calls[0].value(u"result"_s).toDouble(), 1.0832);
    QCOMPARE(calls[1].value(u"result"_s).toDouble(), 1 / 1.0832);
    QCOMPARE(calls[2].value(u"result"_s).toDouble(), 164.92 / 0.85715);
    QCOMPARE(calls[3].value(u"result"_s).toDouble(), 1.0);
    QCOMPARE(calls[4].value(u"status"_s).toInt(), 500);
    QCOMPARE(calls[4].value(u"faultcode"_s).toString(), u"soap:Client"_s);
    QCOMPARE(calls[4].value(u"faultstring"_s).toString(),
             u"El BCE no publica el cambio de AFA: no hay cambio de EUR a AFA"_s);
    QCOMPARE(service.stop(), 0);
}

QTEST_GUILESS_MAIN(TestDivisasNpm)

#include "tst_divisas_npm.moc"
