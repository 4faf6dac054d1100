#include "recordmaplock.h"

#include "recordmgr.h"

RecordMapLock::RecordMapLock(RecordMgr *mgr)
    : m_mgr(mgr)
{
    if (m_mgr)
        m_mgr->lockRecordMap();
}

RecordMapLock::~RecordMapLock()
{
    if (m_mgr)
        m_mgr->unlockRecordMap();
}
