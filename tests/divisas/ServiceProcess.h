#pragma once

#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace divisas::test {

// The real calculadora-divisas, started on 127.0.0.1 with a free port and
// the arguments given. start() waits for the first line of its output, the
// service's URL; stop() ends it as systemd would, with SIGTERM.
class ServiceProcess
{
public:
    ServiceProcess() = default;
    ~ServiceProcess();

    static QString program();

    // Fails the running test when the service does not come up.
    void start(const QStringList &arguments,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
    // SIGTERM, then the exit code (-1 when it did not end by itself).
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
    QProcess m_process;
    QUrl m_url;
    QByteArray m_log;
};

} // namespace divisas::test
