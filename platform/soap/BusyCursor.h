#pragma once

// Shows the busy cursor over the application while it lives, and puts the
// previous cursor back on every way out of the scope. Does nothing without a
// GUI application.
class TBusyCursor
{
public:
    TBusyCursor();
    ~TBusyCursor();

    TBusyCursor(const TBusyCursor &) = delete;
    TBusyCursor &operator=(const TBusyCursor &) = delete;

private:
    bool m_shown;
};
