/*
 * Starts the playback client, or runs one of its commands that end with a status instead: checking
 * an export folder, exporting camera ranges or searching for motion. main reads the options and
 * turns the chosen source, the simulated NVRs where none is named, into a shared record source and
 * a channel list. It then either hands both to exportRange or searchMotion, or builds the window
 * and connects it to them. The loaders wait in a local event loop until the reading or discovery
 * is over, so main can go from top to bottom. Unusable options end it with status 2 before the
 * main window is built.
 */
#include "bookmarkstore.h"
#include "calendarmarks.h"
#include "catalogsource.h"
#include "cclient.h"
#include "ctreenodeinfo.h"
#include "exportmodel.h"
#include "fileexportmodel.h"
#include "folderindexer.h"
#include "foldersource.h"
#include "folderwatcher.h"
#include "hoststyle.h"
#include "hostwindow.h"
#include "installationkey.h"
#include "manifestverifier.h"
#include "motionclips.h"
#include "motionsearch.h"
#include "nvrpassworddialog.h"
#include "nvrreconnector.h"
#include "onvifcredentials.h"
#include "onvifsource.h"
#include "operatormessage.h"
#include "playbackshortcuts.h"
#include "playgrid.h"
#include "playview.h"
#include "rangeexport.h"
#include "recordmgr.h"
#include "simulatednvr.h"
#include "sitetree.h"
#include "skinmgr.h"
#include "skinstore.h"
#include "sourcerecordmgr.h"
#include "videowndrecord.h"
#include "zelnvrplaypage.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLibraryInfo>
#include <QEventLoop>
#include <QLocale>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <QTranslator>
#include <QtMath>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>

namespace {

// Without a display the window cannot be shown; the offscreen platform still renders it.
bool fallBackToOffscreen()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // A platform chosen through QT_QPA_PLATFORM is left alone, and either an X11 or a Wayland
    // display is enough to stay with the normal platform. A variable that is set but empty counts
    // as not set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        // QApplication picks its platform when it is constructed, so this works only if it runs
        // before that.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return true;
    }
#endif
    // Also the answer where the caller asked for the offscreen platform through the variable: true
    // means that the choice was made here, and only then does main pick a screenshot file by
    // itself.
    return false;
}

// Where the installed Qt keeps its own translations. Qt 6 calls path what Qt 5 calls location, so
// the version check keeps the code building with both.
QString qtTranslationsPath()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
}

// The page's texts from the translations folder beside the executable, and the toolkit's
// own (dialog buttons and the like) from where the toolkit keeps them.
bool installTranslations(QApplication &app, const QString &language)
{
    // Installing a translator does not hand over its ownership, and it must live as long as texts
    // are looked up; the application as parent sees to both.
    auto *page = new QTranslator(&app);
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
    // Returns before anything is installed or the default locale is changed, so after a failure
    // the texts, dates and numbers still go together.
    if (!page->load(QStringLiteral("zelnvrplaypage_") + language, dir))
        return false;
    app.installTranslator(page);
    // Calendar, dates and numbers follow the chosen language too.
    QLocale::setDefault(QLocale(language));
    // Missing toolkit texts are no failure: the page is translated by then, and just the toolkit's
    // own texts stay as they were.
    auto *toolkit = new QTranslator(&app);
    if (toolkit->load(QStringLiteral("qtbase_") + language, qtTranslationsPath()))
        app.installTranslator(toolkit);
    return true;
}

// The one place that knows the file's name, so that the message of fitsPainting names the very
// file that readStyleSheet opened.
QString styleSheetPath(const QString &skinRoot)
{
    return skinRoot + QStringLiteral("/style.qss");
}

