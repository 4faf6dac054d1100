#pragma once

#include "testnvrrecording.h"

#include <QHash>
#include <QString>

#include <vector>

// The test NVR's recordings and the searches running over them. A search's results are made
// when it starts and handed out a page at a time, as many as the client asks for up to the
// page cap; searches end on EndSearch or when their keep-alive runs out, and only a bounded
// number runs at once. An event search may take its time: its results then become ready
// evenly over that time, as a recorder that reads its disk finds them.
class TestNvrSearches
{
public:
    static constexpr int MaxSearches = 16;
    static constexpr int RecordingsPerPage = 2;
    static constexpr int MaxEventsPerPage = 1000;

    struct Span { qint64 startMs = 0; qint64 stopMs = 0; };
    struct EventResult {
        enum Topic { DataPresent, Motion, Alarm };
        const TestNvrRecording *recording = nullptr;
        qint64 timeMs = 0;
        Topic topic = DataPresent;
        bool state = false;
        bool startState = false;
    };
    struct Page {
        std::vector<const TestNvrRecording *> recordings;
        std::vector<EventResult> events;
        bool completed = false;
        qint64 nextReadyMs = -1; // when more results are ready; -1: none to come
    };

    void setRecordings(const std::vector<TestNvrRecording> &recordings);
    const TestNvrRecording *recording(const QString &token) const;
    // At most this many events a page, whatever the client asks (as NVRs that page by 8 or 100).
    void setEventPageCap(int cap);
    // Event searches take this long to find all their results.
    void setEventSearchMs(qint64 ms);

    // The runs of clips where each starts at most 1 s after the previous one's stop.
    static std::vector<Span> spans(const TestNvrRecording &recording);
    // What FindEvents over [startMs, endMs) reports for one recording, by time.
    static std::vector<EventResult> events(const TestNvrRecording &recording, qint64 startMs, qint64 endMs,
                                           bool includeStartState);

    // The new search's token, empty when too many are running.
    QString startRecordingSearch(qint64 nowMs, qint64 keepAliveMs);
    QString startEventSearch(const QStringList &recordingTokens, qint64 startMs, qint64 endMs,
                             bool includeStartState, qint64 nowMs, qint64 keepAliveMs);
    // The next page of a search of that kind; false for a token of no such running search.
    bool nextPage(const QString &token, bool events, int maxResults, qint64 nowMs, Page *page);
    bool endSearch(const QString &token);

private:
    struct Search {
        bool events = false;
        std::vector<const TestNvrRecording *> recordings;
        std::vector<EventResult> eventResults;
        size_t next = 0;
        qint64 startMs = 0;
        qint64 searchMs = 0;
        qint64 keepAliveMs = 0;
        qint64 lastUseMs = 0;
    };
    QString add(Search search, qint64 nowMs);

    std::vector<TestNvrRecording> m_recordings;
    int m_eventPageCap = MaxEventsPerPage;
    qint64 m_eventSearchMs = 0;
    QHash<QString, Search> m_searches;
    quint64 m_lastToken = 0;
};
