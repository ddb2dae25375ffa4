#pragma once

#include <QString>

#include <variant>

// Where no service manager starts the rate service on its first connection
// (Windows has no systemd socket), the calculator starts the one installed
// beside it: in the background, with no window, at the built-in address, and
// ending by itself after ten minutes without requests. Every calculator of
// every user of the computer then finds it there.
class ServicioPropio
{
public:
    // The service program that a refused built-in address may start: on
    // Windows calculadora-divisas.exe beside the calculator, when it is
    // there; elsewhere none, the system's socket starts the service.
    static QString programa();
    // Replaces what programa() gives, for the whole process: tests start the
    // build's service on any system; an empty text starts none.
    static void usarPrograma(const QString &ruta);

    // The process started, or why it could not be, in Spanish.
    using Arranque = std::variant<qint64, QString>;

    // Starts `programa` in the background. It may still take a moment to
    // listen, and it may still fail (its address taken, say): the lookup that
    // started it asks again and sees.
    static Arranque ponerEnMarcha(const QString &programa);

    // The minutes without requests after which a service started here ends.
    static constexpr int minutosSinPeticiones = 10;
};
