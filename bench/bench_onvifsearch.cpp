// ONVIF day search: the time from asking for a day to its spans being in the record map, for one
// camera of 100, 1,000 and 10,000 clips on the test NVR (on a thread of its own, 127.0.0.1),
// against a plain client that sends the same SOAP requests over a QTcpSocket and only looks for
// the end of the search in the answers.
//
//   bench_onvifsearch [--runs N] [--page N]
//
// --page: the NVR's own page cap (1000 by default; real NVRs page by as few as 8).

#include "onvifsoapservice.h"
#include "onvifsource.h"
#include "sourcerecordmgr.h"
#include "testnvrrecording.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

const QDate kDay(2026, 12, 22);

TestNvrRecording camera(int clips)
{
    // 4 s clips 4 s apart: each its own span, two events a clip.
    const qint64 first = QDateTime(kDay, QTime(0, 1)).toMSecsSinceEpoch();
    TestNvrRecording r;
    r.token = QStringLiteral("rec-bench");
    r.sourceName = QStringLiteral("Bench");
    for (int i = 0; i < clips; ++i)
        r.clips.push_back({QStringLiteral("/nonexistent/clip.mp4"), first + i * 8000, first + i * 8000 + 4000});
    return r;
}

QByteArray envelope(const QByteArray &body)
{
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:tt=\"http://www.onvif.org/ver10/schema\" xmlns:tse=\"http://www.onvif.org/ver10/search/wsdl\">"
           "<s:Body>" + body + "</s:Body></s:Envelope>";
}

