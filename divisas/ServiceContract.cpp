/*
 * Reads the built-in WSDL once from the program's resources and hands out copies, or copies with
 * the port address replaced. It also takes from it the codes of the Currency enumeration, which
 * currencyCodes and isCurrencyCode each keep in a static after their first call.
 */
#include "divisas/ServiceContract.h"

#include <QFile>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace ServiceContract {

namespace {

// Where the file gives the address of its one port, which each service
// replaces by its own.
constexpr QByteArrayView locationStart = "<soap:address location=\"";

QStringList readCurrencyCodes(const QByteArray &wsdl)
{
    constexpr QStringView schemaNamespace = u"http://www.w3.org/2001/XMLSchema";
    QStringList codes;
    QXmlStreamReader xml(wsdl);
    bool inCurrency = false;
    while (!xml.atEnd()) {
        xml.readNext();
        // Each schema simpleType start tag sets whether that type is the one named Currency. Its
        // end tag clears the flag, so enumerations of any other simple type are never taken.
        if (xml.isStartElement() && xml.namespaceUri() == schemaNamespace) {
            if (xml.name() == u"simpleType")
                inCurrency = xml.attributes().value(u"name"_s) == u"Currency";
            else if (inCurrency && xml.name() == u"enumeration")
                codes.append(xml.attributes().value(u"value"_s).toString());
        } else if (xml.isEndElement() && xml.name() == u"simpleType") {
            inCurrency = false;
        }
    }
    // The file is part of the program: a fault here is a fault of the build.
    Q_ASSERT(!xml.hasError());
    return codes;
}

} // namespace

QByteArray wsdl()
{
    static const QByteArray text = [] {
        QFile file(u":/divisas/CurrencyConvertor.wsdl"_s);
        [[maybe_unused]] const bool opened = file.open(QIODevice::ReadOnly);
        Q_ASSERT(opened);
        return file.readAll();
    }();
    return text;
}

QByteArray wsdlFor(const QString &endpoint)
{
    QByteArray text = wsdl();
    // The address runs from just after the quote that opens location up to the next quote.
    // Escaping the endpoint keeps a quote or ampersand in it from ending the attribute early.
    const qsizetype start = text.indexOf(locationStart) + locationStart.size();
    const qsizetype end = text.indexOf('"', start);
    return text.replace(start, end - start, endpoint.toHtmlEscaped().toUtf8());
}

const QStringList &currencyCodes()
{
    static const QStringList codes = readCurrencyCodes(wsdl());
    return codes;
}

bool isCurrencyCode(const QString &code)
{
    static const QSet<QString> codes(currencyCodes().cbegin(), currencyCodes().cend());
    return codes.contains(code);
}

} // namespace ServiceContract
