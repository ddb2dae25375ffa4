#include "resources/Icon.h"

#include <QIconEngine>
#include <QImageReader>
#include <QPixmap>
#include <QString>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QPixmap rendering(int size)
{
    // Named as PNG, which Qt decodes itself. A reader left to guess the
    // format first loads every image-format plugin installed to ask each one
    // whether it can read the file.
    QImageReader reader(u":/icons/calculadora-%1.png"_s.arg(size), "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImageReader(&reader);
}

// The window's icon. The small renderings are the sizes a window offers the
// window system; on X11 every size offered is decoded and sent to the server
// before the window shows, and the 256-pixel one would cost more than all of
// them together, for task switchers that take large icons from the desktop
// file's theme anyway. It is read only when something asks for a size above
// the small ones (a high-DPI title bar or taskbar), which then gets it scaled
// down from the largest rendering rather than blown up from the 48-pixel one.
class CalculadoraIconEngine : public QIconEngine
{
public:
    CalculadoraIconEngine()
    {
        // Every small rendering is added: scaling the nearest larger one down
        // would blur the small sizes, which are drawn to land on whole pixels.
        for (const int size : {16, 24, 32, 48})
            m_small.addPixmap(rendering(size));
    }

    QIconEngine *clone() const override { return new CalculadoraIconEngine(*this); }

    QString key() const override { return u"CalculadoraIconEngine"_s; }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return m_small.availableSizes(mode, state);
    }

    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return iconFor(size).actualSize(size, mode, state);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return iconFor(size).pixmap(size, 1.0, mode, state);
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        iconFor(rect.size()).paint(painter, rect, Qt::AlignCenter, mode, state);
    }

private:
    QIcon &iconFor(const QSize &size)
    {
        if (size.width() <= 48 && size.height() <= 48)
            return m_small;
        if (m_large.isNull())
            m_large.addPixmap(rendering(256));
        return m_large;
    }

    QIcon m_small;
    QIcon m_large;
};

} // namespace

QIcon calculadoraIcon()
{
    return QIcon(new CalculadoraIconEngine);
}
