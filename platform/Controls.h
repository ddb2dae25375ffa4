#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// A push button as the form definition describes it: a caption, an integer
// `Tag` the handlers read to tell keys of one family apart, and `OnClick`, the
// name of the window's handler that a click calls.
class TButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE setTag)
    Q_PROPERTY(QString OnClick READ OnClick WRITE setOnClick)

public:
    explicit TButton(QWidget *parent = nullptr);

    int Tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    QString OnClick() const { return m_onClick; }
    void setOnClick(const QString &handler) { m_onClick = handler; }

protected:
    // A focused key is clicked by Enter as well as Space, as on any desktop
    // calculator; Qt's push buttons take Enter only inside dialogs.
    void keyPressEvent(QKeyEvent *event) override;

private:
    int m_tag = 0;
    QString m_onClick;
};

// The display: one line of text that only the program writes.
class TEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TEdit(QWidget *parent = nullptr);
};

// A caption. An indicator names itself to screen readers only while it shows
// something: `AccessibleNameWhenText` is its name then ("Memoria" for the
// "M"), and with no text it has no name, so a reader has nothing to say about
// an indicator that is off.
class TLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(
        QString AccessibleNameWhenText READ AccessibleNameWhenText WRITE setAccessibleNameWhenText)

public:
    explicit TLabel(QWidget *parent = nullptr);

    QString AccessibleNameWhenText() const { return m_accessibleNameWhenText; }
    void setAccessibleNameWhenText(const QString &name) { m_accessibleNameWhenText = name; }

private:
    QString m_accessibleNameWhenText;
};
