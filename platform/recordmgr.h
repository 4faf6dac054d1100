#pragma once

#include "vxchannelparam.h"
#include "vxrecordelementparam.h"
#include "zeltypes.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <map>
#include <vector>

// The recording search manager of one play view. A search's results arrive later:
// recordDataChangeded announces them and recordMap holds them.
class RecordMgr : public QObject
{
    Q_OBJECT

public:
    enum FindType { FindPrevious = 1, FindNext = 2, FindFirst = 3, FindLast = 4 };
    Q_ENUM(FindType)

    explicit RecordMgr(QObject *owner);
    ~RecordMgr() override;

    virtual void setChannelPtrVector(std::vector<__tagVxChannelParam *> *channels) = 0;
    virtual void setSelectedChannel(__tagVxChannelParam *channel) = 0;
    virtual bool searchNvrRecord(const QDateTime *day, __enumVxRecordMode mode) = 0;
    virtual QDateTime findRecordTime(const QDateTime &from, RecordMgr::FindType type) = 0;

    // recordMap is read and written only between these two; the map may change between
    // any two pairs of them, announced or not.
    virtual void lockRecordMap() = 0;
    virtual void unlockRecordMap() = 0;

    // Channel key to that channel's recordings of the last search.
    std::map<QString, std::vector<VxRecordElementParam>> recordMap;

signals:
    void recordDataChangeded(const QDateTime *st, const QDateTime *et);
};

// The manager of owner (in practice the page's play view): the same one at every call.
RecordMgr *zelRecordMgr(QObject *owner);
