// Build step: turns one PNG rendering of the icon into the raw pixels the
// program carries, so that showing the icon decodes no PNG at run time.
//
//   calc_icon_pixels IN.png OUT.argb
//
// OUT holds the square image's pixels row after row, each pixel a 32-bit
// unpremultiplied ARGB value stored little-endian: what Qt decodes the PNG
// into, so the window shows exactly the rendering.

#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>
#include <QString>
#include <QtEndian>

#include <cstdio>

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "calc_icon_pixels: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3)
        return fail(QStringLiteral("usage: calc_icon_pixels IN.png OUT.argb"));
    const QString in = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);

    QImageReader reader(in, "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return fail(in + QStringLiteral(": ") + reader.errorString());
    if (image.width() != image.height())
        return fail(in + QStringLiteral(": the rendering is not square"));

    const qsizetype size = image.width();
    QByteArray row(size * qsizetype(sizeof(quint32)), Qt::Uninitialized);
    QSaveFile file(out);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(out + QStringLiteral(": ") + file.errorString());
    for (int y = 0; y < image.height(); ++y) {
        qToLittleEndian<quint32>(image.constScanLine(y), size, row.data());
        if (file.write(row) != row.size())
            return fail(out + QStringLiteral(": ") + file.errorString());
    }
    if (!file.commit())
        return fail(out + QStringLiteral(": ") + file.errorString());
    return 0;
}
