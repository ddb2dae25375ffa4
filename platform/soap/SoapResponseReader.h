#pragma once

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

// Reads the answer to a document-style SOAP 1.1 call. Elements are matched by
// namespace URI and local name, so any prefix (or a default namespace) reads
// the same. The whole document must be well formed; a document type
// declaration is refused before anything it declares can be used, which also
// shuts out entity expansion.
class TSOAPResponseReader
{
public:
    // `nameSpace` is the interface's namespace: the body's response element
    // must be in it, and the result element `resultName` in it or in none.
    TSOAPResponseReader(const QByteArray &answer, const QString &nameSpace,
                        const QString &resultName);

    // The text of the result element. A SOAP fault throws ERemotableException;
    // anything else that is not such an answer throws ESOAPAnswerException.
    QString result();

private:
    QString readAnswer();
    void enterEnvelope();
    void enterBody();
    [[noreturn]] void throwFault();
    QString readResult();
    bool isElement(QStringView nameSpace, QStringView name) const;
    bool isFaultPart(QStringView name) const;
    [[noreturn]] void fail(const QString &what) const;

    QXmlStreamReader m_xml;
    QString m_nameSpace;
    QString m_resultName;
    bool m_empty;
};
