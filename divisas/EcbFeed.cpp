/*
 * Reads the ECB daily reference-rate document into a RateTable of units per euro with one
 * reference date. FeedReader expects a gesmes Envelope root holding Cube elements three deep: an
 * outer Cube, one Cube with a time attribute, and one Cube per currency with currency and rate
 * attributes, while other elements are skipped. Any mistake throws, and readEcbFeed turns
 * FeedError or StrictXml::Error into a failure.
 */
#include "divisas/EcbFeed.h"

#include "xml/StrictXml.h"

#include <QXmlStreamReader>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView gesmesNamespace = u"http://www.gesmes.org/xml/2002-08-01";
constexpr QStringView ratesNamespace = u"http://www.ecb.int/vocabulary/2002-08-01/eurofxref";

struct FeedError
{
    QString text;
};

bool isCurrencyCode(QStringView code)
{
    // Exactly three ASCII capital letters: "USD" passes, "usd" and "US$" do not.
    if (code.size() != 3)
        return false;
    for (QChar c : code) {
        if (c < u'A' || c > u'Z')
            return false;
    }
    return true;
}

class FeedReader
{
public:
    explicit FeedReader(const QByteArray &document)
        : m_xml(document)
    {
    }

    RateTable read()
    {
        enterRoot();
        RateTable table;
        while (StrictXml::nextChildElement(m_xml)) {
            if (isCube())
                readOuterCube(table);
            else
                StrictXml::skipCurrentElement(m_xml);
        }
        // The rest of the document is checked once the root has been read; a table without a date
        // or without rates is refused only after that.
        StrictXml::readToEnd(m_xml);
        if (!table.referenceDate.isValid())
            fail(u"el documento no trae la fecha de referencia de los cambios"_s);
        if (table.perEuro.isEmpty())
            fail(u"el documento no trae ningún cambio"_s);
        return table;
    }

private:
    [[noreturn]] void fail(const QString &text) { throw FeedError{text}; }

    bool isCube() const
    {
        return m_xml.namespaceUri() == ratesNamespace && m_xml.name() == u"Cube";
    }

    void enterRoot()
    {
        StrictXml::enterRoot(m_xml);
        if (m_xml.namespaceUri() != gesmesNamespace || m_xml.name() != u"Envelope")
            fail(u"el documento no es el de los cambios de referencia del BCE "
                 u"(empieza por «%1»)"_s.arg(m_xml.qualifiedName().toString()));
    }

    void readOuterCube(RateTable &table)
    {
        while (StrictXml::nextChildElement(m_xml)) {
            // A Cube without time at this level is skipped with its children.
            if (!isCube() || !m_xml.attributes().hasAttribute(u"time"_s)) {
                StrictXml::skipCurrentElement(m_xml);
                continue;
            }
            // A second dated Cube is an error rather than a merge, so the table always holds a
            // single date.
            if (table.referenceDate.isValid())
                fail(u"el documento trae cambios de más de una fecha"_s);
            const QString time = m_xml.attributes().value(u"time"_s).toString();
            // ISO form, year-month-day; anything else leaves the date invalid.
            table.referenceDate = QDate::fromString(time, Qt::ISODate);
            if (!table.referenceDate.isValid())
                fail(u"la fecha de referencia «%1» no es válida"_s.arg(time));
            readRates(table);
        }
    }

    void readRates(RateTable &table)
    {
        while (StrictXml::nextChildElement(m_xml)) {
            if (!isCube()) {
                StrictXml::skipCurrentElement(m_xml);
                continue;
            }
            const QString code = m_xml.attributes().value(u"currency"_s).toString();
            const QString text = m_xml.attributes().value(u"rate"_s).toString();
            // An absent currency attribute reads as empty and fails here; EUR is refused because
            // every rate is already per euro.
            if (!isCurrencyCode(code) || code == u"EUR"_s)
                fail(u"«%1» no es un código de divisa válido (línea %2)"_s.arg(code).arg(
                    m_xml.lineNumber()));
            // Read in the C locale: "." for the decimals, so a decimal comma
            // fails; it also takes "inf" and "nan", which the finiteness test
            // below throws out.
            bool ok = false;
            const double rate = text.toDouble(&ok);
            if (!ok || !std::isfinite(rate) || rate <= 0)
                fail(u"el cambio de %1, «%2», no es un número positivo"_s.arg(code, text));
            // A repeated code fails instead of overwriting the first rate.
            if (table.perEuro.contains(code))
                fail(u"el documento trae dos veces el cambio de %1"_s.arg(code));
            table.perEuro.insert(code, rate);
            // Moves past this Cube's end tag, skipping anything inside it.
            StrictXml::skipCurrentElement(m_xml);
        }
    }

    QXmlStreamReader m_xml;
};

} // namespace

Result<RateTable> readEcbFeed(const QByteArray &document)
{
    try {
        return FeedReader(document).read();
    } catch (const FeedError &error) {
        return failure(error.text);
    } catch (const StrictXml::Error &error) {
        return failure(error.text(u"el documento trae una declaración de tipo de documento (DTD), "
                                  u"que no se admite"_s));
    }
}
