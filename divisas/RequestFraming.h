#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// What a request's line and headers say of where it ends, read as the
// server meets them, and the rules of HTTP/1.1 (RFC 9112) that libmicrohttpd
// does not keep itself: a request that breaks one could be read otherwise by
// a proxy in front, which would then take what follows it for another
// request. The texts stay where the server keeps them.
class RequestFraming
{
public:
    // One header field, its value as received.
    void addHeader(QByteArrayView name, QByteArrayView value);

    // Why the request must be refused, in Spanish; nothing when it may be read.
    std::optional<QString> fault(bool isHttp10) const;

    // Whether the request line and headers, `received` bytes as the client
    // sent them (libmicrohttpd's MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE),
    // hold bytes that the fields read do not show: libmicrohttpd ends a
    // field at a NUL and joins a folded line to the one before, both without
    // a word. Written as HTTP/1.1 clients write them (one space after each
    // colon, CRLF), the fields fill the header exactly; a byte more is one
    // hidden. `requestLine` is the line without its CRLF.
    bool hidesBytes(size_t requestLine, size_t received) const;

    // The declared body length, when there is one that is a number.
    std::optional<qlonglong> contentLength() const;
    QByteArrayView contentType() const { return m_contentType; }
    // Null when there is no SOAPAction header.
    QByteArrayView soapAction() const { return m_soapAction; }

    // A byte that has no place in a request target: control bytes and white
    // space, raw or percent-encoded (an encoded NUL cuts the decoded path
    // short, so that "/x%00.txt" reads as "/x").
    static bool targetHasControlBytes(const char *target);

private:
    int m_hosts = 0;
    int m_lengths = 0;
    bool m_lengthsDiffer = false;
    QByteArrayView m_length;
    int m_encodings = 0;
    QByteArrayView m_encoding;
    bool m_badName = false;
    bool m_badValue = false;
    size_t m_fieldBytes = 0; // every field as "name: value\r\n"
    QByteArrayView m_contentType;
    QByteArrayView m_soapAction;
};
