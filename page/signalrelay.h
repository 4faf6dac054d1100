#pragma once

#include <QObject>

#include <functional>

// Carries a signal with an int, found by name at run time, on to a function: a connection
// by signature needs a slot, and the receiver's own slots stay as they are.
class SignalRelay : public QObject
{
    Q_OBJECT

public:
    SignalRelay(std::function<void(int)> handler, QObject *parent);

public slots:
    void relay(int value);

private:
    std::function<void(int)> m_handler;
};