// The plain client: FindEvents, GetEventSearchResults until the state says Completed, EndSearch,
// on one kept-alive connection, each request in one write with Nagle off. Returns the
// milliseconds taken, -1 on a failure.
qint64 plainSearch(const QUrl &searchUrl, int *polls)
{
    QTcpSocket socket;
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    const auto post = [&](const QByteArray &action, const QByteArray &body) {
        if (socket.state() != QAbstractSocket::ConnectedState) {
            socket.connectToHost(searchUrl.host(), quint16(searchUrl.port()));
            if (!socket.waitForConnected(5000))
                return QByteArray();
        }
        const QByteArray document = envelope(body);
        socket.write("POST " + searchUrl.path().toUtf8() + " HTTP/1.1\r\nHost: " + searchUrl.host().toUtf8() + ':'
                     + QByteArray::number(searchUrl.port())
                     + "\r\nContent-Type: application/soap+xml; charset=utf-8; action=\"http://www.onvif.org/ver10/search/wsdl/"
                     + action + "\"\r\nContent-Length: " + QByteArray::number(document.size()) + "\r\n\r\n" + document);
        QByteArray buffer;
        int headEnd = -1;
        qint64 length = -1;
        while (length < 0 || buffer.size() < headEnd + 4 + length) {
            if (!socket.waitForReadyRead(10000))
                return QByteArray();
            buffer += socket.readAll();
            if (headEnd < 0 && (headEnd = buffer.indexOf("\r\n\r\n")) >= 0) {
                const int at = buffer.toLower().indexOf("content-length:");
                if (at < 0 || at > headEnd)
                    return QByteArray();
                length = buffer.mid(at + 15, buffer.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
            }
        }
        return buffer.mid(headEnd + 4, int(length));
    };
    const QString start = QDateTime(kDay, QTime(0, 0), Qt::LocalTime).toUTC().toString(Qt::ISODateWithMs);
    const QString end = QDateTime(kDay.addDays(1), QTime(0, 0), Qt::LocalTime).toUTC().toString(Qt::ISODateWithMs);
    QElapsedTimer clock;
    clock.start();
    const QByteArray found = post("FindEvents",
                                  "<tse:FindEvents><tse:StartPoint>" + start.toUtf8() + "</tse:StartPoint><tse:EndPoint>" + end.toUtf8()
                                      + "</tse:EndPoint><tse:Scope><tt:IncludedRecordings>rec-bench</tt:IncludedRecordings></tse:Scope>"
                                        "<tse:SearchFilter/><tse:IncludeStartState>true</tse:IncludeStartState>"
                                        "<tse:KeepAliveTime>PT60S</tse:KeepAliveTime></tse:FindEvents>");
    const int tokenStart = found.indexOf("SearchToken>") + 12;
    const int tokenEnd = found.indexOf('<', tokenStart);
    if (tokenStart < 12 || tokenEnd < 0)
        return -1;
    const QByteArray token = found.mid(tokenStart, tokenEnd - tokenStart);
    *polls = 0;
    for (;;) {
        ++*polls;
        const QByteArray page = post("GetEventSearchResults",
                                     "<tse:GetEventSearchResults><tse:SearchToken>" + token + "</tse:SearchToken>"
                                     "<tse:MinResults>1</tse:MinResults><tse:MaxResults>1000</tse:MaxResults>"
                                     "<tse:WaitTime>PT1S</tse:WaitTime></tse:GetEventSearchResults>");
        if (page.isEmpty() || *polls > 100000)
            return -1;
        if (page.contains(">Completed<"))
            break;
    }
    post("EndSearch", "<tse:EndSearch><tse:SearchToken>" + token + "</tse:SearchToken></tse:EndSearch>");
    return clock.elapsed();
}

// Ours: the record source's day search through the search manager, until the map is published.
qint64 ourSearch(SourceRecordMgr *mgr, size_t *records)
{
    const QDateTime day = kDay.startOfDay();
    QElapsedTimer clock;
    clock.start();
    if (!mgr->searchNvrRecord(&day, VxRecordAll) || !mgr->waitForSearch(120000))
        return -1;
    const qint64 ms = clock.elapsed();
    mgr->lockRecordMap();
    *records = 0;
    for (const auto &channel : mgr->recordMap)
        *records += channel.second.size();
    mgr->unlockRecordMap();
    return ms;
}

qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Searches per size (default 5; the median is shown)."),
                                        QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption pageOption(QStringLiteral("page"), QStringLiteral("The NVR's page cap (default 1000)."),
                                        QStringLiteral("N"), QStringLiteral("1000"));
    parser.addOption(runsOption);
    parser.addOption(pageOption);
    parser.addHelpOption();
    parser.process(app);
    const int runs = std::max(1, parser.value(runsOption).toInt());
    const int page = std::max(1, parser.value(pageOption).toInt());

    // The NVR answers from its own thread, as a recorder on the network would.
    QThread nvrThread;
    nvrThread.start();
    QObject nvrContext;
    nvrContext.moveToThread(&nvrThread);
    OnvifSoapService *service = nullptr;
    const auto onNvr = [&](const std::function<void()> &f) {
        QMetaObject::invokeMethod(&nvrContext, f, Qt::BlockingQueuedConnection);
    };
    bool listening = false;
    onNvr([&] {
        service = new OnvifSoapService;
        service->setEventPageCap(page);
        listening = service->listen();
    });
    if (!listening) {
        std::fprintf(stderr, "The test NVR cannot listen on 127.0.0.1\n");
        return 1;
    }
    const QUrl deviceUrl = service->deviceUrl();
    QUrl searchUrl = deviceUrl;
    searchUrl.setPath(QStringLiteral("/onvif/search_service"));

    std::printf("ONVIF day search, one camera, NVR page cap %d, median of %d runs\n", page, runs);
    std::printf("%8s %8s %10s %10s %8s %8s\n", "clips", "spans", "ours ms", "plain ms", "polls", "ratio");
    int failures = 0;
    for (const int clips : {100, 1000, 10000}) {
        onNvr([&] {
            service->setRecordings({camera(clips)});
            service->setReplayUri(QStringLiteral("rec-bench"), QStringLiteral("rtsp://127.0.0.1:9/replay/rec-bench"));
        });
        OnvifSource::Nvr nvr;
        nvr.url = deviceUrl;
        auto source = std::make_shared<OnvifSource>(std::vector<OnvifSource::Nvr>{nvr});
        bool discovered = false;
        source->discover(&app, [&discovered] { discovered = true; });
        QElapsedTimer waited;
        waited.start();
        while (!discovered && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        std::vector<__tagVxChannelParam> channels = source->channels();
        if (channels.size() != 1) {
            std::fprintf(stderr, "%d clips: the NVR's camera was not found\n", clips);
            ++failures;
            continue;
        }
        QObject owner;
        SourceRecordMgr *mgr = SourceRecordMgr::of(&owner);
        std::vector<__tagVxChannelParam *> pointers{&channels[0]};
        mgr->setRecordSource(source);
        mgr->setChannelPtrVector(&pointers);

        std::vector<qint64> ours, plain;
        size_t records = 0;
        int polls = 0;
        for (int run = 0; run < runs; ++run) {
            ours.push_back(ourSearch(mgr, &records));
            plain.push_back(plainSearch(searchUrl, &polls));
        }
        const qint64 oursMs = median(ours), plainMs = median(plain);
        if (oursMs < 0 || plainMs < 0 || records != size_t(clips))
            ++failures;
        std::printf("%8d %8zu %10lld %10lld %8d %8.2f\n", clips, records, static_cast<long long>(oursMs),
                    static_cast<long long>(plainMs), polls, plainMs > 0 ? double(oursMs) / double(plainMs) : 0.0);
        std::fflush(stdout);
    }
    onNvr([&] { delete service; });
    nvrThread.quit();
    nvrThread.wait();
    return failures == 0 ? 0 : 1;
}
