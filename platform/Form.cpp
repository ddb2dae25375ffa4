#include "platform/Form.h"

#include "platform/Application.h"
#include "platform/Controls.h"

#include <QHash>
#include <QMetaMethod>

using namespace Qt::StringLiterals;

namespace {

// The class's methods that can handle a click, by name: those taking the
// clicked control as `QObject *Sender`. A name declared again in a derived
// class means the derived one, as a call by name would.
QHash<QString, int> handlersOf(const QMetaObject &formClass)
{
    QHash<QString, int> handlers;
    for (int index = 0; index < formClass.methodCount(); ++index) {
        const QMetaMethod method = formClass.method(index);
        if (method.parameterCount() == 1
            && method.parameterMetaType(0) == QMetaType::fromType<QObject *>())
            handlers.insert(QString::fromLatin1(method.name()), index);
    }
    return handlers;
}

} // namespace

TForm::TForm(const QMetaObject &formClass, Definition definition, QWidget *parent)
    : QWidget(parent)
    , m_formName(QString::fromLatin1(formClass.className()).toUpper())
{
    load(formClass, definition);
}

void TForm::load(const QMetaObject &formClass, Definition definition)
{
    // The controls are created on the window itself, in the order of the
    // definition (later ones lie on top), and its tab order is applied. Qt
    // leaves a pair of that order alone when the second control already comes
    // after the first once controls without Tab focus are skipped, and the
    // window is one of those: the last pair, which wraps round the window,
    // would be left alone and Tab would start at the control created first.
    // With the window in the chain while the order is applied, Tab starts at
    // the first stop of the definition.
    setFocusPolicy(Qt::TabFocus);
    definition(this);
    placeUntabbedControlsLast();
    setFocusPolicy(Qt::NoFocus);

    setFixedSize(size());
    if (property("BorderStyle").toString() == u"ToolWindow") {
        // A narrow caption with only a close box and no sizing border.
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                       | Qt::WindowCloseButtonHint);
    }

    const QHash<QString, int> handlers = handlersOf(formClass);
    const auto buttons = findChildren<TButton *>(Qt::FindDirectChildrenOnly);
    for (TButton *button : buttons)
        bind(handlers, button);
}

void TForm::placeUntabbedControlsLast()
{
    // Controls that Tab passes over (the display, the indicator) follow the
    // last stop, in the order of the definition. Qt only moves a control that
    // takes the focus by Tab, so each one does while it is moved.
    QWidget *last = previousInFocusChain();
    const auto controls = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *control : controls) {
        const Qt::FocusPolicy policy = control->focusPolicy();
        if (policy & Qt::TabFocus)
            continue;
        control->setFocusPolicy(Qt::TabFocus);
        setTabOrder(last, control);
        control->setFocusPolicy(policy);
        last = control;
    }
}

void TForm::bind(const QHash<QString, int> &handlers, TButton *button)
{
    const QString handler = button->OnClick();
    if (handler.isEmpty())
        return;

    const int index = handlers.value(handler, -1);
    if (index < 0) {
        throw Exception(u"El formulario %1 asocia la tecla %2 al manejador %3, que no existe"_s.arg(
            m_formName, button->objectName(), handler));
    }
    connect(button, &QAbstractButton::clicked, this,
            [this, index, button] { dispatch(index, button); });
}

void TForm::dispatch(int handlerIndex, TButton *sender)
{
    // Every click is guarded here, so that a failure ends only that click:
    // the user is told, and the window goes on with its state as the handler
    // left it. Nothing is let through Qt's own event delivery.
    try {
        metaObject()
            ->method(handlerIndex)
            .invoke(this, Qt::DirectConnection, Q_ARG(QObject *, sender));
    } catch (...) {
        Application->HandleException(std::current_exception());
    }
}

QString TForm::missingControlMessage(const char *name, const char *kind) const
{
    return u"El formulario %1 no tiene el control %2 de tipo %3"_s.arg(
        m_formName, QString::fromLatin1(name), QString::fromLatin1(kind));
}
