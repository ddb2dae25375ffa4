#pragma once

#include "divisas/RateCache.h"
#include "divisas/RateTable.h"
#include "divisas/RefreshPolicy.h"

#include <QMutex>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <memory>

class Clock;
class QNetworkAccessManager;
class QNetworkReply;

// Holds the rates the service answers with and keeps them fresh: the copy on
// disk at start, then the feed whenever the refresh policy says so. Lives in
// the main thread; current() may be called from any thread, and hands out a
// table that stays valid however the rates change after.
class RateKeeper : public QObject
{
    Q_OBJECT

public:
    struct Settings
    {
        QUrl feed;
        QString cacheFolder;
        // Inactivity allowed to the feed's server before the fetch fails.
        std::chrono::milliseconds transferTimeout{std::chrono::seconds(30)};
        // The real document is a few kilobytes.
        qint64 maxFeedSize = 1 << 20;
    };

    // What a request that finds no rates may still hope for.
    struct Absence
    {
        // A fetch is under way, or about to start for the request: its end
        // is worth waiting for.
        bool fetching = false;
        // Why the latest fetch failed, empty while none has failed since the
        // last rates came.
        QString failure;
        // The first of the failed attempts in a row.
        QDateTime failingSince;
    };

    RateKeeper(Settings settings, const Clock &clock, QObject *parent = nullptr);
    ~RateKeeper() override;

    // Takes the copy on disk, if there is a usable one.
    void loadCache();

    // Starts a fetch when the policy says one is due and none is running.
    // True when it started one.
    bool refreshIfDue();

    // Asks refreshIfDue every `interval` from now on, and, while there are
    // no rates, again as soon as the next attempt is due.
    void checkEvery(std::chrono::milliseconds interval);

    // Null while there are no rates at all.
    std::shared_ptr<const RateTable> current() const;

    // current(), for a request to be answered with; when there are no rates,
    // it also starts a fetch in the keeper's thread if none has started
    // lately (RefreshPolicy::isDueOnRequest). Any thread may call it.
    std::shared_ptr<const RateTable> forRequest();

    // For a request that found no rates (after forRequest). Any thread may
    // call it.
    Absence absence() const;

signals:
    void refreshStarted();
    // A fetch has ended; `updated` tells whether it brought usable rates.
    void refreshFinished(bool updated);
    // Requests that wait for rates have nothing more to wait for: a fetch
    // has ended, or one they asked for was not due. Emitted after the rates,
    // or the failure, can be read.
    void waitOver();

private:
    void fetchOnRequest();
    void retry();
    void scheduleRetry();
    void startFetch(const QDateTime &now);
    void readFeed();
    void finishFetch();
    void fail(const QString &why);
    void adopt(const RateTable &rates, const QDateTime &fetchedAt);

    Settings m_settings;
    const Clock &m_clock;
    RateCache m_cache;
    QNetworkAccessManager *m_network;
    QNetworkReply *m_reply = nullptr;
    QByteArray m_document;
    QTimer m_checks;
    QTimer m_retry; // the next attempt while there are no rates
    RefreshPolicy::History m_history;

    // Read by every answer, on the server's threads, without a lock.
    std::atomic<std::shared_ptr<const RateTable>> m_rates;
    // A fetch is under way (set and cleared in the keeper's thread).
    std::atomic<bool> m_fetching{false};
    // A request has asked the keeper's thread for a fetch that it has not
    // yet taken up: however many requests find no rates meanwhile, one call
    // is queued.
    std::atomic<bool> m_fetchAsked{false};
    mutable QMutex m_failureMutex;
    QString m_failure;        // under m_failureMutex
    QDateTime m_failingSince; // under m_failureMutex
};
