#include "divisas/CommandLine.h"

#include <QDir>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace CommandLine {

namespace {

bool isWebUrl(const QUrl &url)
{
    return url.isValid() && (url.scheme() == u"http"_s || url.scheme() == u"https"_s)
           && !url.host().isEmpty();
}

} // namespace

std::variant<Options, QString> parse(const QStringList &arguments)
{
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString name = arguments.at(i);
        QString value;
        bool hasValue = false;
        if (const qsizetype equals = name.indexOf(u'='); name.startsWith(u"--"_s) && equals > 0) {
            value = name.mid(equals + 1);
            name.truncate(equals);
            hasValue = true;
        }
        const auto takeValue = [&]() -> std::optional<QString> {
            if (hasValue)
                return value;
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments.at(++i);
        };

        if (name == u"--help"_s || name == u"-h"_s) {
            options.help = true;
            continue;
        }
        if (name == u"--version"_s) {
            options.version = true;
            continue;
        }
        const bool takesValue = name == u"--listen"_s || name == u"--feed"_s
                                || name == u"--cache-dir"_s || name == u"--public-url"_s
                                || name == u"--timeout"_s;
        if (!takesValue)
            return u"opción desconocida: «%1»"_s.arg(arguments.at(i));
        const std::optional<QString> given = takeValue();
        if (!given)
            return u"falta el valor de %1"_s.arg(name);

        if (name == u"--listen"_s) {
            const std::optional<ListenAddress> address = parseListenAddress(*given);
            if (!address)
                return u"«%1» no es una dirección DIRECCIÓN:PUERTO (por ejemplo 127.0.0.1:%2 "
                       u"o [::1]:%2)"_s.arg(*given)
                           .arg(defaultPort);
            options.listen = *address;
            options.listenGiven = true;
        } else if (name == u"--feed"_s) {
            options.feed = QUrl(*given, QUrl::StrictMode);
            if (!isWebUrl(options.feed))
                return u"«%1» no es una URL http o https"_s.arg(*given);
        } else if (name == u"--cache-dir"_s) {
            if (given->isEmpty())
                return u"la carpeta de caché no puede estar vacía"_s;
            options.cacheFolder = QDir::cleanPath(*given);
        } else if (name == u"--public-url"_s) {
            options.publicUrl = QUrl(*given, QUrl::StrictMode);
            if (!isWebUrl(options.publicUrl))
                return u"«%1» no es una URL http o https"_s.arg(*given);
        } else if (name == u"--timeout"_s) {
            bool isNumber = false;
            const int seconds = given->toInt(&isNumber);
            if (!isNumber || seconds < 1 || seconds > 3600)
                return u"el tiempo de espera debe ser un número de segundos de 1 a 3600, "
                       u"no «%1»"_s.arg(*given);
            options.timeout = std::chrono::seconds(seconds);
        }
    }
    if (options.cacheFolder.isEmpty())
        options.cacheFolder = defaultCacheFolder();
    return options;
}

QString defaultCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
           + u"/calculadora-divisas"_s;
}

QString helpText()
{
    return uR"(Uso: calculadora-divisas [OPCIONES]

Servicio de cambios de divisas para Calculadora: responde a la operación SOAP
ConversionRate con los cambios de referencia del euro que publica el Banco
Central Europeo (BCE) cada día laborable hacia las 16:00, hora de Fráncfort.

  --listen DIRECCIÓN:PUERTO  dónde escuchar (por omisión 127.0.0.1:%1; IPv6
                             entre corchetes, [::1]:%1). Con el puerto 0 el
                             sistema elige uno libre. La primera línea de la
                             salida estándar es siempre la URL del servicio.
  --feed URL                 de dónde tomar los cambios (por omisión
                             %2;
                             se admite http para réplicas y pruebas)
  --cache-dir CARPETA        dónde guardar la última copia de los cambios
                             (por omisión %3)
  --public-url URL           la dirección del servicio que da su WSDL, si los
                             clientes llegan por otra (un proxy inverso)
  --timeout SEGUNDOS         tiempo que tiene un cliente para enviar una
                             petición entera y leer la respuesta (por omisión 10)
  -h, --help                 muestra esta ayuda
  --version                  muestra la versión

Con activación por socket de systemd (LISTEN_FDS) escucha en el socket que
recibe. Las peticiones: POST /CurrencyConvertor.asmx; la descripción del
servicio: GET /CurrencyConvertor.asmx?WSDL.

Códigos de salida: 0 fin normal (SIGTERM o SIGINT), 2 opciones no válidas,
3 no puede escuchar en la dirección, 4 socket de systemd no utilizable,
5 el servidor HTTP no arranca.
)"_s.arg(defaultPort)
        .arg(QString::fromUtf16(defaultFeed), defaultCacheFolder());
}

} // namespace CommandLine
