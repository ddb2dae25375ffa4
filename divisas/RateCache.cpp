/*
 * Keeps the last fetched rate table as cambios.json in one folder. load treats a missing file as
 * no copy. It treats an unreadable, oversized or malformed file as a failure with a Spanish
 * reason. save writes the same fields that load reads back, through QSaveFile.
 */
#include "divisas/RateCache.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Far above any real copy (a few kilobytes), so that a stray file put in its
// place is not read whole.
constexpr qint64 maxFileSize = 1 << 20;

} // namespace

RateCache::RateCache(const QString &folder)
    : m_folder(folder)
{
}

QString RateCache::filePath() const
{
    return QDir(m_folder).filePath(u"cambios.json"_s);
}

Result<std::optional<RateCache::Entry>> RateCache::load() const
{
    QFile file(filePath());
    // No file gives an empty optional, not a failure.
    if (!file.exists())
        return std::optional<Entry>();
    if (!file.open(QIODevice::ReadOnly)) {
        return failure(u"no se puede leer %1: %2"_s.arg(file.fileName(), file.errorString()));
    }
    if (file.size() > maxFileSize) {
        return failure(
            u"%1 es demasiado grande para ser una copia de los cambios"_s.arg(file.fileName()));
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    const auto invalid = [&](const QString &why) {
        return failure(u"la copia %1 no vale (%2)"_s.arg(file.fileName(), why));
    };
    if (error.error != QJsonParseError::NoError)
        return invalid(error.errorString());

    // A document that is not an object yields an empty object here, which then fails on its
    // missing dates.
    const QJsonObject object = document.object();
    Entry entry;
    entry.rates.referenceDate =
        QDate::fromString(object.value(u"referenceDate"_s).toString(), Qt::ISODate);
    entry.fetchedAt =
        QDateTime::fromString(object.value(u"fetchedAt"_s).toString(), Qt::ISODateWithMs);
    entry.source = object.value(u"source"_s).toString();
    if (!entry.rates.referenceDate.isValid() || !entry.fetchedAt.isValid())
        return invalid(u"sin fecha de referencia o de obtención"_s);
    // Kept in UTC, as Entry::fetchedAt promises, whatever offset the file carried.
    entry.fetchedAt = entry.fetchedAt.toUTC();

    const QJsonObject rates = object.value(u"rates"_s).toObject();
    for (auto it = rates.constBegin(); it != rates.constEnd(); ++it) {
        const double rate = it.value().toDouble(-1);
        if (it.key().size() != 3 || !std::isfinite(rate) || rate <= 0)
            return invalid(u"cambio de «%1» no válido"_s.arg(it.key()));
        entry.rates.perEuro.insert(it.key(), rate);
    }
    if (entry.rates.perEuro.isEmpty())
        return invalid(u"sin cambios"_s);
    return std::optional<Entry>(std::move(entry));
}

Result<void> RateCache::save(const Entry &entry) const
{
    if (!QDir().mkpath(m_folder))
        return failure(u"no se puede crear la carpeta %1"_s.arg(m_folder));
    QJsonObject rates;
    for (auto it = entry.rates.perEuro.constBegin(); it != entry.rates.perEuro.constEnd(); ++it)
        rates.insert(it.key(), it.value());
    const QJsonObject object{
        {u"referenceDate"_s, entry.rates.referenceDate.toString(Qt::ISODate)},
        {u"fetchedAt"_s, entry.fetchedAt.toUTC().toString(Qt::ISODateWithMs)},
        {u"source"_s, entry.source},
        {u"rates"_s, rates},
    };

    // QSaveFile writes to a temporary file and puts it in place only at commit, so a failed write
    // leaves the previous copy untouched.
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly))
        return failure(u"no se puede escribir %1: %2"_s.arg(file.fileName(), file.errorString()));
    // The write's result is not checked; a write error makes commit fail instead.
    file.write(QJsonDocument(object).toJson());
    if (!file.commit())
        return failure(u"no se puede escribir %1: %2"_s.arg(file.fileName(), file.errorString()));
    return {};
}
