#include "resources/Icon.h"

#include <QImageReader>
#include <QPixmap>
#include <QString>

using namespace Qt::StringLiterals;

QIcon calculadoraIcon()
{
    QIcon icon;
    // Every rendering is added: scaling the nearest larger one down would blur
    // the small sizes, which are drawn to land on whole pixels.
    for (const int size : {16, 24, 32, 48, 256}) {
        // Named as PNG, which Qt decodes itself. A reader left to guess the
        // format first loads every image-format plugin installed to ask each
        // one whether it can read the file.
        QImageReader reader(u":/icons/calculadora-%1.png"_s.arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImageReader(&reader));
    }
    return icon;
}
