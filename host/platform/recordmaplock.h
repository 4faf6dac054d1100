#pragma once

class RecordMgr;

// Holds a manager's record map lock for the life of the object: recordMap is read only
// between lockRecordMap() and unlockRecordMap(), on every way out of the reading code.
// A null manager takes no lock.
class RecordMapLock
{
public:
    explicit RecordMapLock(RecordMgr *mgr);
    ~RecordMapLock();

    RecordMapLock(const RecordMapLock &) = delete;
    RecordMapLock &operator=(const RecordMapLock &) = delete;

private:
    RecordMgr *m_mgr;
};
