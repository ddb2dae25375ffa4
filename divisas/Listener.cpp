/*
 * Reads and writes the host:port text of a listen address, and takes the socket systemd passes: it
 * checks that there is exactly one, that it is a listening TCP socket, and reads back the address
 * it is bound to.
 */
#include "divisas/Listener.h"

#include <QCoreApplication>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

using namespace Qt::StringLiterals;

namespace {

#ifndef Q_OS_WIN
// Where a socket that systemd passed is bound.
std::optional<ListenAddress> boundAddress(qintptr descriptor)
{
    sockaddr_storage storage{};
    socklen_t length = sizeof(storage);
    if (::getsockname(static_cast<int>(descriptor), reinterpret_cast<sockaddr *>(&storage), &length)
        != 0)
        return std::nullopt;
    // The address comes from the sockaddr itself; one that does not read as an address gives none.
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
#endif

} // namespace

std::optional<ListenAddress> parseListenAddress(const QString &text)
{
    // The last colon splits host from port, so "[::1]:8080" gives "[::1]" and "8080"; no colon, or
    // a colon first, leaves no host.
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
    // A port text that is empty or not a whole number fails toUInt; port 0 is taken.
    if (!isNumber || port > 65535 || !address.setAddress(host))
        return std::nullopt;
    return ListenAddress{address, static_cast<quint16>(port)};
}

QString listenAddressText(const ListenAddress &address)
{
    // IPv6 gets its brackets back, so that the text reads again through parseListenAddress.
    const QString host = address.address.protocol() == QAbstractSocket::IPv6Protocol
                             ? u"[%1]"_s.arg(address.address.toString())
                             : address.address.toString();
    return u"%1:%2"_s.arg(host).arg(address.port);
}

Result<std::optional<ListeningSocket>> takeActivatedSocket()
{
#ifdef Q_OS_WIN
    // Windows has no socket activation here: never a socket.
    return std::optional<ListeningSocket>();
#else
    const QByteArray pid = qgetenv("LISTEN_PID");
    const QByteArray count = qgetenv("LISTEN_FDS");
    // Cleared whatever they hold, so that processes the service starts do not take the socket for
    // theirs.
    qunsetenv("LISTEN_PID");
    qunsetenv("LISTEN_FDS");
    qunsetenv("LISTEN_FDNAMES");
    // Variables meant for another process mean no socket, which is no error.
    if (pid.isEmpty() || pid.toLongLong() != QCoreApplication::applicationPid())
        return std::optional<ListeningSocket>();
    if (count != "1")
        return failure(u"systemd pasa %1 sockets (LISTEN_FDS) y el servicio espera uno"_s.arg(
            QString::fromLatin1(count)));

    // systemd passes its sockets from descriptor 3 on.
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
        return failure(u"el socket que pasa systemd no es un socket TCP a la escucha"_s);
    return std::optional<ListeningSocket>(ListeningSocket{firstPassedDescriptor, *bound});
#endif
}
