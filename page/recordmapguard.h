#pragma once

class RecordMgr;

// Holds a manager's record map lock for the life of the object: recordMap is read only
// between lockRecordMap() and unlockRecordMap(), on every way out of the reading code.
// A null manager takes no lock.
class RecordMapGuard
{
public:
    explicit RecordMapGuard(RecordMgr *mgr);
    ~RecordMapGuard();

    RecordMapGuard(const RecordMapGuard &) = delete;
    RecordMapGuard &operator=(const RecordMapGuard &) = delete;

private:
    RecordMgr *m_mgr;
};
