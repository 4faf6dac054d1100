#include "testnvrsearches.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {
const qint64 TouchingGapMs = 1000;
}

void TestNvrSearches::setRecordings(const std::vector<TestNvrRecording> &recordings)
{
    m_recordings = recordings;
    // Searches point into the recordings.
    m_searches.clear();
}

const TestNvrRecording *TestNvrSearches::recording(const QString &token) const
{
    for (const TestNvrRecording &r : m_recordings) {
        if (r.token == token)
            return &r;
    }
    return nullptr;
}

void TestNvrSearches::setEventPageCap(int cap)
{
    m_eventPageCap = qBound(1, cap, int(MaxEventsPerPage));
}

void TestNvrSearches::setEventSearchMs(qint64 ms)
{
    m_eventSearchMs = std::max<qint64>(0, ms);
}

std::vector<TestNvrSearches::Span> TestNvrSearches::spans(const TestNvrRecording &recording)
{
    std::vector<Span> result;
    for (const TestNvrClip &clip : recording.clips) {
        if (!result.empty() && clip.startMs <= result.back().stopMs + TouchingGapMs)
            result.back().stopMs = std::max(result.back().stopMs, clip.stopMs);
        else
            result.push_back({clip.startMs, clip.stopMs});
    }
    return result;
}

std::vector<TestNvrSearches::EventResult> TestNvrSearches::events(const TestNvrRecording &recording, qint64 startMs,
                                                                   qint64 endMs, bool includeStartState)
{
    std::vector<EventResult> result;
    const auto inWindow = [&](qint64 t) { return t >= startMs && t < endMs && !(includeStartState && t == startMs); };
    const std::vector<Span> data = spans(recording);
    if (includeStartState) {
        const bool present = std::any_of(data.begin(), data.end(),
                                         [&](const Span &s) { return s.startMs <= startMs && startMs < s.stopMs; });
        result.push_back({&recording, startMs, EventResult::DataPresent, present, true});
    }
    for (const Span &s : data) {
        if (inWindow(s.startMs))
            result.push_back({&recording, s.startMs, EventResult::DataPresent, true, false});
        if (inWindow(s.stopMs))
            result.push_back({&recording, s.stopMs, EventResult::DataPresent, false, false});
    }
    const TestNvrEvent *lastMotion = nullptr;
    const TestNvrEvent *lastAlarm = nullptr;
    for (const TestNvrEvent &e : recording.events) {
        const EventResult::Topic topic = e.kind == TestNvrEvent::Motion ? EventResult::Motion : EventResult::Alarm;
        if (e.timeMs < startMs || (includeStartState && e.timeMs == startMs))
            (e.kind == TestNvrEvent::Motion ? lastMotion : lastAlarm) = &e;
        else if (inWindow(e.timeMs))
            result.push_back({&recording, e.timeMs, topic, e.active, false});
    }
    if (includeStartState && lastMotion)
        result.push_back({&recording, startMs, EventResult::Motion, lastMotion->active, true});
    if (includeStartState && lastAlarm)
        result.push_back({&recording, startMs, EventResult::Alarm, lastAlarm->active, true});
    std::stable_sort(result.begin(), result.end(),
                     [](const EventResult &a, const EventResult &b) { return a.timeMs < b.timeMs; });
    return result;
}

QString TestNvrSearches::add(Search search, qint64 nowMs)
{
    for (auto it = m_searches.begin(); it != m_searches.end();) {
        if (nowMs - it->lastUseMs > it->keepAliveMs)
            it = m_searches.erase(it);
        else
            ++it;
    }
    if (m_searches.size() >= MaxSearches)
        return QString();
    search.lastUseMs = nowMs;
    const QString token = QStringLiteral("search-%1").arg(++m_lastToken);
    m_searches.insert(token, search);
    return token;
}

QString TestNvrSearches::startRecordingSearch(qint64 nowMs, qint64 keepAliveMs)
{
    Search search;
    search.keepAliveMs = keepAliveMs;
    for (const TestNvrRecording &r : m_recordings)
        search.recordings.push_back(&r);
    return add(search, nowMs);
}

QString TestNvrSearches::startEventSearch(const QStringList &recordingTokens, qint64 startMs, qint64 endMs,
                                          bool includeStartState, qint64 nowMs, qint64 keepAliveMs)
{
    Search search;
    search.events = true;
    search.keepAliveMs = keepAliveMs;
    search.startMs = nowMs;
    search.searchMs = m_eventSearchMs;
    for (const TestNvrRecording &r : m_recordings) {
        if (!recordingTokens.isEmpty() && !recordingTokens.contains(r.token))
            continue;
        const std::vector<EventResult> found = events(r, startMs, endMs, includeStartState);
        search.eventResults.insert(search.eventResults.end(), found.begin(), found.end());
    }
    std::stable_sort(search.eventResults.begin(), search.eventResults.end(),
                     [](const EventResult &a, const EventResult &b) { return a.timeMs < b.timeMs; });
    return add(search, nowMs);
}

bool TestNvrSearches::nextPage(const QString &token, bool events, int maxResults, qint64 nowMs, Page *page)
{
    const auto it = m_searches.find(token);
    if (it == m_searches.end() || it->events != events || nowMs - it->lastUseMs > it->keepAliveMs)
        return false;
    it->lastUseMs = nowMs;
    const size_t total = events ? it->eventResults.size() : it->recordings.size();
    size_t ready = total;
    if (events && nowMs - it->startMs < it->searchMs) {
        ready = size_t(double(total) * double(nowMs - it->startMs) / double(it->searchMs));
        // The time the next result is found.
        page->nextReadyMs = it->startMs + qint64(std::ceil(double(it->searchMs) * double(ready + 1) / double(std::max<size_t>(total, 1))));
    }
    const size_t pageSize = size_t(std::max(1, std::min(maxResults, events ? m_eventPageCap : RecordingsPerPage)));
    const size_t end = std::min(ready, it->next + pageSize);
    for (size_t i = it->next; i < end; ++i) {
        if (events)
            page->events.push_back(it->eventResults[i]);
        else
            page->recordings.push_back(it->recordings[i]);
    }
    it->next = end;
    page->completed = end == total;
    if (page->completed)
        page->nextReadyMs = -1;
    return true;
}

bool TestNvrSearches::endSearch(const QString &token)
{
    return m_searches.remove(token) > 0;
}
