#include "onvifsource.h"

#include "ctreenodeinfo.h"
#include "onvifclient.h"
#include "onviflog.h"
#include "onvifspanbuilder.h"
#include "onviftaskqueue.h"
#include "onviftext.h"
#include "searchday.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHostAddress>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <future>

namespace {

QString nvrNameOf(const QUrl &url)
{
    const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    return QStringLiteral("%1:%2").arg(url.host()).arg(port);
}

QString shortReason(OnvifError::Kind kind)
{
    switch (kind) {
    case OnvifError::NoError:
        break;
    case OnvifError::Unreachable:
        return QCoreApplication::translate("OnvifSource", "cannot be reached");
    case OnvifError::LoginRefused:
        return QCoreApplication::translate("OnvifSource", "login refused");
    case OnvifError::SoapFault:
        return QCoreApplication::translate("OnvifSource", "refused a request");
    case OnvifError::Malformed:
        return QCoreApplication::translate("OnvifSource", "malformed answer");
    case OnvifError::Oversized:
        return QCoreApplication::translate("OnvifSource", "answer too large");
    case OnvifError::TimedOut:
        return QCoreApplication::translate("OnvifSource", "no answer in time");
    case OnvifError::Unsupported:
        return QCoreApplication::translate("OnvifSource", "no recording search");
    case OnvifError::Incomplete:
        return QCoreApplication::translate("OnvifSource", "search incomplete");
    }
    return QString();
}

// Days of spans kept per recording: a month of searches back and forth.
const size_t MaxDays = 62;

bool sameHost(const QString &a, const QString &b)
{
    const QHostAddress x(a), y(b);
    if (!x.isNull() && !y.isNull())
        return x.isEqual(y);
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QByteArray channelKey(size_t nvr, const QString &token)
{
    // The token is the NVR's: encoded so that no token can make two keys alike.
    return "onvif" + QByteArray::number(qulonglong(nvr + 1)) + '/' + QUrl::toPercentEncoding(token);
}

// One day's event searches of several channels, handed from the clients' thread to the
// searching one under its own lock.
struct DaySearch
{
    struct Asked
    {
        OnvifClient *client = nullptr; // null: not a channel of an NVR that answered
        QString token;
        QDateTime earliest;
        QDateTime latest;
    };
    struct Answer
    {
        bool answered = false;
        QVector<OnvifEvent> events;
        OnvifError failure;
    };
    QDateTime dayStart;
    QDateTime dayEnd;
    std::vector<Asked> asked; // set before the searches start, read-only after
    std::mutex mutex;         // guards what follows
    std::condition_variable answered;
    std::vector<Answer> answers;
    size_t left = 0;
    bool abandoned = false; // no further searches are started
};

// Searches order[at] and then the rest of order, on the clients' thread.
void searchInTurn(const std::shared_ptr<DaySearch> &search, const std::vector<size_t> &order, size_t at)
{
    {
        std::lock_guard<std::mutex> lock(search->mutex);
        if (at >= order.size() || search->abandoned)
            return;
    }
    const size_t i = order[at];
    OnvifClient *client = search->asked[i].client;
    client->findEvents(search->dayStart, search->dayEnd, QStringList{search->asked[i].token},
                       [search, order, at, i](const QVector<OnvifEvent> &events, const OnvifError &error) {
                           {
                               // Given up by then: what is answered now goes nowhere.
                               std::lock_guard<std::mutex> lock(search->mutex);
                               if (search->abandoned)
                                   return;
                               DaySearch::Answer &answer = search->answers[i];
                               answer.answered = true;
                               answer.events = events;
                               answer.failure = error;
                               --search->left;
                           }
                           search->answered.notify_all();
                           searchInTurn(search, order, at + 1);
                       });
}

} // namespace

OnvifSource::OnvifSource(const std::vector<Nvr> &nvrs)
    : OnvifSource(nvrs, Options())
{
}

OnvifSource::OnvifSource(const std::vector<Nvr> &nvrs, const Options &options)
    : m_options(options)
    , m_nowMs([] { return QDateTime::currentMSecsSinceEpoch(); })
    , m_thread(new QThread)
    , m_context(new OnvifTaskQueue)
{
    for (const Nvr &nvr : nvrs) {
        NvrState state;
        state.nvr = nvr;
        state.name = nvrNameOf(nvr.url);
        m_nvrs.push_back(state);
    }
    m_thread->setObjectName(QStringLiteral("onvif"));
    m_context->moveToThread(m_thread.get());
    m_thread->start();
}

OnvifSource::~OnvifSource()
{
    // The clients go with their parent, on their own thread; then the thread ends.
    QObject::connect(m_context, &QObject::destroyed, m_thread.get(), &QThread::quit,
                     Qt::DirectConnection);
    m_context->deleteLater();
    m_thread->wait();
}

void OnvifSource::setClock(const std::function<qint64()> &nowMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nowMs = nowMs;
}

std::function<void()> OnvifSource::reportTo(QObject *receiver, const std::function<void()> &done)
{
    // The queue lives on the receiver's thread until the report has run there or can no longer
    // come; the report itself is dropped there if the receiver has gone by then.
    struct Report
    {
        QPointer<QObject> receiver;
        std::function<void()> done;
    };
    auto report = std::make_shared<Report>(Report{receiver, done});
    std::shared_ptr<OnvifTaskQueue> back(new OnvifTaskQueue, [](OnvifTaskQueue *queue) { queue->deleteLater(); });
    return [back, report] {
        back->post([back, report] {
            if (report->receiver)
                report->done();
        });
    };
}

void OnvifSource::discover(QObject *receiver, const std::function<void()> &done)
{
    size_t count = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        count = m_nvrs.size();
        for (NvrState &state : m_nvrs)
            state.starting = true;
    }
    const std::function<void()> finished = reportTo(receiver, done);
    auto pending = std::make_shared<std::atomic<size_t>>(count);
    if (count == 0) {
        finished();
        return;
    }
    m_context->post([this, count, pending, finished] {
        for (size_t i = 0; i < count; ++i) {
            queueStartup(i, [pending, finished] {
                if (--*pending == 0)
                    finished();
            });
        }
    });
}

