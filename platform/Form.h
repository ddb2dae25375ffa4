#pragma once

#include "platform/Exception.h"

#include <QMetaObject>
#include <QWidget>

class QCloseEvent;
class TButton;

// A window built from its form definition: the Qt Designer file
// ":/forms/<CLASS NAME IN CAPITALS>.ui" of the derived class. Construction
// creates the controls in the order the file lists them, adopts the window's
// own properties (title, size, tool-window frame) and binds each key's click
// to the handler that its `OnClick` property names. Any step that cannot be
// carried out (no such resource, a handler the class does not have) throws an
// Exception, so a broken form never opens half-wired. Clicks run one at a
// time (see dispatch).
class TForm : public QWidget
{
    Q_OBJECT

protected:
    // `formClass` is the derived class's staticMetaObject: it names the form
    // resource and holds the handlers, which are slots taking `QObject *Sender`.
    TForm(const QMetaObject &formClass, QWidget *parent);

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
    void load(const QMetaObject &formClass);
    void bind(const QMetaObject &formClass, TButton *button);
    void dispatch(int handlerIndex, TButton *sender);
    QString missingControlMessage(const char *name, const char *kind) const;

    QString m_formName;
};
