#include "signalrelay.h"

SignalRelay::SignalRelay(std::function<void(int)> handler, QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
{
}

void SignalRelay::relay(int value)
{
    if (m_handler)
        m_handler(value);
}
