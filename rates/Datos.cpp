#include "rates/Datos.h"

#include "contract/RateService.h"
#include "platform/Exception.h"
#include "platform/Wait.h"
#include "platform/soap/RemoteInterface.h"
#include "platform/soap/SoapExceptions.h"
#include "rates/CurrencyConvertor.h"
#include "rates/Publicacion.h"
#include "rates/ServicioPropio.h"

#include <QDeadlineTimer>
#include <QTimer>
#include <QUrl>

#include <cmath>

using namespace Qt::StringLiterals;
using NS_CurrencyConvertor::Currency;

namespace {

// A rate multiplies and divides amounts: only a finite number above zero can.
bool esCambioValido(double cambio)
{
    return std::isfinite(cambio) && cambio > 0;
}

// Nothing listens at the built-in address: the rate service of this computer
// is not running, which the transport's words alone do not tell the user.
// An address of the user's own gets no such advice: it may be anywhere.
bool servicioNoEnMarcha(const ESOAPHTTPException &fallo, const QString &url)
{
    return fallo.ConnectionRefused() && url == RateService::builtInAddress();
}

QString comoPonerloEnMarcha(const QString &url)
{
#ifdef Q_OS_WIN
    return u"El servicio de cambios de divisas no está en marcha en este equipo: nada responde "
           u"en %1, y junto a la calculadora no está calculadora-divisas.exe, que la calculadora "
           u"pone en marcha cuando hace falta. Vuelva a instalar la calculadora."_s.arg(
               QUrl(url).authority());
#else
    return u"El servicio de cambios de divisas no está en marcha en este equipo: nada responde "
           u"en %1. Para ponerlo en marcha, active el socket del paquete con la orden\n\n"
           u"sudo systemctl enable --now calculadora-divisas.socket\n\n"
           u"o arranque calculadora-divisas a mano en una terminal."_s.arg(QUrl(url).authority());
#endif
}

// A service just started takes a moment to listen: the lookup asks again
// after this pause, for as long as its press may last.
constexpr std::chrono::milliseconds pausaTrasArranque{100};

void esperar(std::chrono::milliseconds pausa)
{
    TWait espera;
    QTimer::singleShot(pausa, [&espera] { espera.finish(); });
    if (!espera.exec())
        throw EAbort();
}

} // namespace

Divisa::Divisa(std::chrono::milliseconds plazo)
    : m_plazo(plazo)
{
}

double Divisa::recuperaDivisa(int div)
{
    return recuperaCambio(div).valor;
}

Divisa::Cambio Divisa::recuperaCambio(int div)
{
    // A new remote object for every lookup, freed with `dada` on every way
    // out, exceptions included.
    const std::shared_ptr<NS_CurrencyConvertor::CurrencyConvertorSoap> dada =
        NS_CurrencyConvertor::GetCurrencyConvertorSoap(false, QString(), nullptr);

    Currency destino;
    switch (static_cast<OpcionDivisa>(div)) {
    case OpcionDivisa::dolar:
        destino = Currency::USD;
        break;
    case OpcionDivisa::libra:
        destino = Currency::GBP;
        break;
    case OpcionDivisa::yen:
        destino = Currency::JPY;
        break;
    case OpcionDivisa::peseta:
        return {PTA, std::nullopt};
    default:
        return {1.0, std::nullopt};
    }

    // However the service behaves, the press that asked ends within the plazo
    // and after at most MaxRequests requests; an answer that is no rate is
    // asked again within both.
    THTTPRIO *rio = RemoteObjectOf(dada.get());
    rio->setDeadline(m_plazo);
    rio->setMaxRequests(MaxRequests);
    const QDeadlineTimer plazo(m_plazo);
    bool arrancado = false;
    for (;;) {
        double cambio = 0;
        try {
            cambio = dada->ConversionRate(Currency::EUR, destino);
        } catch (const ESOAPHTTPException &fallo) {
            if (!servicioNoEnMarcha(fallo, rio->URL()))
                throw;
            const QString programa = ServicioPropio::programa();
            if (programa.isEmpty())
                throw fallo.advised(comoPonerloEnMarcha(rio->URL()));
            if (!arrancado) {
                const ServicioPropio::Arranque arranque = ServicioPropio::ponerEnMarcha(programa);
                if (const auto *problema = std::get_if<QString>(&arranque))
                    throw Exception(*problema);
                arrancado = true;
            }
            if (plazo.remainingTimeAsDuration() <= pausaTrasArranque) {
                throw Exception(
                    u"Se ha puesto en marcha el servicio de cambios de divisas (%1), pero no ha "
                    u"empezado a responder en %2 en %3 s"_s.arg(
                        programa, QUrl(rio->URL()).authority(),
                        QString::number(
                            std::chrono::duration_cast<std::chrono::seconds>(m_plazo).count())));
            }
            // Nothing reached the service: the refused request is not one
            // of those the press may send.
            rio->setMaxRequests(rio->RequestsLeft() + 1);
            esperar(pausaTrasArranque);
            continue;
        }
        // The date of the answer that gave the rate, not of an earlier one.
        if (esCambioValido(cambio))
            return {cambio, leerPublicacion(rio->LastModified(), QDateTime::currentDateTimeUtc())};
        if (rio->RequestsLeft() == 0)
            throw Exception(
                u"El servicio de divisas no ha dado un cambio válido en %1 peticiones: "
                u"ninguna respuesta ha sido un número finito mayor que cero"_s.arg(MaxRequests));
    }
}
