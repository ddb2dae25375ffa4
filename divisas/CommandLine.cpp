/*
 * Reads the rate service's settings from its arguments, and for the feed and idle-exit settings
 * also from environment variables, into Options. It collects every mistake instead of stopping at
 * the first one. read() declares the options through describe() and records unknown options,
 * missing values and stray arguments. It then takes each setting through setting(), where an
 * option beats its variable, and checks the value. parse() reduces that reading to the options or
 * the first mistake. helpText() also calls describe(), so the help and the parser list the same
 * options.
 */
#include "divisas/CommandLine.h"

#include <QCommandLineParser>
#include <QDir>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace CommandLine {

namespace {

// Each name both declares its option in describe() and queries it in read().
const QString listenName = u"listen"_s;
const QString feedName = u"feed"_s;
const QString cacheDirName = u"cache-dir"_s;
const QString publicUrlName = u"public-url"_s;
const QString timeoutName = u"timeout"_s;
const QString idleExitName = u"idle-exit"_s;
const QString helpName = u"help"_s;
const QString versionName = u"version"_s;

// The options and their Spanish descriptions, for parsing and for --help
// alike.
void describe(QCommandLineParser &parser)
{
    // %1 takes the built-in address and %2 the service namespace, both from RateService.
    parser.setApplicationDescription(
        uR"(Servicio de cambios de divisas de Calculadora, en este equipo: responde a la
operación SOAP ConversionRate (el contrato del antiguo servicio público
CurrencyConvertor, espacio de nombres %2) con los
cambios de referencia del euro que publica el Banco Central Europeo (BCE)
cada día laborable hacia las 16:00, hora de Fráncfort, y que pide por HTTPS
y guarda en su carpeta de caché. La calculadora lo busca en
%1.)"_s.arg(RateService::builtInAddress(), QString::fromUtf16(RateService::serviceNamespace)));
    // Entries without a value name, help and version, are flags, and help also answers to -h.
    parser.addOptions({
        {listenName,
         u"Dónde escuchar (por omisión 127.0.0.1:%1; IPv6 entre corchetes, [::1]:%1). Con el "
         u"puerto 0 el sistema elige uno libre. La primera línea de la salida estándar es "
         u"siempre la URL del servicio."_s.arg(defaultPort),
         u"DIRECCIÓN:PUERTO"_s},
        {feedName,
         u"De dónde tomar los cambios (por omisión del BCE, en la dirección de abajo; se admite "
         u"http para réplicas y pruebas)."_s,
         u"URL"_s},
        {cacheDirName,
         u"Dónde guardar la última copia de los cambios (por omisión la carpeta que da systemd "
         u"en CACHE_DIRECTORY o, si no la da, %1)."_s.arg(userCacheFolder()),
         u"CARPETA"_s},
        {publicUrlName,
         u"La dirección del servicio que da su WSDL, si los clientes llegan por otra (un proxy "
         u"inverso)."_s,
         u"URL"_s},
        {timeoutName,
         u"Tiempo que tiene un cliente para enviar una petición entera y leer la respuesta (por "
         u"omisión 10). Una petición que llega cuando aún no hay cambios espera a los que se "
         u"están pidiendo 10 s como mucho, o este tiempo si es menor."_s,
         u"SEGUNDOS"_s},
        {idleExitName,
         u"Termina tras este tiempo sin peticiones; 0, nunca (por omisión %1 si lo arranca el "
         u"socket de systemd, que lo vuelve a arrancar con la siguiente petición, y 0 si no)."_s
             .arg(idleExitWhenActivated.count()),
         u"SEGUNDOS"_s},
        {{u"h"_s, helpName}, u"Muestra esta ayuda."_s},
        {versionName, u"Muestra la versión."_s},
    });
}

// How an option the parser did not know was written, for the message.
QString spelling(const QStringList &arguments, const QString &name)
{
    // sliced(1) skips the program name. Cutting at '=' lets "--feed=x" match the name "feed", and
    // the whole argument is returned as written.
    for (const QString &argument : arguments.sliced(1)) {
        const QString written = argument.section(u'=', 0, 0);
        if (written == u"--"_s + name || written == u'-' + name)
            return argument;
    }
    // Used when the name is not found as written: one dash for a single letter, so "x" gives "-x"
    // and "foo" gives "--foo".
    return (name.size() == 1 ? u"-"_s : u"--"_s) + name;
}

// A setting's value: the option's when given, else the variable's.
struct Setting
{
    QString option;
    QString value;
    QString variable; // empty when the value came from the option
    bool given = false;