void OnvifSource::queueStartup(size_t index, const std::function<void()> &done)
{
    m_queued.emplace_back(index, done);
    startQueued();
}

void OnvifSource::startQueued()
{
    while (m_startingNow < std::max(1, m_options.maxStartingNvrs) && !m_queued.empty()) {
        const std::pair<size_t, std::function<void()>> next = m_queued.front();
        m_queued.pop_front();
        ++m_startingNow;
        const std::function<void()> reported = next.second;
        discoverNvr(next.first, [this, reported] {
            --m_startingNow;
            reported();
            // The next one begins after the callbacks of the client that has just ended.
            m_context->post([this] { startQueued(); });
        });
    }
}

void OnvifSource::leaveOut(size_t index, const QString &reason)
{
    QString name;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        NvrState &state = m_nvrs[index];
        name = state.name;
        state.error = state.name + QStringLiteral(" (") + reason + QLatin1Char(')');
        state.loginRefused = false;
        state.channels.clear();
        state.client = nullptr;
        state.starting = false;
        if (!state.counted)
            ++m_started;
        state.counted = true;
    }
    qCWarning(lcOnvif).noquote() << QStringLiteral("NVR %1: %2").arg(name, reason);
}

size_t OnvifSource::nvrCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nvrs.size();
}

OnvifSource::Status OnvifSource::status(size_t nvr) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Status status;
    if (nvr >= m_nvrs.size())
        return status;
    const NvrState &state = m_nvrs[nvr];
    status.url = state.nvr.url;
    status.user = state.nvr.user;
    status.failed = !state.error.isEmpty() && !state.starting;
    status.loginRefused = status.failed && state.loginRefused;
    status.starting = state.starting;
    return status;
}

bool OnvifSource::triedWith(size_t nvr, const QString &password) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return nvr < m_nvrs.size() && m_nvrs[nvr].nvr.password == password;
}

bool OnvifSource::reconnect(size_t nvr, QObject *receiver, const std::function<void()> &done)
{
    return startAgain(nvr, nullptr, receiver, done);
}

bool OnvifSource::reconnect(size_t nvr, const QString &password, QObject *receiver, const std::function<void()> &done)
{
    return startAgain(nvr, &password, receiver, done);
}

