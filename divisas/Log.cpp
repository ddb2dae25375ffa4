/*
 * Writes each message to stderr as one flushed line; the static mutex keeps concurrent calls from
 * interleaving their lines.
 */
#include "divisas/Log.h"

#include <QMutex>

#include <cstdio>

void logLine(const QString &text)
{
    static QMutex mutex;
    const QByteArray line = text.toLocal8Bit() + '\n';
    const QMutexLocker lock(&mutex);
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}
