#include "tests/divisas/ServiceProcess.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace divisas::test {

ServiceProcess::~ServiceProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QString ServiceProcess::program()
{
    return QStringLiteral(DIVISAS_PROGRAM);
}

void ServiceProcess::start(const QStringList &arguments, const QProcessEnvironment &environment)
{
    m_process.setProcessEnvironment(environment);
    const QStringList listen = arguments.contains(u"--listen"_s)
                                   ? QStringList()
                                   : QStringList{u"--listen"_s, u"127.0.0.1:0"_s};
    m_process.start(program(), listen + arguments);
    QVERIFY2(m_process.waitForStarted(), qPrintable(m_process.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(m_process.canReadLine() || m_process.state() == QProcess::NotRunning,
                             30'000);
    QVERIFY2(m_process.canReadLine(), qPrintable(log()));
    m_url = QUrl(QString::fromUtf8(m_process.readLine().trimmed()));
    QVERIFY2(m_url.isValid() && m_url.port() > 0, qPrintable(m_url.toString()));
}

void ServiceProcess::startOn(const FakeFeed &feed, const QString &cacheDir, const QStringList &more,
                             const QProcessEnvironment &environment)
{
    start(QStringList{u"--feed"_s, feed.url().toString(), u"--cache-dir"_s, cacheDir} + more,
          environment);
}

void ServiceProcess::startOnDailyFeed(const QStringList &more,
                                      const QProcessEnvironment &environment)
{
    m_feed = std::make_unique<FakeFeed>();
    m_feed->serve(FakeFeed::fixture(u"eurofxref-daily.xml"_s));
    m_cache = std::make_unique<QTemporaryDir>();
    startOn(*m_feed, m_cache->path(), more, environment);
    waitForLog(u"Cambios del BCE del 2024-05-03"_s);
}

void ServiceProcess::waitForLog(const QString &text)
{
    // A service that has ended will not say it any more.
    QTRY_VERIFY2_WITH_TIMEOUT(log().contains(text) || m_process.state() == QProcess::NotRunning,
                              qPrintable(log()), 30'000);
    QVERIFY2(log().contains(text), qPrintable(u"the service ended: "_s + log()));
}

int ServiceProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
#ifdef Q_OS_WIN
    // A console program started without a console has no signal to stop by:
    // it is ended outright, which says nothing of how it would have ended.
    m_process.kill();
    return m_process.waitForFinished(30'000) ? 0 : -1;
#else
    ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
#endif
    if (!m_process.waitForFinished(30'000)) {
        m_process.kill();
        m_process.waitForFinished();
        return -1;
    }
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

QString ServiceProcess::log()
{
    m_log += m_process.readAllStandardError();
    return QString::fromUtf8(m_log);
}

qint64 ServiceProcess::memoryKiB(const char *field) const
{
    QFile status(u"/proc/%1/status"_s.arg(m_process.processId()));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

qsizetype ServiceProcess::openDescriptors() const
{
    return QDir(u"/proc/%1/fd"_s.arg(m_process.processId()))
        .entryList(QDir::Files | QDir::System)
        .size();
}

} // namespace divisas::test
