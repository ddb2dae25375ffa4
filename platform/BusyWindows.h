#pragma once

#include <QObject>

// The application's windows while a click is being handled. User input that
// reaches any of them meanwhile (mouse, keyboard, wheel, touch) is thrown
// away, never queued for later: a click made while the calculator waits was
// made on a window that showed it was busy, and must not take effect once the
// wait is over. The busy cursor shows as soon as the event loop runs while the
// handler still does, which it only does when the handler waits; a handler
// that never waits never shows it. Both end with the object.
class TBusyWindows : public QObject
{
public:
    TBusyWindows();
    ~TBusyWindows() override;

    TBusyWindows(const TBusyWindows &) = delete;
    TBusyWindows &operator=(const TBusyWindows &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showBusyCursor();

    bool m_cursorShown = false;
};
