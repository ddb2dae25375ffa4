#pragma once

#include "divisas/Result.h"

#include <QHostAddress>
#include <QString>

#include <optional>

// Where the service listens: an IP address (IPv6 in brackets) and a port;
// port 0 lets the system choose a free one.
struct ListenAddress
{
    QHostAddress address;
    quint16 port = 0;
};

std::optional<ListenAddress> parseListenAddress(const QString &text);
QString listenAddressText(const ListenAddress &address);

// A socket that listens, ready for the HTTP server, and the address it is
// bound to.
struct ListeningSocket
{
    qintptr descriptor = -1;
    ListenAddress boundTo;
};

// systemd's socket activation: when LISTEN_PID names this process, the one
// TCP socket passed in LISTEN_FDS (descriptor 3). Nothing when the service
// was not started that way; a failure with a Spanish reason when it was but
// the socket is unusable. The variables are removed either way, so that nothing the
// service might start takes them for its own. libmicrohttpd takes the socket
// as it is given, so the checks that it is a listening TCP socket, and the
// address that the service names, are made here.
Result<std::optional<ListeningSocket>> takeActivatedSocket();
