#pragma once

#include "onviftypes.h"
#include "vxrecordelementparam.h"

#include <QDateTime>
#include <QVector>

#include <vector>

// Turns what an NVR's event search says about one recording into the day's recordings: one
// normal recording per continuous span with data, one alarm recording per motion or alarm
// event. Kept apart from the network code so that the rules can be tested on their own.
class OnvifSpanBuilder
{
public:
    struct Span
    {
        qint64 startMs = 0;
        qint64 stopMs = 0;
        int recordType = 2;
        int recordSubType = 0;
    };

    // Events of one recording over [dayStartMs, dayEndMs), any order. earliest and latest are
    // what the NVR says the recording holds; they stand in for the data spans of a recorder
    // that reports no track events. nowMs ends a span that is still being recorded.
    static std::vector<Span> build(const QVector<OnvifEvent> &events, qint64 dayStartMs,
                                   qint64 dayEndMs, const QDateTime &earliest,
                                   const QDateTime &latest, qint64 nowMs);

    // How long an event that never reports its end is taken to last.
    static const qint64 kOpenEventMs = 10000;

private:
    static std::vector<Span> dataSpans(const std::vector<OnvifEvent> &events, qint64 dayStartMs,
                                       qint64 dayEndMs);
    static void addEventSpans(const std::vector<OnvifEvent> &events, OnvifEvent::Kind kind,
                              int subType, qint64 dayStartMs, qint64 dayEndMs,
                              std::vector<Span> *spans);
};