bool OnvifSource::startAgain(size_t nvr, const QString *password, QObject *receiver, const std::function<void()> &done)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (nvr >= m_nvrs.size() || m_nvrs[nvr].starting || m_nvrs[nvr].error.isEmpty())
            return false;
        NvrState &state = m_nvrs[nvr];
        if (password)
            state.nvr.password = *password;
        state.starting = true;
        state.loginRefused = false;
        state.error = state.name + QStringLiteral(" (")
            + QCoreApplication::translate("OnvifSource", "connecting again") + QLatin1Char(')');
        // What an earlier start-up left of the NVR's recordings is found anew.
        const QByteArray prefix = channelKey(nvr, QString());
        for (auto it = m_recordings.lower_bound(prefix); it != m_recordings.end() && it->first.startsWith(prefix);)
            it = m_recordings.erase(it);
    }
    const std::function<void()> finished = reportTo(receiver, done);
    m_context->post([this, nvr, finished] { queueStartup(nvr, finished); });
    return true;
}

void OnvifSource::cancelDiscovery()
{
    m_context->post([this] {
        const QString reason = QCoreApplication::translate("OnvifSource", "start-up cancelled");
        // Those waiting for their turn first: the ones starting free their places as they end.
        const auto queued = std::move(m_queued);
        m_queued.clear();
        for (const auto &waiting : queued) {
            leaveOut(waiting.first, reason);
            waiting.second();
        }
        const auto startups = m_startups;
        for (const auto &startup : startups)
            startup.second(reason);
    });
}

int OnvifSource::startedNvrs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_started;
}

// On the client thread.
void OnvifSource::discoverNvr(size_t index, const std::function<void()> &reported)
{
    Nvr nvr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        nvr = m_nvrs[index].nvr;
    }
    auto *client = new OnvifClient(nvr.url, nvr.user, nvr.password, m_context);
    OnvifClient::Options options;
    options.timeoutMs = m_options.timeoutMs;
    options.maxConcurrent = m_options.maxConcurrent;
    options.searchTimeMs = m_options.searchTimeMs;
    client->setOptions(options);

    // Reported once, by whichever comes first: the end of the start-up, its failure, its
    // deadline or a cancel; what the client answers after that is not waited for.
    auto settled = std::make_shared<bool>(false);
    const auto done = [this, index, settled, reported] {
        if (*settled)
            return false;
        *settled = true;
        m_startups.erase(index);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            NvrState &state = m_nvrs[index];
            state.starting = false;
            if (!state.counted)
                ++m_started;
            state.counted = true;
        }
        reported();
        return true;
    };
    const auto failWith = [this, index, done, settled, client](const QString &reason, const QString &message,
                                                               bool loginRefused = false) {
        if (*settled)
            return;
        {
            // Set before done() tells anyone that the start-up has ended.
            std::lock_guard<std::mutex> lock(m_mutex);
            NvrState &state = m_nvrs[index];
            state.error = state.name + QStringLiteral(" (") + reason + QLatin1Char(')');
            state.loginRefused = loginRefused;
            state.channels.clear();
            state.client = nullptr;
        }
        done();
        client->deleteLater();
        qCWarning(lcOnvif).noquote() << message;
    };
    auto fail = [failWith, settled](const OnvifError &error) {
        if (!*settled)
            failWith(shortReason(error.kind), error.message, error.kind == OnvifError::LoginRefused);
    };
    m_startups[index] = [failWith, client](const QString &reason) {
        failWith(reason, QStringLiteral("NVR %1: %2").arg(client->nvrName(), reason));
    };
    const int startupMs = m_options.startupTimeoutMs;
    QTimer::singleShot(startupMs, client, [failWith, client, startupMs] {
        const QString reason = QCoreApplication::translate("OnvifSource", "start-up not done within %1 s")
                                   .arg((startupMs + 999) / 1000);
        failWith(reason, QStringLiteral("NVR %1: %2").arg(client->nvrName(), reason));
    });
    client->connectToDevice([=](const OnvifError &error) {
        if (*settled)
            return;
        if (error.isError())
            return fail(error);
        if (!client->hasSearch()) {
            OnvifError unsupported;
            unsupported.kind = OnvifError::Unsupported;
            unsupported.message = client->nvrName() + QStringLiteral(": the device offers no recording search service");
            return fail(unsupported);
        }
        client->findRecordings([=](const QVector<OnvifRecording> &found, const OnvifError &error) {
            if (*settled)
                return;
            if (error.isError())
                return fail(error);
            std::vector<__tagVxChannelParam> channels;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                NvrState &state = m_nvrs[index];
                state.error.clear();
                state.client = client;
                state.clockOffsetMs = client->clockOffsetMs();
                int number = 0;
                for (const OnvifRecording &recording : found) {
                    __tagVxChannelParam channel;
                    channel.key = channelKey(index, recording.token);
                    channel.name = OnvifText::shown(recording.sourceName.isEmpty() ? recording.token : recording.sourceName);
                    channel.deviceName = state.name;
                    channel.channelNo = ++number;
                    channels.push_back(channel);
                    Recording &entry = m_recordings[channel.key];
                    entry.token = recording.token;
                    entry.earliest = recording.earliest;
                    entry.latest = recording.latest;
                }
                state.channels = channels;
            }
            if (!client->hasReplay() || found.isEmpty()) {
                done();
                return;
            }
            // An NVR that does not say it replays backwards is asked to replay forwards only.
            client->getReplayCapabilities([=](bool reversePlayback, const OnvifError &error) {
                if (*settled)
                    return;
                if (error.isError())
                    qCWarning(lcOnvif).noquote() << error.message;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_nvrs[index].reversePlayback = reversePlayback;
                }
                auto left = std::make_shared<int>(found.size());
                for (const OnvifRecording &recording : found) {
                    const QByteArray key = channelKey(index, recording.token);
                    client->getReplayUri(recording.token, [=](const QUrl &uri, const OnvifError &error) {
                        if (*settled)
                            return;
                        if (error.isError()) {
                            qCWarning(lcOnvif).noquote() << error.message;
                        } else if (!sameHost(uri.host(), nvr.url.host())) {
                            // The login is the NVR's: it goes to no other host, so neither does its replay.
                            qCWarning(lcOnvif).noquote()
                                << QStringLiteral("NVR %1, GetReplayUri: the replay of %2 is on another host, %3; it is refused, so that the NVR's login goes to no other host")
                                       .arg(client->nvrName(), OnvifText::shown(recording.token),
                                            OnvifText::shown(QStringLiteral("%1:%2").arg(uri.host()).arg(uri.port(554))));
                        } else {
                            std::lock_guard<std::mutex> lock(m_mutex);
                            m_recordings[key].replayUri = uri.toString();
                        }
                        if (--*left == 0)
                            done();
                    });
                }
            });
        });
    });
}

