#pragma once

#include <QObject>

// The application's windows while a currency key waits for its rate. User
// input that reaches any of them meanwhile (mouse, keyboard, wheel, touch) is
// thrown away, never queued for later: a click made while the calculator
// waits was made on a window that showed it was busy, and must not take
// effect once the wait is over. The busy cursor shows as soon as the event
// loop runs, which during a click it only does while the lookup waits. Both
// end with the object.
class VentanasOcupadas : public QObject
{
public:
    VentanasOcupadas();
    ~VentanasOcupadas() override;

    VentanasOcupadas(const VentanasOcupadas &) = delete;
    VentanasOcupadas &operator=(const VentanasOcupadas &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showBusyCursor();

    bool m_cursorShown = false;
};
