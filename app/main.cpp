#include "app/Numexa.h"
#include "platform/Application.h"

#include <QGuiApplication>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    // Who the program is, for the desktop: the window's menu entry and icon
    // are found through the desktop file name.
    QCoreApplication::setApplicationName(u"Calculadora"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(CALCULADORA_VERSION));
    QGuiApplication::setDesktopFileName(u"org.example.calculadora"_s);

    TApplication application(argc, argv);
    return FMXmain();
}
