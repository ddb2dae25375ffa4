#pragma once

#include <QTranslator>

#include <mutex>

// Qt's own texts in Spanish (dialog buttons, the display's context menu,
// network errors, the command line's headings), read from Qt's translation
// the first time Qt asks for one of them: most runs of the calculator show
// none, and a translation once read holds memory for the rest of the run.
// Without the translation installed they stay in English; nothing else
// changes.
class TQtTranslation final : public QTranslator
{
public:
    using QTranslator::QTranslator;

    // Qt may ask from any thread: network errors are worded in Qt's HTTP
    // thread.
    QString translate(const char *context, const char *sourceText,
                      const char *disambiguation = nullptr, int n = -1) const override;

private:
    mutable std::once_flag m_read;
    mutable QTranslator m_texts;
};
