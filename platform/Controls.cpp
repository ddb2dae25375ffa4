#include "platform/Controls.h"

#include "platform/Accessibility.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QShortcut>

#include <algorithm>
#include <cmath>

TButton::TButton(QWidget *parent)
    : QPushButton(parent)
{
    installAccessibleControls();
    setAutoDefault(false);
}

namespace {

void setPixelSize(QWidget *control, int pixels)
{
    QFont font = control->font();
    font.setPixelSize(pixels);
    control->setFont(font);
}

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

void TButton::setFontSize(int pixels)
{
    setPixelSize(this, pixels);
}

void TButton::keyPressEvent(QKeyEvent *event)
{
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
    }
    QPushButton::keyPressEvent(event);
}

TEdit::TEdit(QWidget *parent)
    : QLineEdit(parent)
{
    installAccessibleControls();
    setReadOnly(true);
    setFocusPolicy(Qt::NoFocus);

    // The display never has the focus, so the line edit's own Ctrl+C never
    // fires; the window's does, wherever the focus is.
    auto *copy = new QShortcut(QKeySequence::Copy, this);
    copy->setContext(Qt::WindowShortcut);
    connect(copy, &QShortcut::activated, this, &TEdit::copyAll);

    connect(this, &QLineEdit::textChanged, this, &TEdit::textShown);
}

void TEdit::setFontSize(int pixels)
{
    setPixelSize(this, pixels);
}

void TEdit::copyAll() const
{
    QGuiApplication::clipboard()->setText(text());
}

QRect TEdit::characterRect(int offset) const
{
    const QString shown = text();
    if (offset < 0 || offset >= shown.size())
        return {};
    // The line edit keeps its scroll position to itself, but it tells where
    // its (invisible) cursor is; the line runs on from there.
    const QFontMetrics metrics = fontMetrics();
    const QRect cursor = cursorRect();
    const int x = cursor.center().x() + metrics.horizontalAdvance(shown.left(offset))
                  - metrics.horizontalAdvance(shown.left(cursorPosition()));
    return {x, cursor.top(), metrics.horizontalAdvance(shown.at(offset)), cursor.height()};
}

void TEdit::setTextWithRemark(const QString &text, const QString &remark)
{
    m_remark = remark;
    const auto forget = qScopeGuard([this] { m_remark.clear(); });
    if (text == this->text())
        textShown(text);
    else
        setText(text);
}

void TEdit::textShown(const QString &text)
{
    // The text the form starts with is no news, and an empty text is only
    // the step between two: a key clears the display before it writes.
    if (text.isEmpty() || !isVisible())
        return;
    announceDisplayText(this, text, m_remark);
}

TLabel::TLabel(QWidget *parent)
    : QLabel(parent)
{
    installAccessibleControls();
}

void TLabel::setDimmed(bool dimmed)
{
    setForegroundRole(dimmed ? QPalette::PlaceholderText : QPalette::WindowText);
}

void TLabel::setFontSize(int pixels)
{
    setPixelSize(this, pixels);
}

void TLabel::setSecondary(bool secondary)
{
    m_secondary = secondary;
    colourText();
}

void TLabel::setWarning(bool warning)
{
    m_warning = warning;
    colourText();
}

void TLabel::changeEvent(QEvent *event)
{
    // The theme has changed: the colour is worked out again for its fields.
    if (event->type() == QEvent::PaletteChange)
        colourText();
    QLabel::changeEvent(event);
}

void TLabel::colourText()
{
    if (!m_secondary && !m_warning) {
        if (testAttribute(Qt::WA_SetPalette))
            setPalette(QPalette());
        return;
    }
    const QPalette shown = palette();
    const QColor field = shown.color(QPalette::Base);
    QColor wanted(0xd3, 0x2f, 0x2f);
    if (!m_warning) {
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
    if (testAttribute(Qt::WA_SetPalette) && shown.color(QPalette::WindowText) == colour)
        return;
    // Of its own palette only the colour is set: the rest is still inherited.
    QPalette own;
    own.setColor(QPalette::WindowText, colour);
    setPalette(own);
}
