#pragma once

#include <QString>
#include <QXmlStreamReader>

// The steps every reader of outside XML takes the same way, over a
// QXmlStreamReader the reader keeps. A document type declaration is refused
// wherever it stands, when it is met and so before anything it declares can be
// used; this also shuts out entity expansion. The document must be well formed
// to its last byte, even when all that is wanted came before a fault. Each
// step throws StrictXml::Error; the reader catches it once and words it with
// text().
//
// Qt's reader takes a declaration even inside the root element and expands
// the entities it declares in the text that follows, and its own
// readNextStartElement and skipCurrentElement step over one without a word:
// hence nextChildElement and skipCurrentElement below, which do what those do
// through this readNext. Its readElementText already fails on a declaration.
namespace StrictXml {

struct Error
{
    enum class Kind { DocumentType, Malformed };

    Kind kind;
    qint64 line;
    qint64 column;
    // Qt's description of what is malformed; empty for a document type.
    QString reason;

    // "línea L, columna C", where the reader stopped.
    QString position() const;
    // The reader's words for it: `documentType` for a declaration; for a
    // malformed document `malformed`, its %1 the position and %2 the reason.
    QString text(const QString &documentType,
                 const QString &malformed = QStringLiteral("XML mal formado en la %1: %2")) const;
};

// The next token; a document type declaration throws.
QXmlStreamReader::TokenType readNext(QXmlStreamReader &xml);

// Reads up to the start of the root element, which the caller then checks.
void enterRoot(QXmlStreamReader &xml);

// Moves to the next child element of the current one; false at its end.
bool nextChildElement(QXmlStreamReader &xml);

// Reads past the end of the current element.
void skipCurrentElement(QXmlStreamReader &xml);

// Reads what is left of the document, which must be well formed to its end.
void readToEnd(QXmlStreamReader &xml);

// Throws if the reader has met a fault.
void check(const QXmlStreamReader &xml);

// Throws the reader's fault, where it stands.
[[noreturn]] void fail(const QXmlStreamReader &xml);

} // namespace StrictXml
