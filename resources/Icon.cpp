#include "resources/Icon.h"

#include <QSize>
#include <QString>

using namespace Qt::StringLiterals;

QIcon calculadoraIcon()
{
    QIcon icon;
    // Every rendering is added: scaling the nearest larger one down would blur
    // the small sizes, which are drawn to land on whole pixels.
    for (const int size : {16, 24, 32, 48, 256})
        icon.addFile(u":/icons/calculadora-%1.png"_s.arg(size), QSize(size, size));
    return icon;
}