std::vector<__tagVxChannelParam> OnvifSource::channels() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<__tagVxChannelParam> all;
    for (const NvrState &state : m_nvrs)
        all.insert(all.end(), state.channels.begin(), state.channels.end());
    return all;
}

std::unique_ptr<CTreeNodeInfo> OnvifSource::deviceTree() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto root = std::make_unique<CTreeNodeInfo>(CTreeNodeInfo::RootNode);
    for (const NvrState &state : m_nvrs) {
        CTreeNodeInfo *device = root->addDevice(state.error.isEmpty() ? state.name : state.error);
        for (const __tagVxChannelParam &channel : state.channels)
            device->addChannel(channel);
    }
    return root;
}

QStringList OnvifSource::errors() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QStringList all;
    for (const NvrState &state : m_nvrs) {
        if (!state.error.isEmpty())
            all << state.error;
    }
    return all;
}

qint64 OnvifSource::clockOffsetMs(const QByteArray &channelKey) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const NvrState &state : m_nvrs) {
        for (const __tagVxChannelParam &channel : state.channels) {
            if (channel.key == channelKey)
                return state.clockOffsetMs;
        }
    }
    return 0;
}

bool OnvifSource::lookUp(const QByteArray &key, size_t *nvr, Recording **recording)
{
    auto it = m_recordings.find(key);
    if (it == m_recordings.end() || !key.startsWith("onvif"))
        return false;
    const int slash = key.indexOf('/');
    bool ok = false;
    const qulonglong number = key.mid(5, slash - 5).toULongLong(&ok);
    if (!ok || number == 0 || number > m_nvrs.size() || !m_nvrs[number - 1].client)
        return false;
    *nvr = size_t(number - 1);
    *recording = &it->second;
    return true;
}

bool OnvifSource::runOnClientThread(const std::function<void(std::function<void()>)> &call, int waitMs)
{
    auto finished = std::make_shared<std::promise<void>>();
    auto once = std::make_shared<std::atomic<bool>>(false);
    std::future<void> future = finished->get_future();
    m_context->post([call, finished, once] {
        call([finished, once] {
            if (!once->exchange(true))
                finished->set_value();
        });
    });
    return future.wait_for(std::chrono::milliseconds(waitMs)) == std::future_status::ready;
}

