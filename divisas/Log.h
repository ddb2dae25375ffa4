#pragma once

#include <QString>

// One line on standard error, where a terminal or the systemd journal picks
// it up. Safe from any thread.
void logLine(const QString &text);
