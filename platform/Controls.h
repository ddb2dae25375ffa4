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
    Q_PROPERTY(int FontSize READ FontSize WRITE setFontSize)

public:
    explicit TButton(QWidget *parent = nullptr);

    int Tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    QString OnClick() const { return m_onClick; }
    void setOnClick(const QString &handler) { m_onClick = handler; }

    // The caption's size in pixels, as the form sizes everything; the form
    // definition names it after the font's other settings.
    int FontSize() const { return font().pixelSize(); }
    void setFontSize(int pixels);

protected:
    // A focused key is clicked by Enter as well as Space, as on any desktop
    // calculator; Qt's push buttons take Enter only inside dialogs.
    void keyPressEvent(QKeyEvent *event) override;

private:
    int m_tag = 0;
    QString m_onClick;
};

// The display: one line of text that only the program writes. It never takes
// the focus and shows no caret, so typing goes to the keys, but it is enabled
// and drawn in the palette's text colours so that the result is the easiest
// thing in the window to read. Its text can be selected with the mouse and
// copied from its context menu, and Ctrl+C anywhere in its window copies the
// whole text. Every new text is told to screen readers as they can hear it
// while the focus is on a key (platform/Accessibility.h).
class TEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(int FontSize READ FontSize WRITE setFontSize)

public:
    explicit TEdit(QWidget *parent = nullptr);

    // The text's size in pixels, as for TButton.
    int FontSize() const { return font().pixelSize(); }
    void setFontSize(int pixels);

    // Puts the whole text on the clipboard.
    void copyAll() const;

    // Shows `text`, as setText() does, and tells screen readers `remark`
    // with it: "108,32; cambio del BCE del 14 de diciembre de 2026". The
    // remark is news even when the text is not, so it is told then too.
    void setTextWithRemark(const QString &text, const QString &remark);

    // Where the character at `offset` is drawn, in the display's coordinates;
    // empty for an offset outside the text.
    QRect characterRect(int offset) const;

private:
    void textShown(const QString &text);

    QString m_remark; // told with the text being shown
};

// A caption. An indicator names itself to screen readers only while it shows
// something: `AccessibleNameWhenText` is its name then ("Memoria" for the
// "M"), and with no text it has no name, so a reader has nothing to say about
// an indicator that is off. A `Dimmed` caption is drawn in the palette's
// colour for secondary text, which every theme keeps readable on its fields
// at the 3:1 that a large mark needs. Small text that must be read at 4.5:1
// on the fields, in a light theme and a dark one alike, is `Secondary`: that
// colour with as much of the palette's text colour mixed in as it takes; or,
// while it is a `Warning`, a red mixed in the same way.
class TLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(
        QString AccessibleNameWhenText READ AccessibleNameWhenText WRITE setAccessibleNameWhenText)
    Q_PROPERTY(bool Dimmed READ Dimmed WRITE setDimmed)
    Q_PROPERTY(int FontSize READ FontSize WRITE setFontSize)
    Q_PROPERTY(bool Secondary READ Secondary WRITE setSecondary)

public:
    explicit TLabel(QWidget *parent = nullptr);

    QString AccessibleNameWhenText() const { return m_accessibleNameWhenText; }
    void setAccessibleNameWhenText(const QString &name) { m_accessibleNameWhenText = name; }

    bool Dimmed() const { return foregroundRole() == QPalette::PlaceholderText; }
    void setDimmed(bool dimmed);

    // The text's size in pixels, as for TButton.
    int FontSize() const { return font().pixelSize(); }
    void setFontSize(int pixels);

    bool Secondary() const { return m_secondary; }
    void setSecondary(bool secondary);

    bool Warning() const { return m_warning; }
    void setWarning(bool warning);

protected:
    void changeEvent(QEvent *event) override;

private:
    void colourText();

    QString m_accessibleNameWhenText;
    bool m_secondary = false;
    bool m_warning = false;
};
