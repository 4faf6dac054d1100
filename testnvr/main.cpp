// A stand-in NVR on 127.0.0.1: serves folders of recordings over the ONVIF device, search and
// replay services, so that the ONVIF path can be tried without a recorder.

#include "demorecordings.h"
#include "foldersource.h"
#include "onvifreplayserver.h"
#include "onvifsoapservice.h"
#include "testnvrrecording.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gst/gst.h>

#include <algorithm>
#include <cstdio>

namespace {

// The NVR's view of a folder channel: its clips as data, and the alarm clips (motion
// recorders keep what a motion alarm started) also as the events that started them.
TestNvrRecording recordingOf(const FolderSource &source, const __tagVxChannelParam &channel,
                             int number, qint64 offsetMs)
{
    TestNvrRecording recording;
    recording.token = QStringLiteral("rec%1").arg(number);
    recording.sourceName = channel.deviceName + QLatin1Char(' ') + channel.name;
    for (const FolderSource::ClipSpan &clip : source.clipsOf(channel.key)) {
        recording.clips.push_back({clip.path, clip.startMs + offsetMs, clip.stopMs + offsetMs});
        if (clip.recordType != 1)
            continue;
        const TestNvrEvent::Kind kind = clip.recordSubType == 2 ? TestNvrEvent::Alarm : TestNvrEvent::Motion;
        recording.events.push_back({clip.startMs + offsetMs, kind, true});
        recording.events.push_back({clip.stopMs + offsetMs, kind, false});
    }
    std::stable_sort(recording.events.begin(), recording.events.end(),
                     [](const TestNvrEvent &a, const TestNvrEvent &b) { return a.timeMs < b.timeMs; });
    return recording;
}

bool readPassword(const QString &path, QString *password)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 4096) {
        std::fprintf(stderr, "--password-file: %s cannot be read or is larger than 4 KiB\n", qPrintable(path));
        return false;
    }
    *password = QString::fromUtf8(file.readLine()).trimmed();
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("testnvr"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves the recordings folders DIR over ONVIF Profile G on 127.0.0.1 (device, search and "
        "replay services, replay over RTSP)."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("DIR"),
                                 QStringLiteral("A recordings folder; may be given more than once. Without one, a "
                                                "demo folder of two cameras' last 12 minutes is made and served."),
                                 QStringLiteral("[DIR...]"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("The port of the ONVIF services (default 8000)."),
                                        QStringLiteral("PORT"), QStringLiteral("8000"));
    const QCommandLineOption rtspOption(QStringLiteral("rtsp-port"), QStringLiteral("The port of the RTSP replay (default 8554)."),
                                        QStringLiteral("PORT"), QStringLiteral("8554"));
    const QCommandLineOption userOption(QStringLiteral("user"), QStringLiteral("Require a login as NAME (with --password-file)."),
                                        QStringLiteral("NAME"));
    const QCommandLineOption passwordOption(QStringLiteral("password-file"),
                                            QStringLiteral("The login's password is the first line of FILE."),
                                            QStringLiteral("FILE"));
    const QCommandLineOption layoutOption(QStringLiteral("layout"),
                                          QStringLiteral("How the folders are laid out: motion, frigate, zel or auto."),
                                          QStringLiteral("NAME"), QStringLiteral("auto"));
    const QCommandLineOption offsetOption(QStringLiteral("clock-offset"),
                                          QStringLiteral("Run the NVR's clock SECONDS ahead of this machine's (negative: behind)."),
                                          QStringLiteral("SECONDS"), QStringLiteral("0"));
    const QCommandLineOption pageOption(QStringLiteral("event-page"),
                                        QStringLiteral("Give at most N events an answer to an event search, whatever the client asks (1-1000, default 1000)."),
                                        QStringLiteral("N"), QStringLiteral("1000"));
    const QCommandLineOption searchingOption(QStringLiteral("searching"),
                                             QStringLiteral("Let an event search take SECONDS to find its results (default 0)."),
                                             QStringLiteral("SECONDS"), QStringLiteral("0"));
    const QCommandLineOption closedRangeOption(QStringLiteral("closed-play-range"),
                                               QStringLiteral("Answer PLAY with the closed clock range asked for, as some recorders do."));
    const QCommandLineOption basicOption(QStringLiteral("basic-login"),
                                         QStringLiteral("Ask for the RTSP login with Basic instead of Digest, as some recorders do."));
    const QCommandLineOption intraOption(QStringLiteral("intra-frames"),
                                         QStringLiteral("Offer key frames alone (\"Frames: intra\") in the replay's SDP."));
    const QCommandLineOption forwardOnlyOption(QStringLiteral("no-reverse"),
                                               QStringLiteral("Offer no reverse replay: the replay capabilities say so and a negative Scale is refused."));
    parser.addOptions({portOption, rtspOption, userOption, passwordOption, layoutOption, offsetOption,
                       closedRangeOption, basicOption, pageOption, searchingOption, intraOption, forwardOnlyOption});
    parser.process(app);

    QStringList roots = parser.positionalArguments();
    bool portOk = false, rtspOk = false, offsetOk = false, pageOk = false, searchingOk = false;
    const int eventPage = parser.value(pageOption).toInt(&pageOk);
    const double searchingSecs = parser.value(searchingOption).toDouble(&searchingOk);
    const uint port = parser.value(portOption).toUInt(&portOk);
    const uint rtspPort = parser.value(rtspOption).toUInt(&rtspOk);
    const qint64 offsetMs = parser.value(offsetOption).toLongLong(&offsetOk) * 1000;
    FolderSource::Options options;
    if (!portOk || port > 65535 || !rtspOk || rtspPort > 65535 || !offsetOk || !pageOk || eventPage < 1
        || eventPage > 1000 || !searchingOk || searchingSecs < 0 || searchingSecs > 3600
        || !FolderScanner::parseLayout(parser.value(layoutOption), &options.layout)
        || parser.isSet(userOption) != parser.isSet(passwordOption)) {
        std::fprintf(stderr, "%s", qPrintable(parser.helpText()));
        return 2;
    }
    QString password;
    if (parser.isSet(passwordOption) && !readPassword(parser.value(passwordOption), &password))
        return 2;

    gst_init(nullptr, nullptr);
    if (roots.isEmpty()) {
        const QString demo = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/demo");
        QString error;
        std::printf("Making demo recordings in %s ...\n", qPrintable(QDir::toNativeSeparators(demo)));
        std::fflush(stdout);
        if (!DemoRecordings::make(demo, QDateTime::currentDateTime(), &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        roots << demo;
        options.layout = FolderScanner::MotionLayout;
    }
    FolderSource source(roots, options);
    source.index();
    for (const QString &error : source.errors())
        std::fprintf(stderr, "%s\n", qPrintable(error));
    const std::vector<__tagVxChannelParam> channels = source.channels();
    if (channels.empty())
        return 1;

    OnvifReplayServer replay;
    if (parser.isSet(userOption))
        replay.setCredentials(parser.value(userOption), password, parser.isSet(basicOption));
    replay.setClosedPlayRange(parser.isSet(closedRangeOption));
    replay.setIntraOffered(parser.isSet(intraOption));
    replay.setReversePlayback(!parser.isSet(forwardOnlyOption));
    QString error;
    if (!replay.start(&error, quint16(rtspPort))) {
        std::fprintf(stderr, "RTSP replay: %s\n", qPrintable(error));
        return 1;
    }
    OnvifSoapService service;
    std::vector<TestNvrRecording> recordings;
    for (const __tagVxChannelParam &channel : channels) {
        recordings.push_back(recordingOf(source, channel, int(recordings.size()) + 1, offsetMs));
        service.setReplayUri(recordings.back().token, replay.addRecording(recordings.back()));
    }
    service.setRecordings(recordings);
    service.setClockOffsetMs(offsetMs);
    service.setReversePlayback(!parser.isSet(forwardOnlyOption));
    service.setEventPageCap(eventPage);
    service.setEventSearchMs(qint64(searchingSecs * 1000));
    if (parser.isSet(userOption)) {
        service.setCredentials(parser.value(userOption), password);
    }
    if (!service.listen(quint16(port))) {
        std::fprintf(stderr, "Cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    QUrl url = service.deviceUrl();
    if (parser.isSet(userOption))
        url.setUserName(parser.value(userOption));
    std::printf("%d recordings. ONVIF device service: %s\nPlay them with: nvrplayback --onvif %s\n",
                int(recordings.size()), qPrintable(service.deviceUrl().toString()), qPrintable(url.toString()));
    std::fflush(stdout);
    return app.exec();
}
