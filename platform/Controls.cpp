#include "platform/Controls.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QShortcut>
#include <QStyleOption>

namespace {

// Windows' theme pads a push button's caption inside its frame, which would
// leave the narrowest keys ("€ » pts" in 41 pixels) too little room and cut
// their captions at both ends. A key's caption is drawn within the key's frame
// alone, which is the room the other platforms' styles give it anyway.
class KeyStyle : public QProxyStyle
{
public:
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        const auto *caption = qstyleoption_cast<const QStyleOptionButton *>(option);
        if (element != CE_PushButtonLabel || !caption || !widget) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        QStyleOptionButton withinFrame = *caption;
        const int frame = pixelMetric(PM_DefaultFrameWidth, option, widget);
        withinFrame.rect = widget->rect().adjusted(frame, frame, -frame, -frame);
        QProxyStyle::drawControl(element, &withinFrame, painter, widget);
    }
};

// One for every key, made on the application's style and ending with the
// application.
QStyle *keyStyle()
{
    static QPointer<QStyle> style;
    if (!style) {
        style = new KeyStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

} // namespace

TButton::TButton(QWidget *parent)
    : QPushButton(parent)
{
    setAutoDefault(false);
    setStyle(keyStyle());
}

namespace {

void setPixelSize(QWidget *control, int pixels)
{
    QFont font = control->font();
    font.setPixelSize(pixels);
    control->setFont(font);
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
    setReadOnly(true);
    setFocusPolicy(Qt::NoFocus);

    // The display never has the focus, so the line edit's own Ctrl+C never
    // fires; the window's does, wherever the focus is.
    auto *copy = new QShortcut(QKeySequence::Copy, this);
    copy->setContext(Qt::WindowShortcut);
    connect(copy, &QShortcut::activated, this, &TEdit::copyAll);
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

TLabel::TLabel(QWidget *parent)
    : QLabel(parent)
{
}

void TLabel::setDimmed(bool dimmed)
{
    setForegroundRole(dimmed ? QPalette::PlaceholderText : QPalette::WindowText);
}

void TLabel::setFontSize(int pixels)
{
    setPixelSize(this, pixels);
}
