#include "platform/Controls.h"

#include <QAccessibleWidget>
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

namespace {

// QLabel emits no signal when its text changes, so the name is not stored on
// the widget but worked out from the text each time a reader asks.
class AccessibleLabel : public QAccessibleWidget
{
public:
    explicit AccessibleLabel(TLabel *label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        const auto *label = static_cast<const TLabel *>(widget());
        if (t != QAccessible::Name || !label->accessibleName().isEmpty())
            return QAccessibleWidget::text(t);
        if (label->text().isEmpty() || label->AccessibleNameWhenText().isEmpty())
            return label->text();
        return label->AccessibleNameWhenText();
    }
};

QAccessibleInterface *accessibleLabelFactory(const QString &className, QObject *object)
{
    if (className == QLatin1StringView(TLabel::staticMetaObject.className()))
        return new AccessibleLabel(static_cast<TLabel *>(object));
    return nullptr;
}

} // namespace

TLabel::TLabel(QWidget *parent)
    : QLabel(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleLabelFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
}
