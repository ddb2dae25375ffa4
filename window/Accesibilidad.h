#pragma once

#include <QObject>
#include <QString>

class TEdit;

// What screen readers learn from the window beyond what Qt tells them by
// itself: the window is a frame (a plain top-level widget is reported as a
// "filler"); the display is read-only text whose value is the number it
// shows; and an indicator is named only while it shows something (its
// `AccessibleNameWhenText`). Installed before the form creates its controls;
// only the first call counts.
void instalarAccesibilidad();

// Tells screen readers each new text of the display: as a change of the
// display's value, and as a notification that comes out of the display, with
// a remark after the text when there is one ("108,32; cambio del BCE del 14
// de diciembre de 2026"). Readers speak a value or text change only on the
// focused object, and the focus is always on a key; Qt 6.4 has no
// announcement event, but a notification that appears is spoken wherever the
// focus is. Lives as long as the display, its parent.
class AnunciosPantalla : public QObject
{
public:
    explicit AnunciosPantalla(TEdit *pantalla);

    // Shows `texto`, as setText() does, and tells screen readers `observacion`
    // with it. The remark is news even when the text is not, so it is told
    // then too.
    void mostrar(const QString &texto, const QString &observacion);

private:
    void textoMostrado(const QString &texto);

    TEdit *m_pantalla;
    QString m_observacion; // told with the text being shown
};
