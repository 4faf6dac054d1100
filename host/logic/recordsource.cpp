#include "recordsource.h"

RecordSource::~RecordSource() = default;

bool RecordSource::modeAccepts(__enumVxRecordMode mode, int recordType)
{
    switch (mode) {
    case VxRecordNormal:
        return recordType == 2 || recordType == 5;
    case VxRecordAlarm:
        return recordType == 1;
    case VxRecordAll:
        return true;
    }
    return false;
}
