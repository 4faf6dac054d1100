#include "onvifspanbuilder.h"

#include <algorithm>
#include <map>

namespace {

qint64 msOf(const OnvifEvent &event)
{
    return event.time.toMSecsSinceEpoch();
}

} // namespace

std::vector<OnvifSpanBuilder::Span> OnvifSpanBuilder::build(const QVector<OnvifEvent> &events,
                                                            qint64 dayStartMs, qint64 dayEndMs,
                                                            const QDateTime &earliest,
                                                            const QDateTime &latest, qint64 nowMs)
{
    const qint64 endMs = std::min(dayEndMs, nowMs);
    std::vector<OnvifEvent> sorted;
    sorted.reserve(size_t(events.size()));
    for (const OnvifEvent &event : events) {
        if (event.time.isValid())
            sorted.push_back(event);
    }
    // A start state describes the moment the search starts from: it comes before any change
    // reported for the same instant.
    std::stable_sort(sorted.begin(), sorted.end(), [](const OnvifEvent &a, const OnvifEvent &b) {
        const qint64 ta = msOf(a), tb = msOf(b);
        return ta != tb ? ta < tb : (a.startState && !b.startState);
    });

    std::vector<Span> spans;
    const bool tracksReported = std::any_of(sorted.begin(), sorted.end(), [](const OnvifEvent &e) {
        return e.kind == OnvifEvent::DataPresent;
    });
    if (tracksReported) {
        spans = dataSpans(sorted, dayStartMs, endMs);
    } else if (earliest.isValid() && latest.isValid()) {
        Span span;
        span.startMs = std::max(earliest.toMSecsSinceEpoch(), dayStartMs);
        span.stopMs = std::min(latest.toMSecsSinceEpoch(), endMs);
        if (span.startMs < span.stopMs)
            spans.push_back(span);
    }
    // Motion is shown as subtype 1 and alarms as subtype 2, as the timeline colours them.
    addEventSpans(sorted, OnvifEvent::Motion, 1, dayStartMs, endMs, &spans);
    addEventSpans(sorted, OnvifEvent::Alarm, 2, dayStartMs, endMs, &spans);
    std::stable_sort(spans.begin(), spans.end(),
                     [](const Span &a, const Span &b) { return a.startMs < b.startMs; });
    return spans;
}

std::vector<OnvifSpanBuilder::Span> OnvifSpanBuilder::dataSpans(const std::vector<OnvifEvent> &events,
                                                                qint64 dayStartMs, qint64 dayEndMs)
{
    // A recording has data while any of its tracks has; a count of the tracks with data keeps
    // each event's step logarithmic in the tracks.
    std::map<QString, bool> tracks;
    size_t withData = 0;
    std::vector<Span> spans;
    bool present = false;
    qint64 since = 0;
    for (const OnvifEvent &event : events) {
        if (event.kind != OnvifEvent::DataPresent)
            continue;
        bool &track = tracks[event.trackToken];
        if (track != event.state)
            withData = event.state ? withData + 1 : withData - 1;
        track = event.state;
        const bool now = withData > 0;
        const qint64 t = std::max(msOf(event), dayStartMs);
        if (now && !present) {
            since = t;
        } else if (!now && present) {
            Span span;
            span.startMs = since;
            span.stopMs = std::min(t, dayEndMs);
            if (span.startMs < span.stopMs)
                spans.push_back(span);
        }
        present = now;
    }
    if (present && since < dayEndMs) {
        Span span;
        span.startMs = since;
        span.stopMs = dayEndMs;
        spans.push_back(span);
    }
    return spans;
}

void OnvifSpanBuilder::addEventSpans(const std::vector<OnvifEvent> &events, OnvifEvent::Kind kind,
                                     int subType, qint64 dayStartMs, qint64 dayEndMs,
                                     std::vector<Span> *spans)
{
    auto add = [&](qint64 start, qint64 stop) {
        Span span;
        span.startMs = std::max(start, dayStartMs);
        span.stopMs = std::min(stop, dayEndMs);
        span.recordType = 1;
        span.recordSubType = subType;
        if (span.startMs < span.stopMs)
            spans->push_back(span);
    };
    // Per source of the event (the topic names it): one source's end does not end another's.
    std::map<QString, qint64> open;
    for (const OnvifEvent &event : events) {
        if (event.kind != kind)
            continue;
        const qint64 t = msOf(event);
        auto it = open.find(event.topic);
        if (event.state && it == open.end()) {
            open.emplace(event.topic, t);
        } else if (!event.state && it != open.end()) {
            add(it->second, t);
            open.erase(it);
        }
    }
    for (const auto &entry : open)
        add(entry.second, entry.second + kOpenEventMs);
}
