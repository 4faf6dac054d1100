#pragma once

#include "recordintervals.h"

#include <QByteArray>
#include <QtGlobal>

#include <map>

class RecordMgr;

// Which seconds each channel's recordings cover, built from the record map the first time a
// channel is asked after the recordings changed; whoever keeps it says when they do.
class ChannelSpans
{
public:
    bool contains(RecordMgr *mgr, const QByteArray &key, quint32 secs);
    void recordingsChanged() { m_stale = true; }

private:
    std::map<QByteArray, RecordIntervals> m_spans;
    bool m_stale = true;
};
