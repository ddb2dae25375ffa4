#include "platform/Controls.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QShortcut>

TButton::TButton(QWidget *parent)
    : QPushButton(parent)
{
    setAutoDefault(false);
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
