#pragma once

#include <QObject>

// Ends the event loop on SIGTERM (systemd, a script) or SIGINT (Ctrl+C), so
// that the service stops the way it always does: its server closed, nothing
// half-written. Elsewhere than Unix it does nothing.
class QuitOnSignal : public QObject
{
    Q_OBJECT

public:
    explicit QuitOnSignal(QObject *parent = nullptr);
    ~QuitOnSignal() override;
};
