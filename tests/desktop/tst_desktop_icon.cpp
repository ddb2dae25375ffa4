#include "resources/Icon.h"
#include "tests/support/TestMain.h"

#include <QImage>
#include <QImageReader>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

const QList<int> iconSizes = {16, 24, 32, 48, 256};

// Pixmaps hold premultiplied pixels; comparing in that form keeps the
// comparison exact for the half-transparent edge pixels.
QImage comparable(const QImage &image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The PNG in the source tree that the program's pixels are made from.
QImage rendering(int size)
{
    return QImage(QString::fromUtf8(CALC_ICON_DIR) + u"/calculadora-%1.png"_s.arg(size));
}

} // namespace

class TestDesktopIcon : public QObject
{
    Q_OBJECT

private slots:
    void iconIsNotNull();
    void iconHasEverySize_data();
    void iconHasEverySize();
    void windowSystemIsOfferedTheSmallSizesFirst();
    void largerSizesComeFromTheLargestRendering();
    void renderingsKeepTransparentCorners_data();
    void renderingsKeepTransparentCorners();
    void windowsIconHoldsTheRenderings();
};

void TestDesktopIcon::iconIsNotNull()
{
    QVERIFY(!calculadoraIcon().isNull());
}

void TestDesktopIcon::iconHasEverySize_data()
{
    QTest::addColumn<int>("size");
    for (const int size : iconSizes)
        QTest::addRow("%d px", size) << size;
}

void TestDesktopIcon::iconHasEverySize()
{
    QFETCH(int, size);
    const QIcon icon = calculadoraIcon();

    // The icon must hand out the rendering of that size, not a scaled neighbour.
    const QImage shown = icon.pixmap(QSize(size, size), 1.0).toImage();
    QCOMPARE(shown.size(), QSize(size, size));
    QCOMPARE(comparable(shown), comparable(rendering(size)));
}

// What X11 decodes and sends to the server for a window: before it first
// shows, the small sizes only; once shown, every rendering.
void TestDesktopIcon::windowSystemIsOfferedTheSmallSizesFirst()
{
    const QList<QSize> small{{16, 16}, {24, 24}, {32, 32}, {48, 48}};
    QWidget window;
    setCalculadoraIcon(&window);
    QCOMPARE(window.windowIcon().availableSizes(), small);

    window.show();
    const QList<QSize> every = small + QList<QSize>{{256, 256}};
    QTRY_COMPARE(window.windowIcon().availableSizes(), every);
}

// A high-DPI title bar asks for sizes between the renderings: above 48 pixels
// they are the largest rendering scaled down, not the 48-pixel one blown up.
void TestDesktopIcon::largerSizesComeFromTheLargestRendering()
{
    const QSize size(64, 64);
    const QImage shown = calculadoraIcon().pixmap(size, 1.0).toImage();
    const QImage expected =
        rendering(256).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QCOMPARE(comparable(shown), comparable(expected));
}

void TestDesktopIcon::renderingsKeepTransparentCorners_data()
{
    iconHasEverySize_data();
}

// A renderer that flattens the picture onto a background would still give a
// valid PNG; the rounded body leaves the corners transparent and the middle opaque.
void TestDesktopIcon::renderingsKeepTransparentCorners()
{
    QFETCH(int, size);
    const QImage image = rendering(size);
    QCOMPARE(image.size(), QSize(size, size));
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(size - 1, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(0, size - 1)), 0);
    QCOMPARE(qAlpha(image.pixel(size - 1, size - 1)), 0);
    QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
}

// The Windows icon is generated from the same renderings; Qt reads both of its
// encodings (32-bit bitmaps and the PNG of the largest size).
void TestDesktopIcon::windowsIconHoldsTheRenderings()
{
    QImageReader reader(QString::fromUtf8(CALC_WINDOWS_ICON));
    QVERIFY2(reader.canRead(), qPrintable(reader.errorString()));
    QCOMPARE(reader.imageCount(), int(iconSizes.size()));

    for (const int size : iconSizes) {
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(image.size(), QSize(size, size));
        QCOMPARE(comparable(image), comparable(rendering(size)));
        reader.jumpToNextImage();
    }
}

CALC_TEST_MAIN(TestDesktopIcon)

#include "tst_desktop_icon.moc"
