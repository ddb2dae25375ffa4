#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace divisas::test {

// A POST to the service and what came back, read just enough to check it:
// the result's text, or the fault's code and text, and the date the answer
// gives its rate.
struct SoapReply
{
    int status = 0;
    QByteArray lastModified; // empty without the header
    QByteArray body;
    QString result;
    QString faultCode;
    QString faultString;
};

using Headers = QList<QPair<QByteArray, QByteArray>>;

QByteArray conversionRateEnvelope(const QString &from, const QString &to);
Headers soapHeaders();

// Waits for the answer on the event loop; fails the test after 30 s.
SoapReply post(const QUrl &url, const QByteArray &body, const Headers &headers = soapHeaders());
SoapReply conversionRate(const QUrl &url, const QString &from, const QString &to);
QByteArray get(const QUrl &url, int *status);

} // namespace divisas::test
