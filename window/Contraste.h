#pragma once

#include <QObject>

class QLabel;

// The colour of a caption's small text, which must be read at 4.5:1 on the
// fields, in a light theme and a dark one alike. Secondary text is the
// palette's colour for it with as much of the palette's text colour mixed in
// as it takes; while it is a warning, a red mixed in the same way; otherwise
// the caption keeps the palette's own colours. Worked out again whenever the
// theme changes. Lives as long as the caption, its parent.
class ColorLegible : public QObject
{
    Q_OBJECT

public:
    ColorLegible(QLabel *etiqueta, bool secundario);

    bool aviso() const { return m_aviso; }
    void setAviso(bool aviso);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void colorear();

    QLabel *m_etiqueta;
    bool m_secundario;
    bool m_aviso = false;
};
