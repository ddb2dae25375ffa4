/*
 * Collects the header fields of one HTTP request and judges whether its framing is unambiguous:
 * one Host, no conflicting Content-Length or Transfer-Encoding, and no control bytes in names or
 * values. Every field must pass through addHeader before fault, hidesBytes or contentLength are
 * asked. fault returns the first Spanish reason it finds, in a fixed order, or nothing.
 */
#include "divisas/RequestFraming.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

bool isNamed(QByteArrayView name, QByteArrayView standard)
{
    // Clients write the names as the standards spell them, nearly always.
    return name.size() == standard.size()
           && (std::memcmp(name.data(), standard.data(), size_t(name.size())) == 0
               || name.compare(standard, Qt::CaseInsensitive) == 0);
}

bool isControl(unsigned byte)
{
    return byte < 0x20 || byte == 0x7f;
}

} // namespace

void RequestFraming::addHeader(QByteArrayView name, QByteArrayView value)
{
    // A space or control byte in a field name would make a proxy in front
    // read another header than the one read here.
    for (const char byte : name) {
        if (isControl(static_cast<unsigned char>(byte)) || byte == ' ')
            m_badName = true;
    }
    // A CR that no LF follows stays in the value, where a proxy in front may
    // take it for the end of the line.
    if (value.contains('\r') || value.contains('\n') || value.contains('\0'))
        m_badValue = true;
    // Each field is counted as name, two separator bytes, value and CRLF; hidesBytes compares the
    // total with the bytes received.
    m_fieldBytes += size_t(name.size()) + 2 + size_t(value.size()) + 2;
    if (isNamed(name, "Host")) {
        ++m_hosts;
    } else if (isNamed(name, "Content-Length")) {
        // Repeats pass only with the same trimmed value: 10 then 10 passes, while 10 then 12 sets
        // m_lengthsDiffer.
        if (m_lengths++ > 0 && value.trimmed() != m_length)
            m_lengthsDiffer = true;
        m_length = value.trimmed();
    } else if (isNamed(name, "Transfer-Encoding")) {
        ++m_encodings;
        m_encoding = value.trimmed();
    } else if (isNamed(name, "Content-Type")) {
        m_contentType = value;
    } else if (isNamed(name, "SOAPAction")) {
        // A null value is stored as an empty non-null view, so an empty SOAPAction header can be
        // told apart from none.
        m_soapAction = value.isNull() ? QByteArrayView("", 0) : value;
    }
}

std::optional<QString> RequestFraming::fault(bool isHttp10) const
{
    if (m_badName)
        return u"un nombre de cabecera lleva espacios o caracteres de control"_s;
    if (m_badValue)
        return u"el valor de una cabecera lleva NUL, CR o LF"_s;
    // HTTP/1.0 may omit Host, but no version may send two.
    if (m_hosts > 1 || (m_hosts == 0 && !isHttp10))
        return u"una petición HTTP/1.1 lleva exactamente una cabecera Host"_s;
    if (m_encodings > 0 && isHttp10)
        return u"HTTP/1.0 no admite Transfer-Encoding"_s;
    if (m_encodings > 0 && m_lengths > 0)
        return u"lleva Content-Length y Transfer-Encoding a la vez"_s;
    // There must be exactly one Transfer-Encoding field whose whole value is chunked, so "gzip,
    // chunked" is refused.
    if (m_encodings > 1
        || (m_encodings == 1 && m_encoding.compare("chunked", Qt::CaseInsensitive) != 0))
        return u"el servicio solo admite la codificación de transferencia «chunked»"_s;
    if (m_lengthsDiffer)
        return u"lleva varias cabeceras Content-Length distintas"_s;
    return std::nullopt;
}

bool RequestFraming::hidesBytes(size_t requestLine, size_t received) const
{
    // The request line, each field and the closing blank line each end in CRLF. A 20-byte line and
    // 30 field bytes allow 54 bytes, and anything more came in without being reported as a field.
    return received > requestLine + 2 + m_fieldBytes + 2;
}

std::optional<qlonglong> RequestFraming::contentLength() const
{
    bool isNumber = false;
    const qlonglong length = m_length.toLongLong(&isNumber);
    if (m_lengths == 0 || !isNumber)
        return std::nullopt;
    return length;
}

bool RequestFraming::targetHasControlBytes(const char *target)
{
    for (const char *at = target; *at; ++at) {
        const auto byte = static_cast<unsigned char>(*at);
        if (isControl(byte) || byte == ' ')
            return true;
        // Percent escapes are decoded too, so %0A or %7F counts like the raw byte. %20 is not a
        // control byte and passes, although a raw space does not.
        if (byte == '%' && std::isxdigit(static_cast<unsigned char>(at[1]))
            && std::isxdigit(static_cast<unsigned char>(at[2]))) {
            const char hex[3] = {at[1], at[2], 0};
            if (isControl(static_cast<unsigned>(std::strtoul(hex, nullptr, 16))))
                return true;
        }
    }
    return false;
}
