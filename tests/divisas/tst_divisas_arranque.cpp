// Where no service manager starts the rate service, the calculator starts the
// one beside it when the built-in address refuses, and asks again within the
// same press. Run in a network namespace of its own, where that address is
// free; the program started is a script that notes its start and its
// arguments, then becomes the given program, so that the test can end it.

#include "platform/Exception.h"
#include "rates/Datos.h"
#include "rates/ServicioPropio.h"
#include "tests/divisas/FakeFeed.h"
#include "tests/support/TestMain.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <csignal>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace divisas::test;

class TestDivisasArranque : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void missingProgramEndsThePressAtOnce();
    void serviceThatNeverListensEndsWithinThePress();
    void firstPressStartsTheServiceAndConverts();

private:
    // A script that records each start and becomes `program`.
    QString starter(const QString &program);
    QStringList starts() const;
    void endStarted();

    QTemporaryDir m_dir;
    FakeFeed m_feed;
};

void TestDivisasArranque::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_feed.serve(FakeFeed::document(QDate::currentDate()));
    // The service takes its feed and cache folder from the environment it
    // inherits: this test's feed, and a folder of the test's.
    qputenv("CALCULADORA_DIVISAS_FEED", m_feed.url().toEncoded());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.filePath(u"cache"_s)));
}

void TestDivisasArranque::cleanup()
{
    endStarted();
    QFile::remove(m_dir.filePath(u"starts"_s));
}

void TestDivisasArranque::cleanupTestCase()
{
    ServicioPropio::usarPrograma(QString());
}

QString TestDivisasArranque::starter(const QString &program)
{
    QString path = m_dir.filePath(u"starter.sh"_s);
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    script.write(u"#!/bin/sh\necho \"$$ $*\" >> '%1'\nexec %2 \"$@\"\n"_s
                     .arg(m_dir.filePath(u"starts"_s), program)
                     .toUtf8());
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QStringList TestDivisasArranque::starts() const
{
    QFile file(m_dir.filePath(u"starts"_s));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

void TestDivisasArranque::endStarted()
{
    for (const QString &start : starts())
        ::kill(static_cast<pid_t>(start.section(u' ', 0, 0).toInt()), SIGTERM);
}

void TestDivisasArranque::missingProgramEndsThePressAtOnce()
{
    ServicioPropio::usarPrograma(m_dir.filePath(u"no-está/calculadora-divisas"_s));
    QElapsedTimer clock;
    clock.start();
    try {
        Divisa().recuperaDivisa(static_cast<int>(OpcionDivisa::dolar));
        QFAIL("a lookup with no service to start gave a rate");
    } catch (const Exception &e) {
        QVERIFY2(e.Message().startsWith(
                     u"No se ha podido poner en marcha el servicio de cambios de divisas"_s),
                 qPrintable(e.Message()));
        QVERIFY2(e.Message().contains(u"no-está"_s), qPrintable(e.Message()));
    }
    QCOMPARE_LT(clock.elapsed(), 10'000);
}

void TestDivisasArranque::serviceThatNeverListensEndsWithinThePress()
{
    ServicioPropio::usarPrograma(starter(u"sleep 60 #"_s));
    QElapsedTimer clock;
    clock.start();
    try {
        Divisa(1500ms).recuperaDivisa(static_cast<int>(OpcionDivisa::yen));
        QFAIL("a service that never listened gave a rate");
    } catch (const Exception &e) {
        QVERIFY2(e.Message().contains(u"no ha empezado a responder en 127.0.0.1:27183"_s),
                 qPrintable(e.Message()));
    }
    QCOMPARE_GE(clock.elapsed(), 1'400);
    QCOMPARE_LT(clock.elapsed(), 10'000);
    QCOMPARE(starts().size(), 1);
}

void TestDivisasArranque::firstPressStartsTheServiceAndConverts()
{
    ServicioPropio::usarPrograma(starter(QStringLiteral(DIVISAS_PROGRAM)));
    QCOMPARE(Divisa().recuperaDivisa(static_cast<int>(OpcionDivisa::dolar)), 1.0832);
    QCOMPARE(starts().size(), 1);
    QCOMPARE(starts().constFirst().section(u' ', 1), u"--listen 127.0.0.1:27183 --idle-exit 600"_s);
    QCOMPARE(m_feed.requests(), 1);

    // The next press, of this calculator or another, finds it listening.
    QCOMPARE(Divisa().recuperaDivisa(static_cast<int>(OpcionDivisa::libra)), 0.85715);
    QCOMPARE(starts().size(), 1);
}

CALC_TEST_MAIN(TestDivisasArranque)
#include "tst_divisas_arranque.moc"
