#include "window/Contraste.h"

#include <QEvent>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace {

// Relative luminance and contrast ratio as the web's accessibility
// guidelines define them (WCAG 2.x); Qt has no such measure.
double luminance(const QColor &colour)
{
    const auto linear = [](float channel) {
        return channel <= 0.03928F ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF())
           + 0.0722 * linear(colour.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `wanted`, or the least mix of it with `text` that reads at `ratio` on
// `field`; `text` itself when no mix does.
QColor legibleOn(const QColor &wanted, const QColor &text, const QColor &field, double ratio)
{
    constexpr int steps = 20;
    for (int step = 0; step < steps; ++step) {
        const float t = float(step) / steps;
        const QColor mixed = QColor::fromRgbF(wanted.redF() * (1 - t) + text.redF() * t,
                                              wanted.greenF() * (1 - t) + text.greenF() * t,
                                              wanted.blueF() * (1 - t) + text.blueF() * t);
        if (contrast(mixed, field) >= ratio)
            return mixed;
    }
    return text;
}

} // namespace

ColorLegible::ColorLegible(QLabel *etiqueta, bool secundario)
    : QObject(etiqueta)
    , m_etiqueta(etiqueta)
    , m_secundario(secundario)
{
    etiqueta->installEventFilter(this);
    colorear();
}

void ColorLegible::setAviso(bool aviso)
{
    m_aviso = aviso;
    colorear();
}

bool ColorLegible::eventFilter(QObject *watched, QEvent *event)
{
    // The theme has changed: the colour is worked out again for its fields,
    // before the caption takes the change.
    if (watched == m_etiqueta && event->type() == QEvent::PaletteChange)
        colorear();
    return false;
}

void ColorLegible::colorear()
{
    if (!m_secundario && !m_aviso) {
        if (m_etiqueta->testAttribute(Qt::WA_SetPalette))
            m_etiqueta->setPalette(QPalette());
        return;
    }
    const QPalette shown = m_etiqueta->palette();
    const QColor field = shown.color(QPalette::Base);
    QColor wanted(0xd3, 0x2f, 0x2f);
    if (!m_aviso) {
        // Secondary text is often the text colour made translucent.
        const QColor secondary = shown.color(QPalette::PlaceholderText);
        const float alpha = secondary.alphaF();
        wanted = QColor::fromRgbF(secondary.redF() * alpha + field.redF() * (1 - alpha),
                                  secondary.greenF() * alpha + field.greenF() * (1 - alpha),
                                  secondary.blueF() * alpha + field.blueF() * (1 - alpha));
    }
    const QColor colour = legibleOn(wanted, shown.color(QPalette::Text), field, 4.5);
    // Setting the colour it has would only bring this back with one more
    // palette change.
    if (m_etiqueta->testAttribute(Qt::WA_SetPalette) && shown.color(QPalette::WindowText) == colour)
        return;
    // Of its own palette only the colour is set: the rest is still inherited.
    QPalette own;
    own.setColor(QPalette::WindowText, colour);
    m_etiqueta->setPalette(own);
}