std::vector<VxRecordElementParam> OnvifSource::recordings(const __tagVxChannelParam &channel,
                                                          const QDateTime &dayStart,
                                                          __enumVxRecordMode mode)
{
    std::vector<std::vector<VxRecordElementParam>> found;
    recordingsOfAll({channel}, dayStart, mode, [] { return false; }, &found);
    return found.empty() ? std::vector<VxRecordElementParam>() : std::move(found.front());
}

bool OnvifSource::recordingsOfAll(const std::vector<__tagVxChannelParam> &channels, const QDateTime &dayStart,
                                  __enumVxRecordMode mode, const std::function<bool()> &interrupted,
                                  std::vector<std::vector<VxRecordElementParam>> *found)
{
    auto search = std::make_shared<DaySearch>();
    search->dayStart = dayStart;
    search->dayEnd = SearchDay::nextDayStart(dayStart);
    search->asked.resize(channels.size());
    search->answers.resize(channels.size());
    std::function<qint64()> nowMs;
    // Per NVR, its channels in the order given.
    std::map<OnvifClient *, std::vector<size_t>> byNvr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (size_t i = 0; i < channels.size(); ++i) {
            size_t nvr = 0;
            Recording *recording = nullptr;
            if (!lookUp(channels[i].key, &nvr, &recording))
                continue;
            DaySearch::Asked &asked = search->asked[i];
            asked.client = m_nvrs[nvr].client;
            asked.token = recording->token;
            asked.earliest = recording->earliest;
            asked.latest = recording->latest;
            byNvr[asked.client].push_back(i);
        }
        nowMs = m_nowMs;
    }
    size_t longest = 0;
    for (const auto &nvr : byNvr) {
        search->left += nvr.second.size();
        longest = std::max(longest, nvr.second.size());
    }
    // NVRs bound the searches they run at once: each is asked for one channel after the other,
    // all of them at the same time.
    m_context->post([search, byNvr] {
        for (const auto &nvr : byNvr)
            searchInTurn(search, nvr.second, 0);
    });
    // Each search ends itself at its bound; what is waited for beyond it is the poll then in
    // flight.
    const qint64 deadlineMs = QDateTime::currentMSecsSinceEpoch()
        + qint64(longest) * (m_options.searchTimeMs + 2 * m_options.timeoutMs);
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(search->mutex);
            if (search->answered.wait_for(lock, std::chrono::milliseconds(50), [&search] { return search->left == 0; }))
                break;
        }
        if (interrupted()) {
            std::lock_guard<std::mutex> lock(search->mutex);
            search->abandoned = true;
            return false;
        }
        if (QDateTime::currentMSecsSinceEpoch() >= deadlineMs)
            break;
    }
    std::vector<DaySearch::Answer> answers;
    {
        std::lock_guard<std::mutex> lock(search->mutex);
        search->abandoned = true;
        answers = std::move(search->answers);
    }
    found->clear();
    found->reserve(channels.size());
    for (size_t i = 0; i < channels.size(); ++i) {
        const DaySearch::Asked &asked = search->asked[i];
        if (!asked.client) {
            found->emplace_back();
            continue;
        }
        if (!answers[i].answered) {
            qCWarning(lcOnvif).noquote() << asked.client->nvrName() + QStringLiteral(": the event search did not end in time");
            found->emplace_back();
            continue;
        }
        found->push_back(daySpans(channels[i], dayStart, search->dayEnd, mode, asked.earliest, asked.latest,
                                  answers[i].events, answers[i].failure, nowMs()));
    }
    return true;
}

