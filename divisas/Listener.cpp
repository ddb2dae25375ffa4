#include "divisas/Listener.h"

#include <QCoreApplication>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

QString lastSocketError()
{
#ifdef Q_OS_WIN
    return u"error de Winsock %1"_s.arg(WSAGetLastError());
#else
    return QString::fromLocal8Bit(std::strerror(errno));
#endif
}

void closeDescriptor(qintptr descriptor)
{
#ifdef Q_OS_WIN
    ::closesocket(static_cast<SOCKET>(descriptor));
#else
    ::close(static_cast<int>(descriptor));
#endif
}

std::optional<ListenAddress> boundAddress(qintptr descriptor)
{
    sockaddr_storage storage{};
    socklen_t length = sizeof(storage);
    if (::getsockname(static_cast<int>(descriptor), reinterpret_cast<sockaddr *>(&storage), &length)
        != 0)
        return std::nullopt;
    const QHostAddress address(reinterpret_cast<const sockaddr *>(&storage));
    if (address.isNull())
        return std::nullopt;
    quint16 port = 0;
    if (storage.ss_family == AF_INET)
        port = ntohs(reinterpret_cast<const sockaddr_in *>(&storage)->sin_port);
    else if (storage.ss_family == AF_INET6)
        port = ntohs(reinterpret_cast<const sockaddr_in6 *>(&storage)->sin6_port);
    else
        return std::nullopt;
    return ListenAddress{address, port};
}

} // namespace

std::optional<ListenAddress> parseListenAddress(const QString &text)
{
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    QString host = text.left(colon);
    const QString portText = text.mid(colon + 1);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    else if (host.contains(u':'))
        return std::nullopt; // an IPv6 address needs its brackets
    bool isNumber = false;
    const uint port = portText.toUInt(&isNumber);
    QHostAddress address;
    if (!isNumber || port > 65535 || !address.setAddress(host))
        return std::nullopt;
    return ListenAddress{address, static_cast<quint16>(port)};
}

QString listenAddressText(const ListenAddress &address)
{
    const QString host = address.address.protocol() == QAbstractSocket::IPv6Protocol
                             ? u"[%1]"_s.arg(address.address.toString())
                             : address.address.toString();
    return u"%1:%2"_s.arg(host).arg(address.port);
}

std::variant<ListeningSocket, QString> openListeningSocket(const ListenAddress &address)
{
#ifdef Q_OS_WIN
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
#endif
    const bool isIpv6 = address.address.protocol() == QAbstractSocket::IPv6Protocol;
    const auto descriptor =
        static_cast<qintptr>(::socket(isIpv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0));
    if (descriptor < 0)
        return u"no se puede crear el socket: %1"_s.arg(lastSocketError());

    const auto fail = [&](const QString &what) {
        QString reason =
            u"no se puede %1 %2: %3"_s.arg(what, listenAddressText(address), lastSocketError());
        closeDescriptor(descriptor);
        return reason;
    };
#ifndef Q_OS_WIN
    // A restarted service must not wait for its old connections to time out.
    const int on = 1;
    ::setsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
#endif
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (isIpv6) {
        auto *ipv6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        ipv6->sin6_family = AF_INET6;
        ipv6->sin6_port = htons(address.port);
        const Q_IPV6ADDR bytes = address.address.toIPv6Address();
        std::memcpy(&ipv6->sin6_addr, &bytes, sizeof(bytes));
        length = sizeof(sockaddr_in6);
    } else {
        auto *ipv4 = reinterpret_cast<sockaddr_in *>(&storage);
        ipv4->sin_family = AF_INET;
        ipv4->sin_port = htons(address.port);
        ipv4->sin_addr.s_addr = htonl(address.address.toIPv4Address());
        length = sizeof(sockaddr_in);
    }
    if (::bind(static_cast<int>(descriptor), reinterpret_cast<const sockaddr *>(&storage), length)
        != 0)
        return fail(u"escuchar en"_s);
    if (::listen(static_cast<int>(descriptor), SOMAXCONN) != 0)
        return fail(u"escuchar en"_s);
    const std::optional<ListenAddress> bound = boundAddress(descriptor);
    if (!bound)
        return fail(u"saber la dirección de"_s);
    return ListeningSocket{descriptor, *bound};
}

std::variant<std::monostate, ListeningSocket, QString> takeActivatedSocket()
{
#ifdef Q_OS_WIN
    return std::monostate{};
#else
    const QByteArray pid = qgetenv("LISTEN_PID");
    const QByteArray count = qgetenv("LISTEN_FDS");
    qunsetenv("LISTEN_PID");
    qunsetenv("LISTEN_FDS");
    qunsetenv("LISTEN_FDNAMES");
    if (pid.isEmpty() || pid.toLongLong() != QCoreApplication::applicationPid())
        return std::monostate{};
    if (count != "1")
        return u"systemd pasa %1 sockets (LISTEN_FDS) y el servicio espera uno"_s.arg(
            QString::fromLatin1(count));

    constexpr int firstPassedDescriptor = 3;
    int type = 0;
    int listening = 0;
    socklen_t size = sizeof(type);
    const bool isStream =
        ::getsockopt(firstPassedDescriptor, SOL_SOCKET, SO_TYPE, &type, &size) == 0
        && type == SOCK_STREAM;
    size = sizeof(listening);
    const bool listens =
        ::getsockopt(firstPassedDescriptor, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0
        && listening != 0;
    const std::optional<ListenAddress> bound = boundAddress(firstPassedDescriptor);
    if (!isStream || !listens || !bound)
        return u"el socket que pasa systemd no es un socket TCP a la escucha"_s;
    return ListeningSocket{firstPassedDescriptor, *bound};
#endif
}
