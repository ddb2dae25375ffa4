#pragma once

#include "platform/Exception.h"

#include <QHash>
#include <QMetaObject>
#include <QString>
#include <QWidget>

class QCloseEvent;
class TButton;

// A window built from its form definition: the Qt Designer file of the
// derived class, compiled by uic into the setupUi() that construction runs.
// Construction creates the controls in the order the file lists them, with
// its tab order, adopts the window's own properties (fixed size, tool-window
// frame) and binds each key's click to the handler that its `OnClick`
// property names. A handler the class does not have throws an Exception, so
// a broken form never opens half-wired. Clicks run one at a time (see
// dispatch).
class TForm : public QWidget
{
    Q_OBJECT

public:
    // Creates the definition's controls on the window.
    using Definition = void (*)(QWidget *window);

    // The definition uic compiled from a .ui file; `Ui` is the class it
    // generated (Ui::<name of the form>). Its pointers to the controls are not
    // kept: the window looks each control up by name and kind with Find(),
    // which says in words what is wrong with a form that lacks one.
    template <class Ui>
    static void compiled(QWidget *window)
    {
        Ui ui;
        ui.setupUi(window);
    }

protected:
    // `formClass` is the derived class's staticMetaObject: its name, in
    // capitals, names the form in messages, and it holds the handlers, which
    // are slots taking `QObject *Sender`.
    TForm(const QMetaObject &formClass, Definition definition, QWidget *parent);

    // The control named `name` in the form; throws if it is missing or of
    // another kind, so that a renamed control fails loudly at start-up.
    template <class Control>
    Control *Find(const char *name) const
    {
        auto *control = findChild<Control *>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
        if (!control)
            throw Exception(missingControlMessage(name, Control::staticMetaObject.className()));
        return control;
    }

    // Closing while a click is in progress abandons what the click waits for;
    // the window closes once the click has ended.
    void closeEvent(QCloseEvent *event) override;

private:
    void load(const QMetaObject &formClass, Definition definition);
    void placeUntabbedControlsLast();
    void bind(const QHash<QString, int> &handlers, TButton *button);
    void dispatch(int handlerIndex, TButton *sender);
    QString missingControlMessage(const char *name, const char *kind) const;

    QString m_formName;
};
