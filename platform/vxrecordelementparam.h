#pragma once

#include <QDateTime>
#include <QString>

// One recording of one channel. The painters read the four integer fields directly;
// startTime()/stopTime() are derived from startSecs/stopSecs so both always agree.
class VxRecordElementParam
{
public:
    VxRecordElementParam();
    VxRecordElementParam(const QString &name, const QDateTime &start, const QDateTime &stop,
                         int recordType, int recordSubType);

    QString recordName() const { return m_recordName; }
    QDateTime startTime() const;
    QDateTime stopTime() const;

private:
    QString m_recordName;

public:
    qint32 recordType = 0;
    qint32 recordSubType = 0;
    quint32 startSecs = 0;
    quint32 stopSecs = 0;
    bool checked = false;
};
