#include "resources/Icon.h"

#include <QEvent>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QResource>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QtEndian>

#include <memory>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// The rendering that every size above the small ones is drawn from.
constexpr int largeSize = 256;

QPixmap rendering(int size)
{
    // Raw little-endian ARGB pixels made from the PNG at build time; see
    // IconPixels.cpp.
    const QResource resource(u":/icons/calculadora-%1.argb"_s.arg(size));
    const QByteArray pixels = resource.uncompressedData();
    const qsizetype rowBytes = qsizetype(size) * qsizetype(sizeof(quint32));
    if (pixels.size() != rowBytes * size)
        return {};
    QImage image(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y)
        qFromLittleEndian<quint32>(pixels.constData() + y * rowBytes, size, image.scanLine(y));
    return QPixmap::fromImage(std::move(image));
}

// Every small rendering is kept: scaling the nearest larger one down would
// blur the small sizes, which are drawn to land on whole pixels.
QIcon smallRenderings()
{
    QIcon small;
    for (const int size : {16, 24, 32, 48})
        small.addPixmap(rendering(size));
    return small;
}

// The program's icon from its renderings. Sizes above the small ones are
// drawn from the 256-pixel rendering: scaled down from it, not blown up from
// the 48-pixel one. That rendering is read for each use and not kept: the
// window's icon asks for it once, when it is set, and kept it would hold a
// quarter of a megabyte for the rest of the run. Whether the 256-pixel size is
// offered (availableSizes) is the caller's choice, since on X11 every size
// offered is decoded and sent to the server at once.
class CalculadoraIconEngine : public QIconEngine
{
public:
    CalculadoraIconEngine(QIcon small, bool offerLarge)
        : m_offerLarge(offerLarge)
        , m_small(std::move(small))
    {
    }

    QIconEngine *clone() const override { return new CalculadoraIconEngine(*this); }

    QString key() const override { return u"CalculadoraIconEngine"_s; }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        QList<QSize> sizes = m_small.availableSizes(mode, state);
        if (m_offerLarge)
            sizes.append(QSize(largeSize, largeSize));
        return sizes;
    }

    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        if (isSmall(size))
            return m_small.actualSize(size, mode, state);
        return fitted(QSize(largeSize, largeSize), size);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        if (isSmall(size))
            return m_small.pixmap(size, 1.0, mode, state);
        return large(size, mode, state);
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        if (isSmall(rect.size())) {
            m_small.paint(painter, rect, Qt::AlignCenter, mode, state);
            return;
        }
        const QPixmap drawn = large(rect.size(), mode, state);
        QRect target(QPoint(), drawn.size());
        target.moveCenter(rect.center());
        painter->drawPixmap(target, drawn);
    }

private:
    static bool isSmall(const QSize &size) { return size.width() <= 48 && size.height() <= 48; }

    // `rendering` made no larger than `bound`, its proportions kept.
    static QSize fitted(const QSize &rendering, const QSize &bound)
    {
        if (rendering.width() <= bound.width() && rendering.height() <= bound.height())
            return rendering;
        return rendering.scaled(bound, Qt::KeepAspectRatio);
    }

    // Straight from the file, not through a QIcon of its own, which would keep
    // every pixmap it hands out in the application's pixmap cache.
    static QPixmap large(const QSize &size, QIcon::Mode mode, QIcon::State state)
    {
        QPixmap drawn = rendering(largeSize);
        const QSize wanted = fitted(drawn.size(), size);
        if (wanted != drawn.size())
            drawn = drawn.scaled(wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (mode == QIcon::Normal)
            return drawn;
        // Disabled, active or selected: Qt's own look for the mode.
        return QIcon(drawn).pixmap(drawn.size(), 1.0, mode, state);
    }

    bool m_offerLarge;
    QIcon m_small;
};

// Sending the large rendering to the window system goes through several
// quarter-megabyte buffers, freed at once. glibc keeps blocks that size in the
// heap once it has given one back (it raises its threshold for serving them
// from mappings of their own), and would hold on to their pages for the rest
// of the run.
void returnFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// Upgrades a window's icon to every size once the window has first been
// painted, and then leaves. Not as soon as it is shown: the event loop's
// first turn after that comes before the display server asks for the first
// paint, and decoding and sending the large rendering there would hold up
// the window's first picture. The upgraded icon shares the small renderings
// with the first one: Qt's pixmap cache keeps what an icon has handed out
// after the icon itself is gone.
class LargeIconOnceShown : public QObject
{
public:
    LargeIconOnceShown(QWidget *window, QIcon small)
        : QObject(window)
        , m_small(std::move(small))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The paint is delivered while the window's picture is being made;
        // the zero timer fires once it has been handed to the server.
        if (event->type() == QEvent::Paint) {
            auto *window = static_cast<QWidget *>(watched);
            window->removeEventFilter(this);
            QTimer::singleShot(0, window, [window, small = m_small] {
                window->setWindowIcon(QIcon(new CalculadoraIconEngine(small, true)));
                returnFreedMemory();
            });
            deleteLater();
        }
        return false;
    }

private:
    QIcon m_small;
};

} // namespace

QIcon calculadoraIcon()
{
    return QIcon(new CalculadoraIconEngine(smallRenderings(), true));
}

void setCalculadoraIcon(QWidget *window)
{
    // Docks and task switchers take large icons from the window, so the
    // window offers every size; but on X11 the 256-pixel rendering would cost
    // more to decode and send than all the others together, before the window
    // first appears. It comes once the window has first been painted.
    const QIcon small = smallRenderings();
    window->setWindowIcon(QIcon(new CalculadoraIconEngine(small, false)));
    new LargeIconOnceShown(window, small);
}