    Mistake mistake(const QString &text) const
    {
        // A value from a variable names that variable, and one from an option names "--" plus the
        // option, which is how Mistake::isVariable later tells the two apart.
        return {option, variable.isEmpty() ? u"--"_s + option : variable, text};
    }
};

Setting setting(const QCommandLineParser &parser, const QString &option,
                const QProcessEnvironment &environment, const char *variable = nullptr)
{
    // Only calls that pass a variable can fall back to the environment.
    if (parser.isSet(option))
        return {option, parser.value(option), QString(), true};
    if (!variable)
        return {option, QString(), QString(), false};
    const QString name = QString::fromLatin1(variable);
    // systemd's EnvironmentFile= keeps no spaces around a value unquoted; a
    // shell's export may.
    const QString value = environment.value(name).trimmed();
    // A variable that is unset or only blanks counts as not given, so "  " is the same as no
    // setting at all.
    return {option, value, name, !value.isEmpty()};
}

// `given` into `url` when it is an http or https URL with a host; a mistake
// otherwise, and `url` kept.
void readUrl(const Setting &given, QUrl &url, QList<Mistake> &mistakes)
{
    // StrictMode makes malformed text give an invalid URL, which isServiceUrl then rejects.
    const QUrl read(given.value, QUrl::StrictMode);
    if (RateService::isServiceUrl(read))
        url = read;
    else
        mistakes.append(given.mistake(u"«%1» no es una URL http o https"_s.arg(given.value)));
}

std::optional<int> seconds(const QString &text, int least, int most)
{
    // toInt fails on text such as "10s" or "", and the bounds are inclusive: "0" passes for
    // 0..86400 but not for 1..3600.
    bool isNumber = false;
    const int value = text.toInt(&isNumber);
    if (!isNumber || value < least || value > most)
        return std::nullopt;
    return value;
}

} // namespace

QString Mistake::message() const
{
    // A variable's text does not say where the value came from, so the variable's name goes in
    // front of it; an option's text is shown as it is.
    return isVariable() ? u"%1: %2"_s.arg(setting, text) : text;
}

QString Mistake::namingTheSetting() const
{
    // The setting is added only if the text does not already hold it; "opción desconocida: «-x»"
    // already holds "-x".
    return text.contains(setting) ? text : u"%1: %2"_s.arg(setting, text);
}

bool Mistake::isVariable() const
{
    // Option settings start with a dash and variable names do not.
    return !setting.startsWith(u'-');
}

Reading read(const QStringList &arguments, const QProcessEnvironment &environment)
{
    QCommandLineParser parser;
    describe(parser);
    Reading reading;
    QList<Mistake> &mistakes = reading.mistakes;
    // Qt's parser goes on past an option it does not know, so that the
    // others are still read.
    if (!parser.parse(arguments)) {
        // told keeps a single parse failure from being reported twice: unknown options first, then
        // a missing value, then the parser's own text.
        bool told = false;
        for (const QString &name : parser.unknownOptionNames()) {
            const QString written = spelling(arguments, name);
            mistakes.append({QString(), written, u"opción desconocida: «%1»"_s.arg(written)});
            told = true;
        }
        for (const QString &name :
             {listenName, feedName, cacheDirName, publicUrlName, timeoutName, idleExitName}) {
            // A value-taking option that is the last argument has no value, as in
            // "calculadora-divisas --feed".
            if (!told && arguments.constLast() == u"--"_s + name) {
                mistakes.append({name, u"--"_s + name, u"falta el valor de --%1"_s.arg(name)});
                told = true;
            }
        }
        // The parser's generic error goes with the first argument after the program name.
        if (!told)
            mistakes.append({QString(), arguments.value(1), parser.errorText()});
    }
    // The service takes no positional arguments, so each one is reported as unknown.
    for (const QString &argument : parser.positionalArguments())
        mistakes.append({QString(), argument, u"opción desconocida: «%1»"_s.arg(argument)});

    Options &options = reading.options;
    options.help = parser.isSet(helpName);
    options.version = parser.isSet(versionName);
    // listen, cache-dir, public-url and timeout pass no variable, so only their options can set
    // them.
    if (const Setting listen = setting(parser, listenName, environment); listen.given) {
        if (const std::optional<ListenAddress> address = parseListenAddress(listen.value)) {
            options.listen = *address;
            options.listenGiven = true;
        } else {
            mistakes.append(
                listen.mistake(u"«%1» no es una dirección DIRECCIÓN:PUERTO (por ejemplo "
                               u"127.0.0.1:%2 o [::1]:%2)"_s.arg(listen.value)
                                   .arg(defaultPort)));
        }
    }
    if (const Setting feed = setting(parser, feedName, environment, feedVariable); feed.given)
        readUrl(feed, options.feed, mistakes);
    if (const Setting cacheDir = setting(parser, cacheDirName, environment); cacheDir.given) {
        // An empty value can only come from the option here, as in "--cache-dir=", because no
        // variable is read.
        if (cacheDir.value.isEmpty())
            mistakes.append(cacheDir.mistake(u"la carpeta de caché no puede estar vacía"_s));
        else
            options.cacheFolder = QDir::cleanPath(cacheDir.value);
    }
    if (const Setting publicUrl = setting(parser, publicUrlName, environment); publicUrl.given)
        readUrl(publicUrl, options.publicUrl, mistakes);
    if (const Setting timeout = setting(parser, timeoutName, environment); timeout.given) {
        // The timeout must be 1 to 3600 s, while idle-exit below allows 0, which means never
        // according to its description.
        if (const std::optional<int> value = seconds(timeout.value, 1, 3600))
            options.timeout = std::chrono::seconds(*value);
        else
            mistakes.append(
                timeout.mistake(u"el tiempo de espera debe ser un número de segundos de 1 a "
                                u"3600, no «%1»"_s.arg(timeout.value)));
    }
    if (const Setting idleExit = setting(parser, idleExitName, environment, idleExitVariable);
        idleExit.given) {
        if (const std::optional<int> value = seconds(idleExit.value, 0, 86400))
            options.idleExit = std::chrono::seconds(*value);
        else
            mistakes.append(
                idleExit.mistake(u"el tiempo sin peticiones debe ser un número de segundos de "
                                 u"0 a 86400, no «%1»"_s.arg(idleExit.value)));
    }
    // Applied after reading, so an absent or rejected cache folder falls back to the default.
    if (options.cacheFolder.isEmpty())
        options.cacheFolder = defaultCacheFolder();
    return reading;
}

