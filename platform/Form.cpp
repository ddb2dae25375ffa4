#include "platform/Form.h"

#include "platform/Application.h"
#include "platform/BusyWindows.h"
#include "platform/Controls.h"
#include "platform/Wait.h"

#include <QCloseEvent>
#include <QFile>
#include <QMetaMethod>
#include <QPointer>
#include <QScopedValueRollback>
#include <QUiLoader>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace {

// Creates our own controls for the class names the form definition uses, and
// leaves every other class to Qt's loader.
class FormLoader : public QUiLoader
{
public:
    QWidget *createWidget(const QString &className, QWidget *parent, const QString &name) override
    {
        QWidget *widget = nullptr;
        if (className == u"TButton")
            widget = new TButton(parent);
        else if (className == u"TEdit")
            widget = new TEdit(parent);
        else if (className == u"TLabel")
            widget = new TLabel(parent);
        else
            return QUiLoader::createWidget(className, parent, name);
        widget->setObjectName(name);
        return widget;
    }
};

// The names in the definition's tab order. The loader applies it too, but
// it leaves the chain starting wherever it began, and moving the controls to
// the window rebuilds the chain anyway.
QStringList tabStops(QIODevice &definition)
{
    QStringList names;
    QXmlStreamReader reader(&definition);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == u"tabstop")
            names.append(reader.readElementText());
    }
    return names;
}

// Whether a click is being handled, in any form of the program.
bool clickInProgress = false;

// Forms whose closing waits for that click to end.
QList<QPointer<TForm>> closeAfterClick;

} // namespace

TForm::TForm(const QMetaObject &formClass, QWidget *parent)
    : QWidget(parent)
    , m_formName(QString::fromLatin1(formClass.className()).toUpper())
{
    load(formClass);
}

void TForm::load(const QMetaObject &formClass)
{
    QFile definition(u":/forms/%1.ui"_s.arg(m_formName));
    if (!definition.open(QIODevice::ReadOnly))
        throw Exception(u"No se encuentra la definición del formulario %1"_s.arg(m_formName));

    FormLoader loader;
    std::unique_ptr<QWidget> root(loader.load(&definition));
    if (!root) {
        throw Exception(u"La definición del formulario %1 no se puede leer: %2"_s.arg(
            m_formName, loader.errorString()));
    }

    setObjectName(root->objectName());
    setWindowTitle(root->windowTitle());
    setWindowIcon(root->windowIcon());
    // The form is laid out in pixels, so its font is sized in pixels too:
    // with the desktop's size in points its captions would outgrow the keys.
    QFont font = root->font();
    if (const int pixels = root->property("FontSize").toInt(); pixels > 0)
        font.setPixelSize(pixels);
    setFont(font);
    setFixedSize(root->size());
    if (root->property("BorderStyle").toString() == u"ToolWindow") {
        // A narrow caption with only a close box and no sizing border.
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                       | Qt::WindowCloseButtonHint);
    }

    // A control moved to the window joins the end of its focus chain, and
    // raising it puts it on top of the stack and at the end of the children.
    // So the controls move over in tab order (those without a tab stop last)
    // and are then raised in the order of the definition, where later
    // controls lie on top of earlier ones. A tab stop naming no control has
    // already been reported by the loader and is passed over.
    definition.seek(0);
    const auto controls = root->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (const QString &name : tabStops(definition)) {
        if (auto *control = root->findChild<QWidget *>(name, Qt::FindDirectChildrenOnly))
            control->setParent(this);
    }
    for (QWidget *control : controls) {
        if (control->parentWidget() != this)
            control->setParent(this);
    }
    for (QWidget *control : controls)
        control->raise();

    const auto buttons = findChildren<TButton *>(Qt::FindDirectChildrenOnly);
    for (TButton *button : buttons)
        bind(formClass, button);
}

void TForm::bind(const QMetaObject &formClass, TButton *button)
{
    const QString handler = button->OnClick();
    if (handler.isEmpty())
        return;

    const QByteArray signature =
        QMetaObject::normalizedSignature((handler + u"(QObject*)"_s).toLatin1().constData());
    const int index = formClass.indexOfMethod(signature.constData());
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
    // instead. Whatever reaches a window meanwhile gets in through it: user
    // input is dropped (TBusyWindows); a click from elsewhere, such as a
    // screen reader's "press" action, finds a click in progress and does
    // nothing; a close abandons the wait (closeEvent), the click unwinds with
    // a silent EAbort, and the window closes after it.
    if (clickInProgress)
        return;
    {
        const QScopedValueRollback inProgress(clickInProgress, true);
        std::exception_ptr failure;
        {
            TBusyWindows busy;
            try {
                metaObject()
                    ->method(handlerIndex)
                    .invoke(this, Qt::DirectConnection, Q_ARG(QObject *, sender));
            } catch (...) {
                failure = std::current_exception();
            }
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
