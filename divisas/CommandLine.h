#pragma once

#include "contract/RateService.h"
#include "divisas/Listener.h"
#include "divisas/Result.h"

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

// The service's command line, and what its exit code says.
namespace CommandLine {

inline constexpr quint16 defaultPort = RateService::port;

inline constexpr char16_t defaultFeed[] =
    u"https://www.ecb.europa.eu/stats/eurofxref/eurofxref-daily.xml";

// The settings that a system service takes from its environment, which the
// package's unit reads from settingsFile: the administrator never edits the
// unit's command line. The option of the same meaning, when given, wins.
inline constexpr char feedVariable[] = "CALCULADORA_DIVISAS_FEED";          // --feed
inline constexpr char idleExitVariable[] = "CALCULADORA_DIVISAS_IDLE_EXIT"; // --idle-exit
inline constexpr char16_t settingsFile[] = u"/etc/default/calculadora-divisas";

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
    QString cacheFolder; // defaultCacheFolder() unless given
    QUrl publicUrl;      // the address the WSDL gives, when not the listening one
    std::chrono::seconds timeout{10};
    // Time without a request after which the service ends by itself; zero
    // never. Unset: idleExitWhenActivated when systemd's socket started the
    // service (the socket starts it again at the next request), else never.
    std::optional<std::chrono::seconds> idleExit;
};

inline constexpr std::chrono::seconds idleExitWhenActivated{600};

// A setting that is wrong.
struct Mistake
{
    QString option;  // the option it stands for ("feed"); empty for one unknown
    QString setting; // as written: "--feed", "CALCULADORA_DIVISAS_FEED"
    QString text;    // what is wrong, in Spanish

    // The message for standard error: the text, after the variable's name
    // when the value came from one.
    QString message() const;
    // The text, after the setting's name unless the text says it.
    QString namingTheSetting() const;
    bool isVariable() const;
};

// What the command line and the environment say, read to the end: a wrong
// setting leaves its default in `options` and one mistake each, in the
// order of the options. What a service started by systemd's socket goes
// on with, where parse() would end it.
struct Reading
{
    Options options;
    QList<Mistake> mistakes;
};

Reading read(const QStringList &arguments,
             const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// Reads the arguments (the program's name first), and the variables above
// in `environment` for the options not given; a variable set empty counts as
// unset. The first mistake when they are wrong.
Result<Options, Mistake>
parse(const QStringList &arguments,
      const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// The folder systemd gives the service (the first of CACHE_DIRECTORY) when
// it gives one, else userCacheFolder().
QString defaultCacheFolder();

// $XDG_CACHE_HOME/calculadora-divisas, or its equivalent elsewhere.
QString userCacheFolder();

QString helpText();

} // namespace CommandLine
