/*
 * Loads Qt's Spanish base translation on the first lookup and answers every later lookup from it.
 */
#include "platform/QtTranslation.h"

#include <QLibraryInfo>

using namespace Qt::StringLiterals;

QString TQtTranslation::translate(const char *context, const char *sourceText,
                                  const char *disambiguation, int n) const
{
    // call_once loads the file once even when several threads ask first; a failed load is not
    // retried.
    std::call_once(m_read, [this] {
        (void)m_texts.load(u"qtbase_es"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    });
    return m_texts.translate(context, sourceText, disambiguation, n);
}
