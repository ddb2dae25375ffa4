// calculadora-divisas: the rate service that the calculator's currency keys
// ask. It answers the SOAP operation ConversionRate with the ECB's daily euro
// reference rates, kept fresh and kept on disk.

#include "divisas/Clock.h"
#include "divisas/CommandLine.h"
#include "divisas/ConversionService.h"
#include "divisas/HttpServer.h"
#include "divisas/IdleExit.h"
#include "divisas/Listener.h"
#include "divisas/Log.h"
#include "divisas/QuitOnSignal.h"
#include "divisas/RateKeeper.h"
#include "divisas/RefreshPolicy.h"
#include "divisas/ServiceContract.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QLibraryInfo>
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
    return u"http://%1/CurrencyConvertor.asmx"_s.arg(host);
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

    const std::variant<Options, QString> parsed = parse(QCoreApplication::arguments());
    if (const QString *error = std::get_if<QString>(&parsed)) {
        print(stderr,
              u"calculadora-divisas: %1\nPruebe «calculadora-divisas --help».\n"_s.arg(*error));
        return Usage;
    }
    const Options &options = std::get<Options>(parsed);
    if (options.help) {
        print(stdout, helpText());
        return Success;
    }
    if (options.version) {
        print(stdout, u"calculadora-divisas %1\n"_s.arg(QCoreApplication::applicationVersion()));
        return Success;
    }

    const std::variant<std::monostate, ListeningSocket, QString> activated = takeActivatedSocket();
    if (const QString *error = std::get_if<QString>(&activated)) {
        print(stderr, u"calculadora-divisas: %1\n"_s.arg(*error));
        return BadActivation;
    }
    const bool socketActivated = std::holds_alternative<ListeningSocket>(activated);

    SystemClock clock;
    RateKeeper keeper({options.feed, options.cacheFolder}, clock);
    // Made once the port is known, for its WSDL; the server, made after it,
    // stops calling it before it goes.
    std::optional<ConversionService> service;

    HttpLimits limits;
    limits.deadline = options.timeout;
    limits.headerDeadline =
        std::min<std::chrono::milliseconds>(limits.headerDeadline, options.timeout);
    HttpServer server(limits);
    QString problem;
    HttpServer::Start started = HttpServer::Start::Failed;
    ListenAddress bound = options.listen;
    if (const ListeningSocket *passed = std::get_if<ListeningSocket>(&activated)) {
        if (options.listenGiven)
            logLine(u"Se usa el socket de systemd (%1); --listen no tiene efecto"_s.arg(
                listenAddressText(passed->boundTo)));
        started = server.listen(passed->descriptor, &problem);
        bound = passed->boundTo;
    } else {
        started = server.listen(options.listen, &problem);
        bound.port = server.port();
    }
    if (started != HttpServer::Start::Serving) {
        print(stderr, u"calculadora-divisas: %1\n"_s.arg(problem));
        return started == HttpServer::Start::CannotListen ? CannotListen : ServerFailed;
    }

    keeper.loadCache();
    const QString endpoint = endpointFor(options, bound);
    service.emplace([&keeper] { return keeper.forRequest(); }, endpoint,
                    [&keeper] { return keeper.absence(); });
    // A request that finds no rates while a fetch is under way waits for it.
    QObject::connect(&keeper, &RateKeeper::waitOver, &server, &HttpServer::releaseHeld);
    server.serve([&service](const HttpRequest &request) { return service->answerOrWait(request); });

    // The first line of standard output, which a script or a test waits for.
    print(stdout, endpoint + u'\n');
    logLine(u"Servicio de divisas en %1 (escucha en %2), cambios de %3"_s.arg(
        endpoint, listenAddressText(bound), options.feed.toDisplayString()));

    if (!RefreshPolicy::knowsFrankfurtTime())
        logLine(u"No están los datos de husos horarios del sistema (tzdata): la hora de "
                u"Fráncfort se toma como UTC+01:00 todo el año"_s);
    const std::chrono::seconds idle = options.idleExit.value_or(
        socketActivated ? idleExitWhenActivated : std::chrono::seconds(0));
    std::unique_ptr<IdleExit> idleExit;
    if (idle.count() > 0) {
        idleExit = std::make_unique<IdleExit>(idle, [&server] { return server.lastActive(); });
        logLine(u"El servicio termina tras %1 s sin peticiones"_s.arg(idle.count()));
    }

    QuitOnSignal quitOnSignal;
    keeper.refreshIfDue();
    keeper.checkEvery(std::chrono::minutes(1));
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
