#include "platform/Form.h"

#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Wait.h"

#include <QCloseEvent>
#include <QHash>
#include <QMetaMethod>
#include <QPointer>
#include <QScopedValueRollback>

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

// Whether a click is being handled, in any form of the program.
bool clickInProgress = false;

// Forms whose closing waits for that click to end.
QList<QPointer<TForm>> closeAfterClick;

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

    // The form is laid out in pixels, so its font is sized in pixels too:
    // with the desktop's size in points its captions would outgrow the keys.
    if (const int pixels = property("FontSize").toInt(); pixels > 0) {
        QFont pixelFont = font();
        pixelFont.setPixelSize(pixels);
        setFont(pixelFont);
    }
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
    // One click at a time. A currency key's handler waits for the rate
    // service and must have the rate before it returns; it waits in a local
    // event loop on this thread (TWait), because the window has to go on
    // painting. Moving the network work to a thread of its own would not
    // spare that loop, only add a hand-over, so the loop is guarded here
    // instead. Whatever reaches a window meanwhile gets in through it: a
    // click, from the user or from elsewhere such as a screen reader's
    // "press" action, finds a click in progress and does nothing; a close
    // abandons the wait (closeEvent), the click unwinds with a silent EAbort,
    // and the window closes after it. What a window does with the rest of
    // the user's input meanwhile is its own choice.
    if (clickInProgress)
        return;
    {
        const QScopedValueRollback inProgress(clickInProgress, true);
        std::exception_ptr failure;
        try {
            metaObject()
                ->method(handlerIndex)
                .invoke(this, Qt::DirectConnection, Q_ARG(QObject *, sender));
        } catch (...) {
            failure = std::current_exception();
        }
        // Every click is guarded here, so that a failure ends only that click:
        // the user is told, and the window goes on with its state as the
        // handler left it. The dialog takes input; it is still part of the
        // click, so no other click runs behind it.
        if (failure)
            Application->HandleException(failure);
    }
    for (const QPointer<TForm> &form : std::exchange(closeAfterClick, {})) {
        if (form)
            form->close();
    }
}

void TForm::closeEvent(QCloseEvent *event)
{
    if (!clickInProgress) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    if (!closeAfterClick.contains(this))
        closeAfterClick.append(this);
    TWait::abandonAll();
}

QString TForm::missingControlMessage(const char *name, const char *kind) const
{
    return u"El formulario %1 no tiene el control %2 de tipo %3"_s.arg(
        m_formName, QString::fromLatin1(name), QString::fromLatin1(kind));
}
