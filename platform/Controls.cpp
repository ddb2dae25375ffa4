#include "platform/Controls.h"

#include <QKeyEvent>

TButton::TButton(QWidget *parent)
    : QPushButton(parent)
{
    setAutoDefault(false);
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
}

TLabel::TLabel(QWidget *parent)
    : QLabel(parent)
{
}