Result<Options, Mistake> parse(const QStringList &arguments, const QProcessEnvironment &environment)
{
    Reading reading = read(arguments, environment);
    if (!reading.mistakes.isEmpty())
        return failure(reading.mistakes.constFirst());
    return std::move(reading.options);
}

QString defaultCacheFolder()
{
    // systemd's CacheDirectory= names the folder it made for the service;
    // with several, they come separated by colons.
    const QString given = qEnvironmentVariable("CACHE_DIRECTORY").section(u':', 0, 0);
    return given.isEmpty() ? userCacheFolder() : QDir::cleanPath(given);
}

QString userCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
           + u"/calculadora-divisas"_s;
}

QString helpText()
{
    QCommandLineParser parser;
    describe(parser);
    // Qt's first line names the program by the path it was started with,
    // and its options in lower case.
    const QString qtHelp = parser.helpText();
    // Qt's first line is replaced by a fixed usage line, and %1 to %5 fill in the feed, path,
    // settings file and both variable names.
    return u"Uso: calculadora-divisas [OPCIONES]\n"_s + qtHelp.mid(qtHelp.indexOf(u'\n') + 1)
           + uR"(
Los cambios del BCE, por omisión, de:
  %1

Con activación por socket de systemd (LISTEN_FDS) escucha en el socket que
recibe. Las peticiones: POST %2; la descripción del
servicio: GET %2?WSDL.

Variables de entorno, para lo que no dan las opciones (la unidad de systemd
del paquete las lee de %3):
  %4
      La URL de los cambios, como --feed.
  %5
      El tiempo sin peticiones, como --idle-exit.
  https_proxy, http_proxy, no_proxy (o HTTPS_PROXY, HTTP_PROXY, NO_PROXY)
      El proxy por el que pedir los cambios, y los equipos a los que se
      llega sin él.
  CACHE_DIRECTORY
      La carpeta de caché que da systemd, como --cache-dir.

Códigos de salida: 0 fin normal (SIGTERM o SIGINT, o tras el tiempo sin
peticiones), 2 opciones o variables no válidas, 3 no puede escuchar en la
dirección, 4 socket de systemd no utilizable, 5 el servidor HTTP no arranca,
6 un error inesperado (su mensaje en la salida de errores). Con el socket
de systemd, un ajuste no válido no termina el servicio: lo anota y responde
a cada petición con un error que lo nombra.
)"_s.arg(QString::fromUtf16(defaultFeed), QString::fromLatin1(RateService::path),
           QString::fromUtf16(settingsFile), QLatin1StringView(feedVariable),
           QLatin1StringView(idleExitVariable));
}

} // namespace CommandLine
