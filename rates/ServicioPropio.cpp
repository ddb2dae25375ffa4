/*
 * Picks and starts the rate service program that the calculator launches itself. A path chosen
 * with usarPrograma is kept in one process-wide optional and wins over the program found beside
 * the executable. ponerEnMarcha starts whatever path it is given as a detached process, which the
 * calculator neither waits for nor watches.
 */
#include "rates/ServicioPropio.h"

#include "contract/RateService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace Qt::StringLiterals;

namespace {

std::optional<QString> &programaElegido()
{
    // Empty means that no choice was made. A chosen empty string is still a choice, and programa()
    // returns it as it is.
    static std::optional<QString> ruta;
    return ruta;
}

QString programaJunto()
{
#ifdef Q_OS_WIN
    const QString ruta =
        QDir(QCoreApplication::applicationDirPath()).filePath(u"calculadora-divisas.exe"_s);
    // Empty when the file is absent, which is the same answer other systems get.
    return QFileInfo(ruta).isFile() ? QDir::toNativeSeparators(ruta) : QString();
#else
    return {};
#endif
}

} // namespace

QString ServicioPropio::programa()
{
    // programaJunto is evaluated even when a choice is set, because value_or takes its argument
    // already computed.
    return programaElegido().value_or(programaJunto());
}

void ServicioPropio::usarPrograma(const QString &ruta)
{
    programaElegido() = ruta;
}

ServicioPropio::Arranque ServicioPropio::ponerEnMarcha(const QString &programa)
{
    QProcess proceso;
    proceso.setProgram(programa);
    // --idle-exit takes seconds: the 10 minutes become 600.
    proceso.setArguments({
        u"--listen"_s,
        u"127.0.0.1:%1"_s.arg(RateService::port),
        u"--idle-exit"_s,
        QString::number(minutosSinPeticiones * 60),
    });
    // It outlives this calculator: it holds no folder of the user's open, and
    // nobody reads what it writes.
    proceso.setWorkingDirectory(QFileInfo(programa).absolutePath());
    proceso.setStandardInputFile(QProcess::nullDevice());
    proceso.setStandardOutputFile(QProcess::nullDevice());
    proceso.setStandardErrorFile(QProcess::nullDevice());
#ifdef Q_OS_WIN
    // A console program started from a window gets a console window of its
    // own unless told otherwise.
    proceso.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *argumentos) {
        // Windows ignores CREATE_NO_WINDOW when it is combined with CREATE_NEW_CONSOLE, so the
        // new-console flag is cleared first.
        argumentos->flags &= ~DWORD(CREATE_NEW_CONSOLE);
        argumentos->flags |= CREATE_NO_WINDOW;
    });
#endif
    qint64 pid = 0;
    // This reports only whether the process was created. A service that then fails to listen is
    // not seen here.
    if (!proceso.startDetached(&pid)) {
        return u"No se ha podido poner en marcha el servicio de cambios de divisas (%1): %2"_s.arg(
            QDir::toNativeSeparators(programa), proceso.errorString());
    }
    // The pid fills the variant's qint64 alternative, and the message above fills its QString one.
    return pid;
}
