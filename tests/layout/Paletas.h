#pragma once

// The palettes the window is checked and pictured in: the style's own light
// one, and a dark one of the kind dark desktop themes give applications.

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QWidget>

namespace calc::test {

inline QPalette lightPalette()
{
    return QApplication::style()->standardPalette();
}

// Light text on near-black fields, grey controls, and disabled things dimmed
// into the window's grey. The roles it does not name Qt works out from
// these, as it does for a theme's palette.
inline QPalette darkPalette()
{
    const QColor text(0xfc, 0xfc, 0xfc);
    const QColor button(0x31, 0x36, 0x3b);
    const QColor window(0x2a, 0x2e, 0x32);
    QPalette palette(text, button, button.lighter(130), button.darker(130), button.darker(110),
                     text, Qt::white, QColor(0x1b, 0x1e, 0x20), window);
    const QColor disabledText(0x6e, 0x71, 0x75);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Base, window);
    return palette;
}

// Gives the application `palette` for as long as it lives, as a theme
// change does while the calculator is open, then the desktop's palette back.
class PaletteSwitch
{
public:
    explicit PaletteSwitch(const QPalette &palette)
        : m_desktop(QApplication::palette())
        , m_palette(palette)
    {
        QApplication::setPalette(m_palette);
    }
    ~PaletteSwitch() { QApplication::setPalette(m_desktop); }
    Q_DISABLE_COPY_MOVE(PaletteSwitch)

    // Qt hands a new palette to the widgets a moment after it is set: wait
    // with QTRY_VERIFY(reached(widget)) before looking at them.
    bool reached(const QWidget *widget) const
    {
        return widget->palette().color(QPalette::Active, QPalette::Base)
               == m_palette.color(QPalette::Active, QPalette::Base);
    }

private:
    QPalette m_desktop;
    QPalette m_palette;
};

} // namespace calc::test