std::vector<VxRecordElementParam> OnvifSource::daySpans(const __tagVxChannelParam &channel, const QDateTime &dayStart,
                                                        const QDateTime &dayEnd, __enumVxRecordMode mode,
                                                        const QDateTime &earliest, const QDateTime &latest,
                                                        const QVector<OnvifEvent> &events, const OnvifError &failure,
                                                        qint64 nowMs)
{
    const bool incomplete = failure.kind == OnvifError::Incomplete;
    if (failure.isError() && !incomplete) {
        qCWarning(lcOnvif).noquote() << failure.message;
        return {};
    }
    qint64 endMs = nowMs;
    if (incomplete) {
        // The NVR gives its results in time order: after the last one found, nothing is known.
        endMs = events.isEmpty() ? dayStart.toMSecsSinceEpoch() : events.constLast().time.toMSecsSinceEpoch();
        qCWarning(lcOnvif).noquote()
            << QCoreApplication::translate("OnvifSource", "Camera %1, %2: %3; the %4 events found until then are shown, the day is incomplete")
                   .arg(channel.name, dayStart.date().toString(Qt::ISODate), failure.message)
                   .arg(events.size());
    }

    const std::vector<OnvifSpanBuilder::Span> spans =
        OnvifSpanBuilder::build(events, dayStart.toMSecsSinceEpoch(), dayEnd.toMSecsSinceEpoch(),
                                earliest, latest, endMs);
    std::vector<VxRecordElementParam> result;
    Recording::Day day;
    day.endMs = dayEnd.toMSecsSinceEpoch();
    day.incomplete = incomplete;
    // Named in the system's zone through its rules, read once: the C library's local time
    // looks at the zone file again for each of a busy day's ten thousand spans.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    result.reserve(spans.size());
    for (const OnvifSpanBuilder::Span &span : spans) {
        if (span.recordType != 1)
            day.spans.emplace_back(span.startMs, span.stopMs);
        if (!modeAccepts(mode, span.recordType))
            continue;
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(span.startMs, zone);
        result.emplace_back(recordName(channel.name, start, span.recordType, span.recordSubType), start,
                            QDateTime::fromMSecsSinceEpoch(span.stopMs, zone), span.recordType, span.recordSubType);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    std::map<qint64, Recording::Day> &days = m_recordings[channel.key].days;
    const qint64 startMs = dayStart.toMSecsSinceEpoch();
    days[startMs] = std::move(day);
    if (days.size() > MaxDays) {
        // The day furthest from the one just searched goes.
        const bool firstFurther = startMs - days.begin()->first > days.rbegin()->first - startMs;
        days.erase(firstFurther ? days.begin() : std::prev(days.end()));
    }
    return result;
}

bool OnvifSource::dayIncomplete(const QByteArray &channelKey, const QDateTime &dayStart) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_recordings.find(channelKey);
    if (found == m_recordings.end())
        return false;
    const auto day = found->second.days.find(dayStart.toMSecsSinceEpoch());
    return day != found->second.days.end() && day->second.incomplete;
}

PlayItem OnvifSource::playItem(const QByteArray &channelKey, const QDateTime &time)
{
    PlayItem item;
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t nvr = 0;
    Recording *recording = nullptr;
    if (!time.isValid() || !lookUp(channelKey, &nvr, &recording) || recording->replayUri.isEmpty())
        return item;
    const qint64 t = time.toMSecsSinceEpoch();
    const Recording::Day *day = recording->dayOf(t);
    if (!day)
        return item;
    for (const auto &span : day->spans) {
        if (span.second > t)
            return replayOf(nvr, *recording, span.first, span.second);
    }
    return item;
}

std::vector<PlayItem> OnvifSource::replaysBetween(const QByteArray &channelKey, const QDateTime &from,
                                                 const QDateTime &to, qint64 leadMs)
{
    std::vector<PlayItem> items;
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t nvr = 0;
    Recording *recording = nullptr;
    if (!from.isValid() || !to.isValid() || !lookUp(channelKey, &nvr, &recording) || recording->replayUri.isEmpty())
        return items;
    const qint64 fromMs = from.toMSecsSinceEpoch() - std::max<qint64>(0, leadMs);
    const qint64 toMs = to.toMSecsSinceEpoch();
    // A span over midnight is one of each day's; the days are in order.
    qint64 endMs = LLONG_MIN;
    for (const auto &day : recording->days) {
        for (const auto &span : day.second.spans) {
            const qint64 startMs = std::max({span.first, fromMs, endMs});
            const qint64 stopMs = std::min(span.second, toMs);
            if (startMs >= stopMs)
                continue;
            items.push_back(replayOf(nvr, *recording, startMs, stopMs));
            endMs = stopMs;
        }
    }
    return items;
}

PlayItem OnvifSource::previousPlayItem(const QByteArray &channelKey, const QDateTime &time)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t nvr = 0;
    Recording *recording = nullptr;
    if (!time.isValid() || !lookUp(channelKey, &nvr, &recording) || recording->replayUri.isEmpty())
        return PlayItem();
    const qint64 t = time.toMSecsSinceEpoch();
    const Recording::Day *day = recording->dayOf(t);
    if (!day)
        return PlayItem();
    const std::pair<qint64, qint64> *before = nullptr;
    for (const auto &span : day->spans) {
        if (span.first <= t)
            before = &span;
    }
    return before ? replayOf(nvr, *recording, before->first, before->second) : PlayItem();
}

