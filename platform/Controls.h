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
// whole text.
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

    // Where the character at `offset` is drawn, in the display's coordinates;
    // empty for an offset outside the text.
    QRect characterRect(int offset) const;
};

// A caption. `AccessibleNameWhenText` is the name it gives screen readers
// while it shows something ("Memoria" for the "M"). A `Dimmed` caption is
// drawn in the palette's colour for secondary text.
class TLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(
        QString AccessibleNameWhenText READ AccessibleNameWhenText WRITE setAccessibleNameWhenText)
    Q_PROPERTY(bool Dimmed READ Dimmed WRITE setDimmed)
    Q_PROPERTY(int FontSize READ FontSize WRITE setFontSize)

public:
    explicit TLabel(QWidget *parent = nullptr);

    QString AccessibleNameWhenText() const { return m_accessibleNameWhenText; }
    void setAccessibleNameWhenText(const QString &name) { m_accessibleNameWhenText = name; }

    bool Dimmed() const { return foregroundRole() == QPalette::PlaceholderText; }
    void setDimmed(bool dimmed);

    // The text's size in pixels, as for TButton.
    int FontSize() const { return font().pixelSize(); }
    void setFontSize(int pixels);

private:
    QString m_accessibleNameWhenText;
};
