#include "window/Accesibilidad.h"

#include "platform/Controls.h"
#include "platform/Form.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QLocale>
#include <QScopeGuard>

#include <limits>

using namespace Qt::StringLiterals;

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

// The notification through which the display's new texts are spoken. It has
// no widget: it is the display's only accessible child, lies where the
// display lies, and is named after the text it announces.
class AccessibleAnnouncement : public QAccessibleObject
{
public:
    AccessibleAnnouncement(QObject *announcement, TEdit *display)
        : QAccessibleObject(announcement)
        , m_display(display)
    {
    }

    void setAnnounced(const QString &text) { m_announced = text; }
    bool shown() const { return m_shown; }
    void setShown(bool shown) { m_shown = shown; }

    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_display);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? m_announced : QString();
    }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = !m_shown;
        return state;
    }
    QRect rect() const override
    {
        return {m_display->mapToGlobal(QPoint(0, 0)), m_display->size()};
    }

private:
    TEdit *m_display;
    QString m_announced;
    bool m_shown = false;
};

// The display as a read-only line of text. Qt's own interface for a line
// edit has no value, and without one a value change never reaches a reader
// on Linux; this one gives the number the display shows.
class AccessibleDisplay
    : public QAccessibleWidget
    , public QAccessibleTextInterface
    , public QAccessibleValueInterface
{
public:
    explicit AccessibleDisplay(TEdit *display)
        : QAccessibleWidget(display, QAccessible::EditableText)
        , m_announcement(new AccessibleAnnouncement(new QObject(display), display))
    {
        m_announcement->object()->setObjectName(u"Anuncio"_s);
        // Registered here, the cache owns it and drops it with its object,
        // which the display owns.
        QAccessible::registerAccessibleInterface(m_announcement);
    }

    AccessibleAnnouncement *announcement() const { return m_announcement; }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return display()->text();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.selectableText = true;
        return state;
    }

    int childCount() const override { return 1; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 ? m_announcement : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child == m_announcement ? 0 : -1;
    }

    // Text

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && display()->hasSelectedText()) {
            *startOffset = display()->selectionStart();
            *endOffset = display()->selectionEnd();
        }
    }
    int selectionCount() const override { return display()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override
    {
        display()->setSelection(startOffset, endOffset - startOffset);
    }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            display()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            display()->setSelection(startOffset, endOffset - startOffset);
    }

    int cursorPosition() const override { return display()->cursorPosition(); }
    void setCursorPosition(int position) override { display()->setCursorPosition(position); }

    QString text(int startOffset, int endOffset) const override
    {
        return display()->text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(display()->text().size()); }

    QRect characterRect(int offset) const override
    {
        const QRect local = display()->characterRect(offset);
        return local.isNull() ? local : local.translated(display()->mapToGlobal(QPoint(0, 0)));
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return display()->cursorPositionAt(display()->mapFromGlobal(point));
    }

    void scrollToSubstring(int startIndex, int) override
    {
        display()->setCursorPosition(startIndex);
    }
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

    // Value: the number shown, its whole text read with "," or "." as the
    // decimals; not a number (NaN) while the display shows a message, which
    // the window's own reading would take as 0.

    QVariant currentValue() const override
    {
        QString number = display()->text();
        number.replace(u',', u'.');
        bool ok = false;
        const double value = QLocale::c().toDouble(number, &ok);
        return ok ? value : std::numeric_limits<double>::quiet_NaN();
    }
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return std::numeric_limits<double>::max(); }
    QVariant minimumValue() const override { return std::numeric_limits<double>::lowest(); }
    QVariant minimumStepSize() const override { return 0.0; }

private:
    TEdit *display() const { return static_cast<TEdit *>(widget()); }

    AccessibleAnnouncement *m_announcement;
};

QAccessibleInterface *accessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1StringView(TLabel::staticMetaObject.className()))
        return new AccessibleLabel(static_cast<TLabel *>(object));
    if (className == QLatin1StringView(TEdit::staticMetaObject.className()))
        return new AccessibleDisplay(static_cast<TEdit *>(object));
    if (className == QLatin1StringView(TForm::staticMetaObject.className())) {
        auto *form = static_cast<TForm *>(object);
        if (form->isWindow())
            return new QAccessibleWidget(form, QAccessible::Window);
    }
    return nullptr;
}

} // namespace

void instalarAccesibilidad()
{
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

namespace {

void announceDisplayText(TEdit *display, const QString &text, const QString &remark)
{
    // Without a reader listening there is no one to tell, and no interface
    // need be made for it.
    if (!QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent valueChange(display, text);
    QAccessible::updateAccessibility(&valueChange);

    auto *accessible =
        dynamic_cast<AccessibleDisplay *>(QAccessible::queryAccessibleInterface(display));
    if (!accessible)
        return;
    // The last announcement goes and the new one comes, named after the text
    // first so that a reader's cached name is not the old one.
    AccessibleAnnouncement *announcement = accessible->announcement();
    if (announcement->shown()) {
        announcement->setShown(false);
        QAccessibleEvent hidden(announcement, QAccessible::ObjectHide);
        QAccessible::updateAccessibility(&hidden);
    }

    announcement->setAnnounced(remark.isEmpty() ? text : text + u"; "_s + remark);
    QAccessibleEvent renamed(announcement, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);

    announcement->setShown(true);
    QAccessibleEvent shown(announcement, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

} // namespace

AnunciosPantalla::AnunciosPantalla(TEdit *pantalla)
    : QObject(pantalla)
    , m_pantalla(pantalla)
{
    connect(pantalla, &QLineEdit::textChanged, this, &AnunciosPantalla::textoMostrado);
}

void AnunciosPantalla::mostrar(const QString &texto, const QString &observacion)
{
    m_observacion = observacion;
    const auto olvidar = qScopeGuard([this] { m_observacion.clear(); });
    if (texto == m_pantalla->text())
        textoMostrado(texto);
    else
        m_pantalla->setText(texto);
}

void AnunciosPantalla::textoMostrado(const QString &texto)
{
    // The text the form starts with is no news, and an empty text is only
    // the step between two: a key clears the display before it writes.
    if (texto.isEmpty() || !m_pantalla->isVisible())
        return;
    announceDisplayText(m_pantalla, texto, m_observacion);
}
