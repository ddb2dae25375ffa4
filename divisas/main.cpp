// calculadora-divisas: the rate service that the calculator's currency keys
// ask. It answers the SOAP operation ConversionRate with the ECB's daily euro
// reference rates, kept fresh and kept on disk.

#include "contract/EcbPublication.h"
#include "contract/RateService.h"
#include "divisas/Clock.h"
#include "divisas/CommandLine.h"
#include "divisas/ConversionService.h"
#include "divisas/HttpServer.h"
#include "divisas/IdleExit.h"
#include "divisas/Listener.h"
#include "divisas/Log.h"
#include "divisas/QuitOnSignal.h"
#include "divisas/RateKeeper.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QLibraryInfo>
#include <QNetworkProxyFactory>
#include <QTranslator>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>

using namespace Qt::StringLiterals;
using namespace CommandLine;

namespace {

void print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// The address the service gives for itself: the one asked for, or the one it
// listens on (the machine's name when that is every address).
QString endpointFor(const Options &options, const ListenAddress &bound)
{
    if (!options.publicUrl.isEmpty())
        return options.publicUrl.toString(QUrl::FullyEncoded);
    ListenAddress shown = bound;
    QString host;
    if (bound.address.isEqual(QHostAddress::AnyIPv4)
        || bound.address.isEqual(QHostAddress::AnyIPv6))
        host = u"%1:%2"_s.arg(QHostInfo::localHostName()).arg(bound.port);
    else
        host = listenAddressText(shown);
    return u"http://%1%2"_s.arg(host, QLatin1StringView(RateService::path));
}

// A wrong setting, named with where it is set.
QString where(const Mistake &mistake)
{
    return mistake.isVariable()
               ? u"%1 (en %2)"_s.arg(mistake.namingTheSetting(), QString::fromUtf16(settingsFile))
               : u"%1 (en la línea de órdenes)"_s.arg(mistake.namingTheSetting());
}

int run(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(u"calculadora-divisas"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(CALCULADORA_VERSION));
    // Qt's own texts (network errors in the log) in Spanish too, when the
    // translation is installed.
    QTranslator qtTexts;
    if (qtTexts.load(u"qtbase_es"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);

    // Whether systemd started the service decides what a wrong setting does.
    const Result<std::optional<ListeningSocket>> activated = takeActivatedSocket();
    if (!activated) {
        print(stderr, u"calculadora-divisas: %1\n"_s.arg(activated.error()));
        return BadActivation;
    }
    const std::optional<ListeningSocket> &passed = *activated;
    const bool socketActivated = passed.has_value();

    // By hand, a wrong setting ends the service at once; started by
    // systemd's socket, it goes on with every other setting and the wrong
    // one told, since ending would only have it started again.
    Options options;
    std::optional<Mistake> wrong;
    if (socketActivated) {
        Reading reading = read(QCoreApplication::arguments());
        options = std::move(reading.options);
        for (const Mistake &mistake : std::as_const(reading.mistakes)) {
            if (mistake.option == u"idle-exit"_s)
                logLine(u"%1; se termina tras el tiempo por omisión"_s.arg(where(mistake)));
            else if (!wrong)
                wrong = mistake;
        }
    } else {
        Result<Options, Mistake> parsed = parse(QCoreApplication::arguments());
        if (!parsed) {
            print(stderr, u"calculadora-divisas: %1\nPruebe «calculadora-divisas --help».\n"_s.arg(
                              parsed.error().message()));
            return Usage;
        }
        options = std::move(*parsed);
    }
    if (options.help) {
        print(stdout, helpText());
        return Success;
    }
    if (options.version) {
        print(stdout, u"calculadora-divisas %1\n"_s.arg(QCoreApplication::applicationVersion()));
        return Success;
    }

    // An office that reaches the outside through a proxy names it in
    // https_proxy (or http_proxy), with no_proxy for what it reaches
    // directly: Qt reads them, in either case, for the feed's fetch.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    SystemClock clock;
    // None while a setting is wrong: the rates would come from a feed nobody
    // meant.
    std::optional<RateKeeper> keeper;
    if (!wrong)
        keeper.emplace(RateKeeper::Settings{options.feed, options.cacheFolder}, clock);
    // Made once the port is known, for its WSDL; the server, made after it,
    // stops calling it before it goes.
    std::optional<ConversionService> service;

    HttpLimits limits;
    limits.deadline = options.timeout;
    limits.headerDeadline =
        std::min<std::chrono::milliseconds>(limits.headerDeadline, options.timeout);
    HttpServer server(limits);
    ListenAddress bound = options.listen;
    Result<void, HttpServer::ListenFailure> started;
    if (passed) {
        if (options.listenGiven)
            logLine(u"Se usa el socket de systemd (%1); --listen no tiene efecto"_s.arg(
                listenAddressText(passed->boundTo)));
        started = server.listen(passed->descriptor);
        bound = passed->boundTo;
    } else {
        started = server.listen(options.listen);
        bound.port = server.port();
    }
    if (!started) {
        print(stderr, u"calculadora-divisas: %1\n"_s.arg(started.error().text));
        return started.error().addressFault ? CannotListen : ServerFailed;
    }

    const QString endpoint = endpointFor(options, bound);
    // Before the first answer, so that a stop asked for right after it ends the
    // service the usual way rather than by the signal's default action.
    QuitOnSignal quitOnSignal;
    if (wrong) {
        service.emplace(ConversionService::refusing(
            endpoint,
            SoapFault::server(u"El servicio de divisas está mal configurado: %1. Debe "
                              u"corregirlo el administrador del equipo."_s.arg(where(*wrong)))));
    } else {
        keeper->loadCache();
        service.emplace([&keeper] { return keeper->forRequest(); }, endpoint,
                        [&keeper] { return keeper->absence(); });
        // A request that finds no rates while a fetch is under way waits for it.
        QObject::connect(&*keeper, &RateKeeper::waitOver, &server, &HttpServer::releaseHeld);
    }
    server.serve([&service](const HttpRequest &request) { return service->answerOrWait(request); });

    // The first line of standard output, which a script or a test waits for.
    print(stdout, endpoint + u'\n');
    if (wrong) {
        logLine(u"Servicio de divisas en %1, sin cambios: %2. Responde a cada petición con este "
                u"error hasta que se corrija y se reinicie (systemctl restart "
                u"calculadora-divisas.service)"_s.arg(endpoint, where(*wrong)));
    } else {
        // Where it listens only when its address does not already say it.
        const QString listening = endpoint.contains(u"//%1/"_s.arg(listenAddressText(bound)))
                                      ? QString()
                                      : u" (escucha en %1)"_s.arg(listenAddressText(bound));
        logLine(u"Servicio de divisas en %1%2, cambios de %3"_s.arg(
            endpoint, listening, options.feed.toDisplayString()));
    }

    if (!EcbPublication::knowsFrankfurtTime())
        logLine(u"No están los datos de husos horarios del sistema (tzdata): la hora de "
                u"Fráncfort se toma como UTC+01:00 todo el año"_s);
    const std::chrono::seconds idle = options.idleExit.value_or(
        socketActivated ? idleExitWhenActivated : std::chrono::seconds(0));
    std::unique_ptr<IdleExit> idleExit;
    if (idle.count() > 0) {
        idleExit = std::make_unique<IdleExit>(idle, [&server] { return server.lastActive(); });
        logLine(u"El servicio termina tras %1 s sin peticiones"_s.arg(idle.count()));
    }

    if (keeper) {
        keeper->refreshIfDue();
        keeper->checkEvery(std::chrono::minutes(1));
    }
    const int status = QCoreApplication::exec();
    logLine(u"Servicio de divisas detenido"_s);
    return status;
}

} // namespace

int main(int argc, char *argv[])
{
    // Nothing the service does is meant to throw; if something does (memory
    // exhausted, say), it ends with a message and an exit code of its own
    // rather than an abort.
    try {
        return run(argc, argv);
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "calculadora-divisas: error inesperado: %s\n", failure.what());
    } catch (...) {
        std::fputs("calculadora-divisas: error inesperado\n", stderr);
    }
    return Unexpected;
}
