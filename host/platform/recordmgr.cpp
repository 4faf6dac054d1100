#include "recordmgr.h"

RecordMgr::RecordMgr(QObject *owner)
    : QObject(owner)
{
}

RecordMgr::~RecordMgr() = default;
