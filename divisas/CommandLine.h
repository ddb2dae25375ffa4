#pragma once

#include "divisas/Listener.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <variant>

// The service's command line, and what its exit code says.
namespace CommandLine {

// Fixed, unprivileged and outside the range the system hands out for
// outgoing connections, so that the calculator's desktop entry and the
// systemd socket can name it.
inline constexpr quint16 defaultPort = 27183;

inline constexpr char16_t defaultFeed[] =
    u"https://www.ecb.europa.eu/stats/eurofxref/eurofxref-daily.xml";

enum ExitCode : int {
    Success = 0,
    Usage = 2,         // an option or its value is wrong
    CannotListen = 3,  // the address is taken, not this machine's, or not allowed
    BadActivation = 4, // systemd passed a socket the service cannot use
    ServerFailed = 5,  // the HTTP server did not start
    Unexpected = 6,    // a failure the service has no better word for
};

struct Options
{
    bool help = false;
    bool version = false;
    ListenAddress listen{QHostAddress(QHostAddress::LocalHost), defaultPort};
    bool listenGiven = false;
    QUrl feed{QString::fromUtf16(defaultFeed)};
    QString cacheFolder; // the user's cache folder unless given
    QUrl publicUrl;      // the address the WSDL gives, when not the listening one
    std::chrono::seconds timeout{10};
};

// Reads the arguments (the program's name first). A Spanish message when
// they are wrong.
std::variant<Options, QString> parse(const QStringList &arguments);

// $XDG_CACHE_HOME/calculadora-divisas, or its equivalent elsewhere.
QString defaultCacheFolder();

QString helpText();

} // namespace CommandLine
