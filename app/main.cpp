#include "app/Numexa.h"
#include "platform/Application.h"
#include "platform/QtTranslation.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void failWith(const QString &message)
{
    std::fputs(qPrintable(u"calculadora: %1\n"_s.arg(message)), stderr);
    std::exit(EXIT_FAILURE);
}

// Answers --help and --version, and refuses what the program does not know.
// It runs before the window's application object exists, so it needs no
// display. The parser's own words (headings, errors) come from Qt's Spanish
// translation, and installing one takes an application object: a console
// one, gone again before the window's is made.
void readCommandLine(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    int consoleArgc = 1;
    QCoreApplication console(consoleArgc, argv);
    TQtTranslation qtTexts;
    QCoreApplication::installTranslator(&qtTexts);

    QCommandLineParser parser;
    parser.setApplicationDescription(u"Calculadora de bolsillo con memoria y cambio entre euros, "
                                     u"dólares, libras, yenes y pesetas."_s);
    // Qt's options for graphical programs are single words after one dash.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({u"h"_s, u"help"_s}, u"Muestra esta ayuda y termina."_s);
    const QCommandLineOption version({u"v"_s, u"version"_s},
                                     u"Muestra la versión de la calculadora y termina."_s);
    parser.addOption(help);
    parser.addOption(version);

    // Qt's own options for every graphical program (-platform, -style, ...)
    // are let through to Qt, which reads them when the window's application
    // object is made; they are Qt's, so the help leaves them out.
    const std::vector<std::pair<const char16_t *, bool>> qtOptions{
        {u"platform", true},      {u"platformpluginpath", true},
        {u"platformtheme", true}, {u"plugin", true},
        {u"qmljsdebugger", true}, {u"qwindowgeometry", true},
        {u"qwindowicon", true},   {u"qwindowtitle", true},
        {u"reverse", false},      {u"session", true},
        {u"display", true},       {u"geometry", true},
        {u"style", true},         {u"stylesheet", true},
        {u"widgetcount", false},
    };
    for (const auto &[name, takesValue] : qtOptions) {
        QCommandLineOption option(QString::fromUtf16(name), QString(),
                                  takesValue ? u"valor"_s : QString());
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    if (!parser.parse(arguments))
        failWith(parser.errorText());
    if (!parser.positionalArguments().isEmpty()) {
        failWith(u"argumento no esperado: «%1». La calculadora no abre archivos."_s.arg(
            parser.positionalArguments().constFirst()));
    }
    if (parser.isSet(version))
        parser.showVersion();
    if (parser.isSet(help))
        parser.showHelp();
}

// Until Qt's platform is up, its messages are held back. If it cannot start
// (no display to open, or no way to reach it) Qt would print them in English
// and abort; instead the user reads one sentence in Spanish, with Qt's words
// as the details, and the program ends with a failure.
QtMessageHandler qtMessageHandler = nullptr;
std::vector<std::pair<QtMsgType, QString>> heldBack;

void messageWhilePlatformStarts(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtFatalMsg) {
        heldBack.emplace_back(type, message);
        return;
    }
    QString text = u"calculadora: no se puede abrir la ventana: no hay ninguna pantalla gráfica "
                   u"disponible.\nLa calculadora necesita una sesión gráfica (X11 o Wayland).\n"
                   u"Detalles:\n"_s;
    heldBack.emplace_back(type, message);
    for (const auto &held : heldBack) {
        const auto lines = held.second.split(u'\n', Qt::SkipEmptyParts);
        for (const QString &line : lines)
            text += u"  "_s + line.trimmed() + u'\n';
    }
    std::fputs(qPrintable(text), stderr);
    std::fflush(stderr);
    // Nothing is open or half written yet: leave without Qt's clean-up,
    // which the failed start has left with nothing sound to clean.
    std::_Exit(EXIT_FAILURE);
}

// Called by Qt once the application object has its platform.
void platformStarted()
{
    if (!qtMessageHandler)
        return;
    qInstallMessageHandler(std::exchange(qtMessageHandler, nullptr));
    for (const auto &[type, message] : std::exchange(heldBack, {})) {
        const QMessageLogContext context;
        qt_message_output(type, context, message);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // Who the program is, for the desktop: the window's menu entry and icon
    // are found through the desktop file name.
    QCoreApplication::setApplicationName(u"Calculadora"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(CALCULADORA_VERSION));
    QGuiApplication::setDesktopFileName(u"org.example.calculadora"_s);

    // Started from a menu there are no arguments, and nothing to read.
    if (argc > 1)
        readCommandLine(argc, argv);

    qtMessageHandler = qInstallMessageHandler(messageWhilePlatformStarts);
    qAddPreRoutine(platformStarted);

    TApplication application(argc, argv);
    return FMXmain();
}
