#pragma once

#include "divisas/RateTable.h"
#include "divisas/Result.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The last good rates on disk, so that a restarted service answers at once
// and an unreachable feed leaves the rates it had. One JSON file in the
// cache folder, replaced whole on every save: a reader sees the old copy or
// the new one, never half of each.
class RateCache
{
public:
    struct Entry
    {
        RateTable rates;
        QDateTime fetchedAt; // UTC
        QString source;
    };

    explicit RateCache(const QString &folder);

    QString filePath() const;

    // Nothing when there is no copy yet; a failure with the reason when
    // there is one that cannot be read.
    Result<std::optional<Entry>> load() const;

    // Creates the folder when needed.
    Result<void> save(const Entry &entry) const;

private:
    QString m_folder;
};
