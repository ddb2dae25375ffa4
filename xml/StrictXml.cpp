/*
 * Implements the strict steps by passing every token through readNext, which throws on a document
 * type declaration; each walking step then calls check, so a parse fault also throws Error with
 * the reader's line and column.
 */
#include "xml/StrictXml.h"

using namespace Qt::StringLiterals;

namespace StrictXml {

QString Error::position() const
{
    return u"línea %1, columna %2"_s.arg(line).arg(column);
}

QString Error::text(const QString &documentType, const QString &malformed) const
{
    // A declaration carries no reason, so the caller's own wording stands alone.
    if (kind == Kind::DocumentType)
        return documentType;
    return malformed.arg(position(), reason);
}

QXmlStreamReader::TokenType readNext(QXmlStreamReader &xml)
{
    const QXmlStreamReader::TokenType token = xml.readNext();
    // Thrown when the token is read, before any entity it declares can be expanded.
    if (token == QXmlStreamReader::DTD)
        throw Error{Error::Kind::DocumentType, xml.lineNumber(), xml.columnNumber(), QString()};
    return token;
}

void enterRoot(QXmlStreamReader &xml)
{
    while (!xml.atEnd()) {
        if (readNext(xml) == QXmlStreamReader::StartElement)
            return;
    }
    check(xml);
}

bool nextChildElement(QXmlStreamReader &xml)
{
    while (!xml.atEnd()) {
        switch (readNext(xml)) {
        case QXmlStreamReader::StartElement:
            return true;
        case QXmlStreamReader::EndElement:
            // This end tag is the parent's own.
            return false;
        default:
            break;
        }
    }
    check(xml);
    return false;
}

void skipCurrentElement(QXmlStreamReader &xml)
{
    // depth starts at 1 for the current element: from a's start, <a><b/></a> goes 1, 2, 1, 0,
    // stopping after a's end.
    for (int depth = 1; depth > 0 && !xml.atEnd();) {
        switch (readNext(xml)) {
        case QXmlStreamReader::StartElement:
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    check(xml);
}

void readToEnd(QXmlStreamReader &xml)
{
    while (!xml.atEnd())
        readNext(xml);
    // Ending without a fault returns normally.
    check(xml);
}

void check(const QXmlStreamReader &xml)
{
    if (xml.hasError())
        fail(xml);
}

void fail(const QXmlStreamReader &xml)
{
    throw Error{Error::Kind::Malformed, xml.lineNumber(), xml.columnNumber(), xml.errorString()};
}

} // namespace StrictXml