const OnvifSource::Recording::Day *OnvifSource::Recording::dayOf(qint64 ms) const
{
    auto it = days.upper_bound(ms);
    if (it == days.begin())
        return nullptr;
    --it;
    return ms < it->second.endMs ? &it->second : nullptr;
}

QString OnvifSource::recordName(const QString &channelName, const QDateTime &start, int recordType, int recordSubType)
{
    const QString time = start.toString(QStringLiteral("HH:mm:ss"));
    if (recordType != 1)
        return QStringLiteral("%1 %2").arg(channelName, time);
    if (recordSubType == 2)
        return QStringLiteral("%1 alarm %2").arg(channelName, time);
    return QStringLiteral("%1 motion %2").arg(channelName, time);
}

PlayItem OnvifSource::replayOf(size_t nvr, const Recording &recording, qint64 startMs, qint64 stopMs) const
{
    PlayItem item;
    item.kind = PlayItem::Replay;
    item.uri = recording.replayUri;
    item.user = m_nvrs[nvr].nvr.user;
    item.password = m_nvrs[nvr].nvr.password;
    item.clockOffsetMs = m_nvrs[nvr].clockOffsetMs;
    item.reversePlayback = m_nvrs[nvr].reversePlayback;
    item.start = QDateTime::fromMSecsSinceEpoch(startMs);
    item.stop = QDateTime::fromMSecsSinceEpoch(stopMs);
    return item;
}

bool OnvifSource::hasRecordingsOn(const QByteArray &channelKey, const QDate &day)
{
    const qint64 dayStart = day.startOfDay().toMSecsSinceEpoch();
    const qint64 dayEnd = day.addDays(1).startOfDay().toMSecsSinceEpoch();
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_recordings.find(channelKey);
    if (found == m_recordings.end())
        return false;
    const Recording &recording = found->second;
    const auto searched = recording.days.find(dayStart);
    // A search that stopped early without spans tells nothing of the day.
    if (searched != recording.days.end() && (!searched->second.spans.empty() || !searched->second.incomplete)) {
        for (const auto &span : searched->second.spans) {
            if (span.first < dayEnd && span.second > dayStart)
                return true;
        }
        return false;
    }
    return recording.earliest.isValid() && recording.latest.isValid()
        && recording.earliest.toMSecsSinceEpoch() < dayEnd && recording.latest.toMSecsSinceEpoch() > dayStart;
}

PlayItem OnvifSource::exportItem(const VxRecordElementParam &record, __tagVxChannelParam *channel)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const qint64 startMs = qint64(record.startSecs) * 1000;
    const qint64 stopMs = qint64(record.stopSecs) * 1000;
    // The caller's channel where it knows it: two NVRs may each have a camera of that name.
    const QByteArray wanted = channel ? channel->key : QByteArray();
    PlayItem found;
    __tagVxChannelParam foundChannel;
    int matches = 0;
    for (size_t nvr = 0; nvr < m_nvrs.size(); ++nvr) {
        for (const __tagVxChannelParam &candidate : m_nvrs[nvr].channels) {
            if (!wanted.isEmpty() && candidate.key != wanted)
                continue;
            // Recordings are named after their camera, kind and start; the camera must have had
            // data over the whole of it in the search of its day.
            if (record.recordName() != recordName(candidate.name, record.startTime(), record.recordType, record.recordSubType))
                continue;
            const auto recording = m_recordings.find(candidate.key);
            if (recording == m_recordings.end() || recording->second.replayUri.isEmpty())
                continue;
            const Recording::Day *day = recording->second.dayOf(startMs);
            if (!day)
                continue;
            for (const auto &span : day->spans) {
                if (span.first <= startMs + 999 && stopMs <= span.second + 999) {
                    if (++matches == 1) {
                        foundChannel = candidate;
                        found = replayOf(nvr, recording->second, startMs, stopMs);
                    }
                    break;
                }
            }
        }
    }
    // Without a channel, a name that several NVRs' cameras share belongs to none of them.
    if (matches != 1)
        return PlayItem();
    if (channel)
        *channel = foundChannel;
    return found;
}
