#include "recordmapguard.h"

#include "recordmgr.h"

RecordMapGuard::RecordMapGuard(RecordMgr *mgr)
    : m_mgr(mgr)
{
    if (m_mgr)
        m_mgr->lockRecordMap();
}

RecordMapGuard::~RecordMapGuard()
{
    if (m_mgr)
        m_mgr->unlockRecordMap();
}
