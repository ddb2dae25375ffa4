#include "divisas/RateKeeper.h"

#include "divisas/Clock.h"
#include "divisas/EcbFeed.h"
#include "divisas/Log.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

RateKeeper::RateKeeper(Settings settings, const Clock &clock, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_clock(clock)
    , m_cache(m_settings.cacheFolder)
    , m_network(new QNetworkAccessManager(this))
{
    // Certificates are checked against the system's authorities, Qt's
    // default for https, and a redirect never leads from https to http.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    connect(&m_checks, &QTimer::timeout, this, &RateKeeper::refreshIfDue);
    // Precise: a coarse timer may fire a little early, when the attempt is
    // not due yet.
    m_retry.setSingleShot(true);
    m_retry.setTimerType(Qt::PreciseTimer);
    connect(&m_retry, &QTimer::timeout, this, &RateKeeper::retry);
}

RateKeeper::~RateKeeper()
{
    // A fetch cut short by the end of the service is no failed refresh.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void RateKeeper::loadCache()
{
    const Result<std::optional<RateCache::Entry>> loaded = m_cache.load();
    if (!loaded) {
        logLine(u"Se descarta la copia guardada de los cambios: %1"_s.arg(loaded.error()));
        return;
    }
    const std::optional<RateCache::Entry> &entry = *loaded;
    if (!entry)
        return;
    adopt(entry->rates, entry->fetchedAt);
    logLine(u"Cambios del BCE del %1 (%2 divisas), tomados de la copia guardada en %3"_s
                .arg(entry->rates.referenceDate.toString(Qt::ISODate))
                .arg(entry->rates.perEuro.size())
                .arg(m_cache.filePath()));
}

bool RateKeeper::refreshIfDue()
{
    const QDateTime now = m_clock.nowUtc();
    if (m_reply || !RefreshPolicy::isDue(now, m_history))
        return false;
    startFetch(now);
    return true;
}

void RateKeeper::checkEvery(std::chrono::milliseconds interval)
{
    m_checks.start(interval);
}

std::shared_ptr<const RateTable> RateKeeper::current() const
{
    return m_rates.load(std::memory_order_acquire);
}

std::shared_ptr<const RateTable> RateKeeper::forRequest()
{
    std::shared_ptr<const RateTable> rates = current();
    if (!rates && !m_fetching.load(std::memory_order_acquire)
        && !m_fetchAsked.exchange(true, std::memory_order_acq_rel))
        QMetaObject::invokeMethod(this, &RateKeeper::fetchOnRequest, Qt::QueuedConnection);
    return rates;
}

RateKeeper::Absence RateKeeper::absence() const
{
    Absence absence;
    absence.fetching =
        m_fetching.load(std::memory_order_acquire) || m_fetchAsked.load(std::memory_order_acquire);
    const QMutexLocker lock(&m_failureMutex);
    absence.failure = m_failure;
    absence.failingSince = m_failingSince;
    return absence;
}

void RateKeeper::fetchOnRequest()
{
    const QDateTime now = m_clock.nowUtc();
    if (!m_reply && RefreshPolicy::isDueOnRequest(now, m_history))
        startFetch(now);
    // A fetch under way is marked before the request is: a request never
    // sees neither while one is coming.
    m_fetchAsked.store(false, std::memory_order_release);
    if (!m_reply)
        emit waitOver();
}

void RateKeeper::retry()
{
    if (!refreshIfDue() && !m_reply && !current())
        scheduleRetry();
}

void RateKeeper::scheduleRetry()
{
    const QDateTime due =
        m_history.lastAttempt.addSecs(RefreshPolicy::waitAfter(m_history).count());
    m_retry.start(std::chrono::milliseconds(std::max<qint64>(0, m_clock.nowUtc().msecsTo(due))));
}

void RateKeeper::startFetch(const QDateTime &now)
{
    m_retry.stop();
    m_history.lastAttempt = now;

    QNetworkRequest request(m_settings.feed);
    request.setTransferTimeout(static_cast<int>(m_settings.transferTimeout.count()));
    request.setMaximumRedirectsAllowed(5);
    request.setHeader(QNetworkRequest::UserAgentHeader, u"calculadora-divisas"_s);
    m_document.clear();
    m_fetching.store(true, std::memory_order_release);
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &RateKeeper::readFeed);
    connect(m_reply, &QNetworkReply::finished, this, &RateKeeper::finishFetch);
    emit refreshStarted();
}

void RateKeeper::readFeed()
{
    // Read as it comes, so that an endless answer is cut at the cap instead
    // of being buffered whole.
    m_document += m_reply->readAll();
    if (m_document.size() > m_settings.maxFeedSize) {
        m_reply->setProperty("tooLarge", true);
        m_reply->abort();
    }
}

void RateKeeper::finishFetch()
{
    QNetworkReply *reply = std::exchange(m_reply, nullptr);
    reply->deleteLater();
    // Whatever comes of it, the requests that waited for it are answered
    // once its outcome is there to read.
    const auto settled = qScopeGuard([this] {
        m_fetching.store(false, std::memory_order_release);
        emit waitOver();
    });
    const QString source = m_settings.feed.toDisplayString();

    if (reply->property("tooLarge").toBool()) {
        fail(u"%1 envía más de %2 bytes"_s.arg(source).arg(m_settings.maxFeedSize));
        return;
    }
    // Qt cancels a transfer that stays silent beyond its time-out, and tells
    // no more than "cancelled": no other fetch is cancelled while the keeper
    // still listens to it.
    if (reply->error() == QNetworkReply::OperationCanceledError
        || reply->error() == QNetworkReply::TimeoutError) {
        fail(u"%1: tiempo de espera agotado, %2 s sin respuesta"_s.arg(source).arg(
            std::chrono::duration_cast<std::chrono::seconds>(m_settings.transferTimeout).count()));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        fail(u"%1: %2"_s.arg(source, reply->errorString()));
        return;
    }
    m_document += reply->readAll();
    const Result<RateTable> read = readEcbFeed(m_document);
    m_document.clear();
    if (!read) {
        fail(u"%1 no trae cambios válidos: %2"_s.arg(source, read.error()));
        return;
    }

    const RateTable &rates = *read;
    const QDateTime fetchedAt = m_clock.nowUtc();
    adopt(rates, fetchedAt);
    logLine(u"Cambios del BCE del %1 (%2 divisas) obtenidos de %3"_s
                .arg(rates.referenceDate.toString(Qt::ISODate))
                .arg(rates.perEuro.size())
                .arg(source));
    if (const Result<void> saved = m_cache.save({rates, fetchedAt, source}); !saved)
        logLine(u"No se pudo guardar la copia de los cambios: %1"_s.arg(saved.error()));
    emit refreshFinished(true);
}

void RateKeeper::fail(const QString &why)
{
    m_document.clear();
    const std::shared_ptr<const RateTable> held = current();
    if (held) {
        logLine(u"No se pudieron actualizar los cambios (%1); se siguen usando los del %2"_s.arg(
            why, held->referenceDate.toString(Qt::ISODate)));
    } else {
        {
            const QMutexLocker lock(&m_failureMutex);
            m_failure = why;
            if (m_history.failuresWithoutRates == 0)
                m_failingSince = m_history.lastAttempt;
        }
        ++m_history.failuresWithoutRates;
        const std::chrono::seconds wait = RefreshPolicy::waitAfter(m_history);
        logLine(u"No se pudieron obtener los cambios (%1); aún no hay cambios, se vuelven a "
                u"pedir dentro de %2 s"_s.arg(why)
                    .arg(wait.count()));
        // The minute's checks would try again up to a minute late.
        if (m_checks.isActive())
            scheduleRetry();
    }
    emit refreshFinished(false);
}

void RateKeeper::adopt(const RateTable &rates, const QDateTime &fetchedAt)
{
    m_history.referenceDate = rates.referenceDate;
    m_history.fetchedAt = fetchedAt;
    m_history.failuresWithoutRates = 0;
    {
        const QMutexLocker lock(&m_failureMutex);
        m_failure.clear();
        m_failingSince = QDateTime();
    }
    m_retry.stop();
    m_rates.store(std::make_shared<const RateTable>(rates), std::memory_order_release);
}