// A file that is missing or cannot be read gives a null string, the same as no style sheet at all;
// the application then starts unstyled, without a message.
QString readStyleSheet(const QString &skinRoot)
{
    QFile file(styleSheetPath(skinRoot));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Qt 5 paints a window through one picture of it, addressed with 32-bit offsets: a window of
// 2 GiB or more crashes it. Sizes in a skin's style sheet add up to the window's smallest size.
const int kMaxWindowSide = 16384; // device pixels; 16384 x 16384 x 4 bytes is 1 GiB

// The window's smallest size in device pixels, as its style sheet makes it.
QSize smallestDeviceSize(QWidget &window)
{
    // Qt otherwise applies the style sheet when the window is first shown. Without this call the
    // size hint would leave out the very sizes that are to be checked.
    window.ensurePolished();
    // Takes the larger value in each direction: a hint of 900 x 700 and a set minimum of 1000 x
    // 500 give 1000 x 700.
    const QSize logical = window.minimumSizeHint().expandedTo(window.minimumSize());
    // The application's ratio is the highest of all screens, so the result holds for whichever
    // screen the window opens on. Rounding goes up so as not to understate the size: 1001 at a
    // ratio of 1.5 is 1501.5 and counts as 1502.
    const qreal ratio = qApp->devicePixelRatio();
    return QSize(qCeil(logical.width() * ratio), qCeil(logical.height() * ratio));
}

// Checks each side by itself, so 20000 x 100 is refused although its area is small. Sizes count
// after scaling: a side of 9000 at a ratio of 2 is 18000 and too large, while at a ratio of 1 it
// passes. On false the caller has to build another window; this one is not changed.
bool fitsPainting(QWidget &window)
{
    const QSize size = smallestDeviceSize(window);
    if (size.width() <= kMaxWindowSide && size.height() <= kMaxWindowSide)
        return true;
    std::fprintf(stderr,
                 "%s: the style sheet makes the window at least %d x %d device pixels; at most "
                 "%d x %d are supported. The default skin's style sheet is used instead.\n",
                 qPrintable(styleSheetPath(SkinStore::instance()->skinRoot())), size.width(), size.height(),
                 kMaxWindowSide, kMaxWindowSide);
    return false;
}

// The keys in sorted order, so that two channel lists compare equal when they hold the same
// cameras in a different order. The folder watcher's handler in main uses this to tell new cameras
// from mere new clips.
QList<QByteArray> channelKeys(const std::vector<__tagVxChannelParam> &channels)
{
    QList<QByteArray> keys;
    for (const __tagVxChannelParam &channel : channels)
        keys.append(channel.key);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Reads the recordings folders on a thread of their own while a progress dialog shows how far
// it has come. Folders that do not exist, cannot be read or hold no recording are reported by
// name, on the terminal and, with a display, in a message box. Windowless (for a command that
// shows no window): on the terminal alone. Null where no folder gave a channel.
std::shared_ptr<FolderSource> loadRecordings(const QStringList &roots, FolderScanner::Layout layout, bool windowless)
{
    FolderSource::Options options;
    options.layout = layout;
    // Shared because the indexer fills this source while the caller gets the same object back, to
    // be held later by the record manager and the export model too.
    auto source = std::make_shared<FolderSource>(roots, options);
    FolderIndexer indexer(source);
    // Stays null for a windowless command; the reset after the loop depends on that.
    std::unique_ptr<QProgressDialog> progress;
    if (!windowless) {
        progress = std::make_unique<QProgressDialog>(QApplication::translate("main", "Reading the recordings folders..."),
                                                     QApplication::translate("main", "Cancel"), 0, 0);
        QProgressDialog *shown = progress.get();
        shown->setWindowTitle(QApplication::translate("main", "Recordings"));
        // The dialog appears only if the reading takes longer than about half a second, so small
        // folders do not make it flash up.
        shown->setMinimumDuration(500);
        // By default the dialog resets and hides itself as soon as the value reaches the maximum.
        // It is to stay until the indexer reports its end, and is then reset by hand.
        shown->setAutoReset(false);
        QObject::connect(&indexer, &FolderIndexer::progressChanged, shown, [shown](int done, int total) {
            shown->setMaximum(total);
            shown->setValue(done);
            shown->setLabelText(QApplication::translate("main", "Reading the recordings folders: %1 of %2 clips...")
                                    .arg(done)
                                    .arg(total));
        });
        // What was read so far is kept: the start goes on with it and the next one reads the rest.
        QObject::connect(shown, &QProgressDialog::canceled, &indexer, &FolderIndexer::cancel);
    }
    QEventLoop loop;
    // Connected before the start: if the end were missed, the loop below would wait forever.
    QObject::connect(&indexer, &FolderIndexer::finished, &loop, &QEventLoop::quit);
    indexer.start();
    loop.exec();
    if (progress)
        progress->reset();

    // Channels decide, not errors: with three folders of which one cannot be read, the message
    // names that one and the start goes on with the other two. Only a source without any channel
    // gives null, and the message then has an extra sentence saying so.
    const bool usable = !source->channels().empty();
    const OperatorMessage message(QApplication::translate("main", "Recordings"), source->errors(),
                                  usable ? QString() : QApplication::translate("main", "There are no recordings to show."));
    if (windowless && !message.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(message.text()));
    else if (!windowless)
        message.tell();
    return usable ? source : nullptr;
}

// The NVRs of the --onvif URLs with their passwords: from the credentials file, or asked for
// in a window where a display is shown. False, with the reason on the terminal, where a URL
// cannot be used.
bool onvifNvrs(const QStringList &urls, const QString &credentialsPath, bool explicitPath,
               std::vector<OnvifSource::Nvr> *nvrs)
{
    OnvifCredentials credentials;
    QString error;
    // A file named on the command line is loaded in any case, so that a wrong path is told. The
    // default file is loaded only where it exists, since doing without one is normal.
    if ((explicitPath || QFile::exists(credentialsPath)) && !credentials.load(credentialsPath, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    for (const QString &text : urls) {
        // Strict mode refuses a malformed address, where Qt's default mode would try to repair it
        // and might end up with another one.
        const QUrl url(text, QUrl::StrictMode);
        // The form used in every message below: it leaves out a password, which would otherwise
        // land on the terminal or in a log.
        const QString shown = url.toString(QUrl::RemovePassword);
        if (!url.isValid() || url.host().isEmpty()
            || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
            std::fprintf(stderr, "--onvif: \"%s\" is not an http or https address such as "
                                 "http://operator@192.0.2.10/onvif/device_service\n", qPrintable(shown));
            return false;
        }
        if (!url.password().isEmpty()) {
            std::fprintf(stderr, "--onvif: %s: a password does not belong on the command line, where "
                                 "other users can see it; put it in %s\n",
                         qPrintable(shown), qPrintable(credentialsPath));
            return false;
        }
        OnvifSource::Nvr nvr;
        nvr.url = url;
        nvr.user = url.userName();
        // An address without a user name is taken as it is: no password is looked up or asked for.
        if (!nvr.user.isEmpty()) {
            nvr.password = credentials.password(url);
            // Null means that the credentials gave no password, which differs from an empty one.
            // Asking needs a platform on which a box can be seen; elsewhere the dialog would wait
            // for an answer nobody can give, so the case falls through to the message below.
            if (nvr.password.isNull() && OperatorMessage::boxShownOn(QGuiApplication::platformName())) {
                NvrPasswordDialog dialog(nvr.user, url.adjusted(QUrl::RemoveUserInfo).authority());
                if (dialog.exec() != QDialog::Accepted)
                    return false;
                // Typed, even if empty: not "none in the file".
                nvr.password = dialog.password();
                if (nvr.password.isNull())
                    nvr.password = QLatin1String("");
            }
            if (nvr.password.isNull()) {
                std::fprintf(stderr, "--onvif: no password for %s; add \"%s@%s password\" to %s\n",
                             qPrintable(shown), qPrintable(nvr.user),
                             qPrintable(url.adjusted(QUrl::RemoveUserInfo).authority()), qPrintable(credentialsPath));
                return false;
            }
        }
        // The user name has its own field by now and a password in the address was refused above,
        // so the address that is stored carries no login. The lookup of the password has to come
        // first, as it is given the address with the user in it.
        nvr.url.setUserName(QString());
        nvrs->push_back(nvr);
    }
    return true;
}

// Asks every NVR for its recordings while a progress dialog is shown. NVRs that fail are named
// on the terminal and, with a display, in a message box; they stay in the camera tree with why.
std::shared_ptr<OnvifSource> loadOnvif(const std::vector<OnvifSource::Nvr> &nvrs)
{
    auto source = std::make_shared<OnvifSource>(nvrs);
    // Qt's own Cancel button, with its own translation.
    QProgressDialog progress;
    progress.setLabelText(QApplication::translate("main", "Asking the NVRs for their recordings..."));
    // An equal minimum and maximum make a busy indicator: how long the NVRs take to answer is not
    // known.
    progress.setRange(0, 0);
    progress.setWindowTitle(QApplication::translate("main", "NVRs"));
    progress.setMinimumDuration(500);
    // Cancel ends the waiting: the NVRs that answered are used, the others named as cancelled.
    QObject::connect(&progress, &QProgressDialog::canceled, [&source] { source->cancelDiscovery(); });
    QEventLoop loop;
    source->discover(&loop, [&loop] { loop.quit(); });
    loop.exec();
    progress.reset();
    OperatorMessage(QApplication::translate("main", "NVRs"), source->errors()).tell();
    // Returned even where no NVR answered, unlike loadRecordings, which gives null then: the
    // window still opens, and its camera tree is where a failed NVR can be connected again.
    return source;
}

// The NVRs' recordings for a command that shows no window: those that fail are named on the
// terminal.
std::shared_ptr<OnvifSource> discoverOnvif(const std::vector<OnvifSource::Nvr> &nvrs)
{
    auto source = std::make_shared<OnvifSource>(nvrs);
    QEventLoop loop;
    source->discover(&loop, [&loop] { loop.quit(); });
    loop.exec();
    // Errors stop nothing here. The callers go on with the channels the source has, and a camera
    // that is not among them is refused by cameraNamed.
    for (const QString &error : source->errors())
        std::fprintf(stderr, "%s\n", qPrintable(error));
    return source;
}

} // namespace

// A local time printed as ISO text has no offset, which leaves it ambiguous in the hour that is
// repeated when summer time ends. Converting it to its own offset first keeps the clock time and
// adds the offset: 2026-12-22T08:00:00.000+01:00 where local time is one hour ahead of UTC.
QString isoWithOffset(qint64 ms)
{
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(ms);
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

// The channel called name (or keyed so); null, with why on the terminal, where none or several are.
const __tagVxChannelParam *cameraNamed(const std::vector<__tagVxChannelParam> &channels, const QString &name)
{
    const __tagVxChannelParam *found = nullptr;
    for (const __tagVxChannelParam &channel : channels) {
        if (channel.name != name && QString::fromUtf8(channel.key) != name)
            continue;
        // The search goes on after the first match just to find a second one. If two devices both
        // have a camera "Front", the name alone gives null, while the key of either one still
        // finds it. Names and keys are compared exactly, upper and lower case included.
        if (found) {
            std::fprintf(stderr, "--camera: several folders have a camera \"%s\"; name it as DEVICE/CAMERA\n",
                         qPrintable(name));
            return nullptr;
        }
        // Points into the caller's vector, so the result is valid only as long as that vector
        // lives and is not changed.
        found = &channel;
    }
    if (!found)
        std::fprintf(stderr, "--camera: the recordings have no camera \"%s\"\n", qPrintable(name));
    return found;
}

// Set by the signal handler and read by the timer in exportRange. A handler may do very little;
// writing a flag of this type is among the things the standard allows, while calling the worker or
// Qt from there is not.
volatile std::sig_atomic_t stopAsked = 0;

// Leaves just the flag behind. The export ends later, when the event loop next polls the flag and
// cancels the worker.
void askToStop(int)
{
    stopAsked = 1;
}

// --export: the cameras' video from --from to --to into folder as the window's range export
// writes it, with a progress line now and then. 0 where every camera's file and the manifest
// were written, 1 where anything was not (each named), 2 for options that cannot be used.
int exportRange(const std::shared_ptr<RecordSource> &source, const std::vector<__tagVxChannelParam> &channels,
                const QStringList &cameraNames, const QString &fromText, const QString &toText, const QString &folderText)
{
    const QDateTime from = QDateTime::fromString(fromText, Qt::ISODateWithMs);
    const QDateTime to = QDateTime::fromString(toText, Qt::ISODateWithMs);
    // Equal times are refused as well: a range needs some length.
    if (!from.isValid() || !to.isValid() || !(from < to)) {
        std::fprintf(stderr, "--from and --to: two times such as 2026-12-22T08:00:00, the first before the second\n");
        return 2;
    }
    if (cameraNames.isEmpty()) {
        std::fprintf(stderr, "--export: name the cameras with --camera\n");
        return 2;
    }
    std::vector<RangeExport::Camera> cameras;
    for (const QString &name : cameraNames) {
        const __tagVxChannelParam *channel = cameraNamed(channels, name);
        // cameraNamed has told the reason by now. One unknown camera ends the command before the
        // folder is created or anything is written.
        if (!channel)
            return 2;
        // A camera named twice (by name and by key) gets one file.
        const bool named = std::any_of(cameras.begin(), cameras.end(),
                                       [channel](const RangeExport::Camera &camera) { return camera.key == channel->key; });
        if (!named)
            cameras.push_back({channel->key, channel->name});
    }
    RangeExport range(source, from, to);
    if (!range.rangeError().isEmpty()) {
        std::fprintf(stderr, "--from and --to: %s\n", qPrintable(range.rangeError()));
        return 2;
    }
    const QString folder = QDir::cleanPath(QDir(folderText).absolutePath());
    // Parent folders are created as well, and a folder that is there already is fine. This comes
    // after all the option checks, so a mistyped option leaves no empty folder behind.
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "%s: the folder cannot be created\n", qPrintable(folder));
        return 1;
    }
    // A refused camera does not hold up the others: it is named, the remaining jobs run, and the
    // status becomes 1 at the end. Only when no job is left does the command stop here, without a
    // manifest.
    const std::vector<ExportWorker::Job> jobs = range.plan(cameras);
    for (const QString &refused : range.refused())
        std::fprintf(stderr, "Not exported: %s\n", qPrintable(refused));
    if (jobs.empty())
        return 1;
    ExportWorker worker(jobs, folder);
    QEventLoop loop;
    // A line each tenth: a line for every change would flood a log.
    int told = -1;
    QObject::connect(&worker, &ExportWorker::progressed, [&told](int perMille) {
        // The share comes in thousandths and the integer division gives the tenth: 250 becomes 2
        // and prints "20% written", 299 is still 2 and prints nothing. Starting at -1 lets the
        // first report print "0% written".
        if (perMille / 100 > told) {
            told = perMille / 100;
            std::printf("%d%% written\n", told * 10);
            std::fflush(stdout);
        }
    });
    QObject::connect(&worker, &ExportWorker::finished, &loop, &QEventLoop::quit);
    // Ctrl+C cancels: the file being written goes, none is left half written.
    std::signal(SIGINT, askToStop);
    std::signal(SIGTERM, askToStop);
    QTimer stopPoll;
    // The flag is looked at ten times a second within the event loop, so the worker is cancelled
    // from ordinary code and not from the signal handler. Until the worker has finished, each
    // further tick cancels it again.
    QObject::connect(&stopPoll, &QTimer::timeout, [&worker] {
        if (stopAsked)
            worker.cancel();
    });
    stopPoll.start(100);
    worker.start();
    loop.exec();
    stopPoll.stop();
    // Results are matched to jobs by index, so the worker must keep one result for each job in the
    // same order, also for jobs that a cancel kept from running.
    const std::vector<ClipExporter::Result> &results = worker.results();
    bool whole = range.refused().isEmpty();
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (results[i].ok) {
            std::printf("Written: %s\n", qPrintable(results[i].file));
        } else {
            // A result that is not ok and has no error text is reported as cancelled; a real
            // failure has to bring its own text.
            const QString why = results[i].error.isEmpty() ? QStringLiteral("cancelled") : results[i].error;
            std::fprintf(stderr, "Not exported: %s: %s\n", qPrintable(jobs[i].label), qPrintable(why));
            whole = false;
        }
    }
    QString error;
    // The manifest is written after a cancel or a failed camera too, from whatever results there
    // are. An empty path with an empty error means that there was none to write, and this alone
    // does not change the status.
    const QString manifest = range.writeManifest(folder, results, QString(), &error);
    if (!manifest.isEmpty()) {
        std::printf("Manifest: %s\n", qPrintable(manifest));
    } else if (!error.isEmpty()) {
        std::fprintf(stderr, "No manifest: %s\n", qPrintable(error));
        whole = false;
    }
    std::fflush(stdout);
    return whole ? 0 : 1;
}

// --motion-search: the camera's clips of the span searched as the window's search does, a hit
// a line. 0 when the search ran, with or without hits; 2 for options that cannot be used.
int searchMotion(RecordSource *source, const std::vector<__tagVxChannelParam> &channels, const QString &camera,
                 const QStringList &regionTexts, const QString &fromText, const QString &toText,
                 const QString &sensitivityText)
{
    MotionSearch::Options options;
    for (const QString &text : regionTexts) {
        const QStringList parts = text.split(QLatin1Char(','));
        QList<int> numbers;
        for (const QString &part : parts) {
            bool ok = false;
            numbers << part.trimmed().toInt(&ok);
            // Clearing the list makes one bad part spoil the whole text: "10,x,30,40" leaves just
            // 30 and 40, and the count of 4 fails below. The count of the parts is tested as well,
            // because "x,1,2,3,4" would leave four numbers.
            if (!ok)
                numbers.clear();
        }
        // Width and height must be positive while X and Y may be 0, so a rectangle can start in
        // the picture's corner. Whether it lies within the picture is not tested here, as the
        // picture's size is not known at this point.
        if (parts.size() != 4 || numbers.size() != 4 || numbers[2] <= 0 || numbers[3] <= 0 || numbers[0] < 0
            || numbers[1] < 0) {
            std::fprintf(stderr, "--region: \"%s\" is not X,Y,W,H in pixels of the recorded picture\n", qPrintable(text));
            return 2;
        }
        options.regions.append(QRect(numbers[0], numbers[1], numbers[2], numbers[3]));
    }
    options.from = QDateTime::fromString(fromText, Qt::ISODate);
    options.to = QDateTime::fromString(toText, Qt::ISODate);
    if (!options.from.isValid() || !options.to.isValid() || !(options.from < options.to)) {
        std::fprintf(stderr, "--from and --to: two times such as 2026-12-22T08:00:00, the first before the second\n");
        return 2;
    }
    const QStringList sensitivities{QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high")};
    if (!sensitivities.contains(sensitivityText)) {
        std::fprintf(stderr, "--sensitivity: \"%s\" is none of low, medium and high\n", qPrintable(sensitivityText));
        return 2;
    }
    // The position in the list becomes the enum value: low is 0, medium 1 and high 2. The list and
    // MotionDetector's enum must therefore keep the same order.
    options.sensitivity = MotionDetector::Sensitivity(sensitivities.indexOf(sensitivityText));
    const __tagVxChannelParam *channel = cameraNamed(channels, camera);
    if (!channel)
        return 2;
    // An NVR's replays are those of the days it has searched.
    if (auto *nvrs = dynamic_cast<OnvifSource *>(source)) {
        // Both end days are included: a span from the 22nd at 23:00 to the 23rd at 01:00 asks for
        // both days. The returned recordings are not used; the call is made so that the source
        // knows these days before the clips are collected below.
        for (QDate day = options.from.date(); day <= options.to.date(); day = day.addDays(1))
            nvrs->recordings(*channel, day.startOfDay(), VxRecordAll);
    }
    const QVector<MotionSearch::Clip> clips = MotionClips::of(source, channel->key, options.from, options.to);
    // Hits are printed and flushed one by one as they are found, so a reader at the other end of a
    // pipe gets them during a long search. Skipped clips and the summary go to stderr, which
    // leaves only hits on stdout from the search.
    const MotionSearch::Result result = MotionSearch::run(clips, options, [](const MotionDetector::Hit &hit) {
        std::printf("%s %s %.3f\n", qPrintable(isoWithOffset(hit.startMs)), qPrintable(isoWithOffset(hit.endMs)), hit.peak);
        std::fflush(stdout);
    });
    for (const QString &skipped : result.skipped)
        std::fprintf(stderr, "Skipped: %s\n", qPrintable(skipped));
    std::fprintf(stderr, "%d clips searched, %d hits\n", int(clips.size()), int(result.hits.size()));
    return 0;
}

// Runs in stages whose order counts: options, source, commands without the main window, then
// client, window and connections, then the event loop. Locals are destroyed in reverse order, so
// the reconnector goes before the window, and the window before the bookmark store and the client
// it uses.
int main(int argc, char *argv[])
{
    const bool offscreen = fallBackToOffscreen();
    QApplication app(argc, argv);
    // The application takes ownership of the style. It is set before any widget exists, so every
    // widget gets it from the start.
    QApplication::setStyle(new HostStyle);
    QApplication::setApplicationName(QStringLiteral("nvrplayback"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QApplication::translate("main", "Plays back the recordings of network video recorders.")
        + QStringLiteral("\n\n") + QApplication::translate("main", "Keys:") + QLatin1Char('\n')
        + PlaybackShortcuts::help());
    parser.addHelpOption();
    const QCommandLineOption skinOption(QStringLiteral("skin"),
                                        QApplication::translate("main", "Use the skin in DIR."),
                                        QStringLiteral("DIR"));
    const QCommandLineOption screenshotOption(
        QStringLiteral("screenshot"),
        QApplication::translate("main", "Render the window to FILE.png once the first search has arrived, then exit."),
        QStringLiteral("FILE.png"));
    const QCommandLineOption catalogOption(
        QStringLiteral("catalog"),
        QApplication::translate("main", "Take the channels and recordings from the JSON catalogue FILE instead of the simulated NVRs."),
        QStringLiteral("FILE"));
    const QCommandLineOption langOption(
        QStringLiteral("lang"),
        QApplication::translate("main", "Show the texts in the language CODE, e.g. de."),
        QStringLiteral("CODE"));
    const QCommandLineOption atOption(
        QStringLiteral("at"),
        QApplication::translate("main", "Search the day of DATETIME (ISO 8601, local time, e.g. 2026-12-22T08:30:00) and play every window from then, in step."),
        QStringLiteral("DATETIME"));
    const QCommandLineOption recordingsOption(
        QStringLiteral("recordings"),
        QApplication::translate("main", "Take the channels and recordings from the recordings folder DIR instead of the simulated NVRs; may be given more than once."),
        QStringLiteral("DIR"));
    const QCommandLineOption layoutOption(
        QStringLiteral("layout"),
        QApplication::translate("main", "How the recordings folders are laid out: motion, frigate, zel or auto (the default: each folder by itself)."),
        QStringLiteral("NAME"), QStringLiteral("auto"));
    const QCommandLineOption onvifOption(
        QStringLiteral("onvif"),
        QApplication::translate("main", "Take the channels and recordings from the NVR whose ONVIF device service is at URL, e.g. http://operator@192.0.2.10/onvif/device_service; may be given more than once. The password comes from the credentials file or is asked for."),
        QStringLiteral("URL"));
    const QCommandLineOption credentialsOption(
        QStringLiteral("credentials"),
        QApplication::translate("main", "Read the NVRs' passwords from FILE instead of %1.").arg(OnvifCredentials::defaultPath()),
        QStringLiteral("FILE"));
    const QCommandLineOption verifyOption(
        QStringLiteral("verify"),
        QApplication::translate("main", "Check the export folder DIR against its signed manifests: every file's size and SHA-256 and each manifest's signature. Exits with status 0 only if all of it holds."),
        QStringLiteral("DIR"));
    const QCommandLineOption motionOption(
        QStringLiteral("motion-search"),
        QApplication::translate("main", "Search the recordings of --camera between --from and --to for motion in the --region rectangles, print a hit a line (start, end, peak share of changed cells) and exit with status 0. Reads recordings folders (--recordings) or ONVIF NVRs (--onvif)."));
    const QCommandLineOption exportOption(
        QStringLiteral("export"),
        QApplication::translate("main", "Write the video of each --camera from --from to --to into the folder DIR without showing a window: a file per camera, cut from the key frame at or before --from to the frame covering --to, and a signed manifest. Exits with status 0 only if every file was written whole, 1 if any was not. Reads recordings folders (--recordings), a catalogue (--catalog), ONVIF NVRs (--onvif) or, without any of them, the simulated NVRs."),
        QStringLiteral("DIR"));
    const QCommandLineOption cameraOption(QStringLiteral("camera"),
                                          QApplication::translate("main", "The camera to search or export, by name or as DEVICE/CAMERA; --export takes it more than once."),
                                          QStringLiteral("NAME"));
    const QCommandLineOption regionOption(
        QStringLiteral("region"),
        QApplication::translate("main", "A rectangle X,Y,W,H in pixels of the recorded picture to search; may be given more than once (default: the whole picture)."),
        QStringLiteral("X,Y,W,H"));
    const QCommandLineOption fromOption(QStringLiteral("from"),
                                        QApplication::translate("main", "Start of the search or export, ISO 8601 local time."),
                                        QStringLiteral("DATETIME"));
    const QCommandLineOption toOption(QStringLiteral("to"),
                                      QApplication::translate("main", "End of the search or export, ISO 8601 local time."),
                                      QStringLiteral("DATETIME"));
    const QCommandLineOption sensitivityOption(QStringLiteral("sensitivity"),
                                               QApplication::translate("main", "low, medium (the default) or high."),
                                               QStringLiteral("LEVEL"), QStringLiteral("medium"));
    parser.addOptions({motionOption, exportOption, cameraOption, regionOption, fromOption, toOption, sensitivityOption});
    parser.addOption(recordingsOption);
    parser.addOption(onvifOption);
    parser.addOption(credentialsOption);
    parser.addOption(layoutOption);
    parser.addOption(atOption);
    parser.addOption(catalogOption);
    parser.addOption(langOption);
    parser.addOption(skinOption);
    parser.addOption(screenshotOption);
    parser.addOption(verifyOption);
    // Ends the program by itself for --help and for an option it does not know.
    parser.process(app);

    // Comes before any skin, source or window is touched: the check needs just the folder and the
    // installation's key folder. The status is 0 only if the whole report holds, so scripts can
    // rely on it.
    if (parser.isSet(verifyOption)) {
        const ManifestVerifier::Report report =
            ManifestVerifier::verifyFolder(parser.value(verifyOption), InstallationKey::defaultFolder());
        for (const QString &line : report.lines)
            std::printf("%s\n", qPrintable(line));
        std::printf("%s\n", report.holds ? "All of it holds." : "Not all of it holds.");
        return report.holds ? 0 : 1;
    }

    if (parser.isSet(langOption) && !installTranslations(app, parser.value(langOption))) {
        std::fprintf(stderr, "No translation for \"%s\"; the texts stay in English.\n",
                     qPrintable(parser.value(langOption)));
    }
    // The skin folder has to be set before the style sheet is read, since the path is made from
    // it.
    if (parser.isSet(skinOption))
        SkinStore::instance()->setSkinRoot(parser.value(skinOption));
    app.setStyleSheet(readStyleSheet(SkinStore::instance()->skinRoot()));

    QString screenshot = parser.value(screenshotOption);
    if (offscreen && screenshot.isEmpty()) {
        screenshot = QStringLiteral("nvrplayback.png");
        std::fprintf(stderr, "No display found: running on the offscreen platform and writing "
                             "a screenshot to %s instead of showing the window.\n",
                     qPrintable(screenshot));
    }

    // Stays invalid without --at. The code below asks for validity rather than for the option
    // again, which works because an unreadable time ends the start here.
    QDateTime at;
    if (parser.isSet(atOption)) {
        at = QDateTime::fromString(parser.value(atOption), Qt::ISODate);
        if (!at.isValid()) {
            std::fprintf(stderr, "--at: \"%s\" is not a date and time such as 2026-12-22T08:30:00\n",
                         qPrintable(parser.value(atOption)));
            return 2;
        }
    }

    std::shared_ptr<CatalogSource> catalog;
    if (parser.isSet(catalogOption)) {
        QString error;
        catalog = CatalogSource::load(parser.value(catalogOption), &error);
        if (!catalog) {
            OperatorMessage::catalogueRefused(error).tell();
            return 1;
        }
    }

    FolderScanner::Layout layout = FolderScanner::AutoLayout;
    if (!FolderScanner::parseLayout(parser.value(layoutOption), &layout)) {
        std::fprintf(stderr, "--layout: \"%s\" is none of motion, frigate, zel and auto\n",
                     qPrintable(parser.value(layoutOption)));
        return 2;
    }
    // Counts the sources that were named; none is fine and means the simulated NVRs. The catalogue
    // can be counted by its pointer because a failed load has returned by now: --catalog with
    // --recordings gives 1 + 1 + 0 = 2 and is refused.
    if (int(bool(catalog)) + int(parser.isSet(recordingsOption)) + int(parser.isSet(onvifOption)) > 1) {
        std::fprintf(stderr, "--catalog, --recordings and --onvif cannot be used together\n");
        return 2;
    }
    if (parser.isSet(exportOption) && parser.isSet(motionOption)) {
        std::fprintf(stderr, "--export and --motion-search cannot be used together\n");
        return 2;
    }
    if (parser.isSet(motionOption) && !parser.isSet(recordingsOption) && !parser.isSet(onvifOption)) {
        std::fprintf(stderr, "--motion-search reads recordings folders (--recordings) or ONVIF NVRs (--onvif)\n");
        return 2;
    }
    std::shared_ptr<FolderSource> folders;
    if (parser.isSet(recordingsOption)) {
        folders = loadRecordings(parser.values(recordingsOption), layout, parser.isSet(exportOption));
        if (!folders)
            return 1;
    }
    const bool explicitCredentials = parser.isSet(credentialsOption);
    const QString credentialsPath =
        explicitCredentials ? parser.value(credentialsOption) : OnvifCredentials::defaultPath();
    // Comes before the branch that loads NVRs with a progress dialog, because an export discovers
    // them without one. It goes through exportRange in every case; only the source and its
    // channels differ, and both must come from the same place for the camera keys to fit.
    if (parser.isSet(exportOption)) {
        std::shared_ptr<RecordSource> source;
        std::vector<__tagVxChannelParam> channels;
        if (folders) {
            source = folders;
            channels = folders->channels();
        } else if (catalog) {
            source = catalog;
            channels = catalog->channels();
        } else if (parser.isSet(onvifOption)) {
            std::vector<OnvifSource::Nvr> nvrs;
            if (!onvifNvrs(parser.values(onvifOption), credentialsPath, explicitCredentials, &nvrs))
                return 2;
            const std::shared_ptr<OnvifSource> nvrSource = discoverOnvif(nvrs);
            source = nvrSource;
            channels = nvrSource->channels();
        } else {
            source = std::make_shared<SimulatedNvr>();
            channels = SiteTree::sampleChannels();
        }
        return exportRange(source, channels, parser.values(cameraOption), parser.value(fromOption),
                           parser.value(toOption), parser.value(exportOption));
    }
    if (parser.isSet(motionOption) && folders) {
        return searchMotion(folders.get(), folders->channels(), parser.value(cameraOption), parser.values(regionOption),
                            parser.value(fromOption), parser.value(toOption), parser.value(sensitivityOption));
    }

    std::shared_ptr<OnvifSource> onvif;
    // Reached only with --onvif: a search without any source was refused above, and one in
    // recordings folders has returned.
    if (parser.isSet(motionOption)) {
        std::vector<OnvifSource::Nvr> nvrs;
        if (!onvifNvrs(parser.values(onvifOption), credentialsPath, explicitCredentials, &nvrs))
            return 2;
        const std::shared_ptr<OnvifSource> nvrSource = discoverOnvif(nvrs);
        return searchMotion(nvrSource.get(), nvrSource->channels(), parser.value(cameraOption),
                            parser.values(regionOption), parser.value(fromOption), parser.value(toOption),
                            parser.value(sensitivityOption));
    }
    if (parser.isSet(onvifOption)) {
        std::vector<OnvifSource::Nvr> nvrs;
        if (!onvifNvrs(parser.values(onvifOption), credentialsPath, explicitCredentials, &nvrs))
            return 2;
        onvif = loadOnvif(nvrs);
    }

    // The client comes first: the page's camera tree is built from it.
    CClient client;
    // At most one of the three is set, so the order of these branches does not matter. The same
    // holds where the record manager gets its source further down; the tree and the source must
    // agree, or cameras would have no recordings.
    if (onvif)
        client.setDeviceTree(onvif->deviceTree());
    else if (catalog)
        SiteTree::setChannels(client, catalog->channels());
    else if (folders)
        SiteTree::setChannels(client, folders->channels());
    else
        SiteTree::loadSample(client);

    // Before the window, which uses it until it goes.
    BookmarkStore bookmarks(BookmarkStore::defaultPath());
    QString bookmarksUnusable;
    // Not fatal: playback works without bookmarks. The reason is told here and handed to the
    // window as well.
    if (!bookmarks.open(&bookmarksUnusable))
        std::fprintf(stderr, "Bookmarks: %s\n", qPrintable(bookmarksUnusable));

    auto window = std::make_unique<HostWindow>(SiteTree::channels(client));
    if (!fitsPainting(*window)) {
        // Widgets keep fonts from a style sheet after it is replaced: build the window anew.
        window.reset();
        app.setStyleSheet(readStyleSheet(SkinStore::defaultSkinRoot()));
        window = std::make_unique<HostWindow>(SiteTree::channels(client));
    }
    // Taken only now because the check above may have replaced the window. Everything below uses
    // this pointer, and the unique_ptr keeps the ownership.
    HostWindow *shown = window.get();
    shown->setBookmarkStore(&bookmarks, bookmarksUnusable);
    SourceRecordMgr *mgr = SourceRecordMgr::of(shown->playView());
    if (onvif)
        mgr->setRecordSource(onvif);
    else if (catalog)
        mgr->setRecordSource(catalog);
    else if (folders)
        mgr->setRecordSource(folders);
    // Export takes the video from the source the windows play from; one without video says so.
    FileExportModel::instance()->setRecordSource(mgr->recordSource());
    // The page's export is a job of the window's queue, beside the range exports.
    FileExportModel::instance()->setQueue(shown->exportQueue());
    // The file list shows the selected window's recordings: they are that camera's.
    QPointer<PlayView> view = shown->playView();
    FileExportModel::instance()->setRecordsChannel([view] {
        const VideoWndInfo *info = view ? selectedVideoWndInfo(view) : nullptr;
        return info && info->channelKey ? QByteArray(info->channelKey) : QByteArray();
    });
    if (folders) {
        // New clips and cameras show up while recorders write, without a new search.
        auto *watcher = new FolderWatcher(folders, shown);
        QObject::connect(watcher, &FolderWatcher::recordingsChanged, shown, [shown, mgr, folders, &client] {
            // The camera tree is rebuilt only when the set of cameras has changed, since new clips
            // are far more frequent. The client gets the new channels first, because the window's
            // list is read back from it; the search is run again in both cases.
            if (channelKeys(folders->channels()) != channelKeys(SiteTree::channels(client))) {
                SiteTree::setChannels(client, folders->channels());
                shown->setChannels(SiteTree::channels(client));
            }
            mgr->searchAgain();
        });
        watcher->start();
    }
    // The calendar marks the days on which the windows' cameras have recordings, as far as
    // the source the windows play from can tell.
    CalendarMarks::instance()->setMarked([mgr](const QDate &day) {
        const std::shared_ptr<RecordSource> source = mgr->recordSource();
        if (!source)
            return false;
        for (const __tagVxChannelParam &channel : mgr->channels()) {
            if (source->hasRecordingsOn(channel.key, day))
                return true;
        }
        return false;
    });
    QObject::connect(mgr, &RecordMgr::recordDataChangeded, CalendarMarks::instance(), &CalendarMarks::refresh);
    // The marks object is shared by the whole process and its callback holds the window's record
    // manager as a plain pointer, so it is taken away before the window is destroyed.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { CalendarMarks::instance()->setMarked(nullptr); });
    // Failed NVRs offer "Connect again" in the camera tree.
    std::unique_ptr<NvrReconnector> reconnector;
    if (onvif) {
        reconnector = std::make_unique<NvrReconnector>(onvif, &client, credentialsPath, explicitCredentials, shown);
        QObject::connect(reconnector.get(), &NvrReconnector::reconnected, shown,
                         [shown, &client] { shown->setChannels(SiteTree::channels(client)); });
    }
    if (!screenshot.isEmpty()) {
        auto save = [shown, screenshot] {
            const bool saved = shown->grab().save(screenshot);
            if (!saved)
                std::fprintf(stderr, "Could not write %s\n", qPrintable(screenshot));
            // Ends the event loop with this status, which main returns after its cleanup: 0 if the
            // picture was written, 1 if not.
            QApplication::exit(saved ? 0 : 1);
        };
        if (at.isValid()) {
            // Once every playing window shows a decoded frame (or after a while, whatever
            // the windows show then).
            auto *poll = new QTimer(shown);
            auto waited = std::make_shared<QElapsedTimer>();
            waited->start();
            QObject::connect(poll, &QTimer::timeout, shown, [shown, poll, waited, save] {
                PlayView *view = shown->playView();
                // Until the play command has been sent, no window awaits a frame, which would look
                // like being ready; so that is tested first, and the windows are looked at only
                // afterwards.
                bool ready = shown->playbackStarted();
                for (int i = 0; ready && i < PlayGrid::MaxWnds; ++i)
                    ready = !PlayGrid::of(view)->wndAwaitsFrame(i);
                // Looks again every 50 ms and gives up after 20 seconds, so a clip that never
                // decodes cannot keep the command from ending. The picture is saved then too, with
                // a note on the terminal.
                if (!ready && waited->elapsed() < 20000)
                    return;
                if (!ready)
                    std::fprintf(stderr, "Not every window shows video yet; saving what is there.\n");
                poll->stop();
                save();
            });
            poll->start(50);
        } else {
            QObject::connect(mgr, &RecordMgr::recordDataChangeded, shown, [shown, save] {
                // Let the page take the result in and repaint before rendering.
                QTimer::singleShot(0, shown, save);
            });
        }
    }
    // Recordings folders rarely hold today: without --at the day of the newest recording.
    QDate day;
    // A time given with --at brings its own day, so the day stays invalid there, and startPlayback
    // goes by the time.
    if (folders && !at.isValid()) {
        day = folders->latestStart().date();
        std::printf("Showing %s, the day of the newest recording.\n", qPrintable(day.toString(Qt::ISODate)));
        std::fflush(stdout);
    }
    shown->show();
    // Comes after the source, the queue and the screenshot handlers are connected, so that the
    // first search asks the chosen source and its result is not missed.
    shown->startPlayback(at, day);
    const int status = app.exec();
    // The export model outlives main: the sources it holds (an NVR's thread) go while the
    // application still runs.
    FileExportModel::instance()->setRecordSource(nullptr);
    FileExportModel::instance()->setQueue(nullptr);
    return status;
}
