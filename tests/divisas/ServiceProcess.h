#pragma once

#include "tests/divisas/FakeFeed.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace divisas::test {

// The real calculadora-divisas, started on 127.0.0.1 with a free port and
// the arguments given. start() waits for the first line of its output, the
// service's URL; stop() ends it as systemd would, with SIGTERM (on Windows
// outright).
class ServiceProcess
{
public:
    ServiceProcess() = default;
    ~ServiceProcess();

    static QString program();

    // Fails the running test when the service does not come up.
    void start(const QStringList &arguments,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
    // start() on `feed`, with its copy of the rates in `cacheDir` and `more`
    // arguments after those.
    void startOn(const FakeFeed &feed, const QString &cacheDir, const QStringList &more = {},
                 const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
    // What a suite that talks to one running service starts with: the daily
    // fixture on a feed of the service's own, a cache folder of its own, and
    // the rates read. feed() is that feed.
    void startOnDailyFeed(
        const QStringList &more = {},
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
    FakeFeed &feed() { return *m_feed; }

    // Fails the running test when the log does not say `text` within 30 s,
    // or at once when the service ends without saying it.
    void waitForLog(const QString &text);
    // SIGTERM, then the exit code (-1 when it did not end by itself); on
    // Windows 0 once it has ended.
    int stop();

    QUrl url() const { return m_url; }
    qint64 pid() const { return m_process.processId(); }
    QProcess &process() { return m_process; }
    // What it wrote on standard error so far.
    QString log();

    // A field of /proc/PID/status in KiB (VmRSS, VmHWM).
    qint64 memoryKiB(const char *field) const;
    // How many files and sockets it has open.
    qsizetype openDescriptors() const;

private:
    std::unique_ptr<FakeFeed> m_feed;
    std::unique_ptr<QTemporaryDir> m_cache;
    QProcess m_process;
    QUrl m_url;
    QByteArray m_log;
};

} // namespace divisas::test
