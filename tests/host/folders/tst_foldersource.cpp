/*
 * Builds small recording folders in temporary directories out of two generated clips, lets
 * FolderSource index them, and compares the channels, recordings, play items, skip messages and
 * probe counts with written-out expectations. A data function fills the rows for the test of the
 * same name, and most tests follow one path: build() places the clips, index() reads them,
 * listing() flattens the result into sorted text. initTestCase() has to run first, since it starts
 * GStreamer and writes the clips that the others place. Expected times assume the Europe/Berlin
 * zone held by the test object. Nearly every test keeps its clip index inside its own directory,
 * so that no result leaks from one to the next.
 */
#include "cclient.h"
#include "clipdiscoverer.h"
#include "clipindex.h"
#include "clipprobe.h"
#include "ctreenodeinfo.h"
#include "folderindexer.h"
#include "foldersource.h"
#include "frigatedatabase.h"
#include "gststartup.h"
#include "localzone.h"
#include "recordingsfolder.h"
#include "sitetree.h"
#include "testclip.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <set>

namespace {

// Both lengths follow from 25 frames a second: 50 / 25 = 2 s and 75 / 25 = 3 s.
const qint64 kTwoMs = 2000;   // two.mp4: 50 frames
const qint64 kThreeMs = 3000; // three.mp4: 75 frames

// Reads a time written without an offset as UTC.
QDateTime utc(const QString &iso)
{
    // The text has no offset, so it is parsed as local time. setTimeSpec() then relabels the same
    // clock reading instead of converting it: "2026-12-22T07:00:01" stays 07:00:01 and becomes
    // UTC, where toUTC() would have moved it to 06:00:01 in Berlin.
    QDateTime t = QDateTime::fromString(iso, Qt::ISODate);
    t.setTimeSpec(Qt::UTC);
    return t;
}

// Each recording of the days as "key start(UTC) duration type subtype", sorted.
QStringList listing(FolderSource &source, const QStringList &days)
{
    // The set both sorts and removes repeats. A clip that runs past midnight is returned for each
    // of the two days when both are asked for, and still gives one line.
    std::set<QString> lines;
    for (const __tagVxChannelParam &channel : source.channels()) {
        for (const QString &day : days) {
            // Local midnight, not UTC: the days passed in are Berlin days, while the lines print
            // UTC.
            const QDateTime start = QDate::fromString(day, Qt::ISODate).startOfDay();
            for (const VxRecordElementParam &r : source.recordings(channel, start, VxRecordAll)) {
                // The length is cut down to a whole tenth of a second, so 2040 ms prints as 2000.
                // It is not rounded: 1999 ms would print as 1900 and fail the comparison.
                lines.insert(QStringLiteral("%1 %2 %3 %4 %5")
                                 .arg(QString::fromUtf8(channel.key),
                                      r.startTime().toUTC().toString(Qt::ISODate))
                                 .arg(r.startTime().msecsTo(r.stopTime()) / 100 * 100)
                                 .arg(r.recordType)
                                 .arg(r.recordSubType));
            }
        }
    }
    // The order is that of the text, so first by channel key and then by start time, whatever the
    // order of the days. Expected lists have to be written in that order.
    return QStringList(lines.begin(), lines.end());
}

// A Qt message handler is a plain function without a context argument, so what it collects has to
// live outside the test object. The test that installs the handler clears the list first.
QStringList g_logged;

// Stores the text of each skip warning without its prefix, so the list compares directly with
// FolderSource::skipped(). Other messages are dropped while this handler is installed, as nothing
// is passed on to the previous one.
void keepSkipped(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // The prefix "Skipped: " has nine characters, which is what mid(9) cuts off; the two have to
    // change together.
    if (type == QtWarningMsg && message.startsWith(QLatin1String("Skipped: ")))
        g_logged << message.mid(9);
}

// Matches parts of lines, so callers can leave out the temporary path or a reason whose wording
// varies. An empty list gives false.
bool anyContains(const QStringList &lines, const QString &text)
{
    for (const QString &line : lines) {
        if (line.contains(text))
            return true;
    }
    return false;
}

} // namespace

// Qt Test finds the private slots by name and runs them in the order they are declared. A slot
// called X_data supplies the rows for X, which then runs once per row, each time with a fresh
// temporary directory of its own.
class TestFolderSource : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void layouts_data();
    void layouts();
    void recordedDays();
    void durationFromTheHeader_data();
    void durationFromTheHeader();
    void repeatedLocalTime_data();
    void repeatedLocalTime();
    void channelsInTheDeviceTree();
    void playItem_data();
    void playItem();
    void searchOfOneDayAndMode();
    void badInput();
    void frigateDatabase_data();
    void frigateDatabase();
    void frigateDatabaseRefusals_data();
    void frigateDatabaseRefusals();
    void cancelledIndexingResumes();
    void indexReusedAndRefreshed();
    void indexInTheUsersCacheFolder();
    void indexingOffTheGuiThread();
    void rootErrors();

private:
    // Path of a generated clip. It does not check that the clip has been written.
    QString clip(const QString &name) const { return m_clips.filePath(name); }
    FolderSource::Options options(const QTemporaryDir &dir) const;
    bool build(const QString &root, const QStringList &files);

    // A member, so that it lasts for the whole run. The expected UTC times count on Berlin's
    // rules, including the change days 2026-03-29 and 2026-10-25.
    LocalZone m_zone{"Europe/Berlin"};
    // Holds the clips that are written once and then placed into many folders; the directory is
    // removed along with the test object.
    QTemporaryDir m_clips;
};

// Qt Test calls this once before the other tests, and a failure here keeps them from running.
// GStreamer comes first because durationFromTheHeader() launches a pipeline without any start-up
// of its own.
void TestFolderSource::initTestCase()
{
    QString error;
    QVERIFY2(GstStartup::ensure(&error), qPrintable(error));
    QVERIFY(m_clips.isValid());
    // write() answers with an error text, so an empty string means success and a failure shows its
    // reason in the comparison.
    QCOMPARE(TestClip::write(clip("two.mp4"), 50, 320, 180), QString());
    QCOMPARE(TestClip::write(clip("three.mp4"), 75, 320, 180), QString());
}

// Puts the index next to the test's folders instead of in the user's cache. Two sources given the
// same directory share one index file, which the tests of reuse and resuming depend on.
FolderSource::Options TestFolderSource::options(const QTemporaryDir &dir) const
{
    FolderSource::Options o;
    o.indexPath = dir.filePath(QStringLiteral("index.txt"));
    return o;
}

// files: "relative/path=clip" entries.
bool TestFolderSource::build(const QString &root, const QStringList &files)
{
    // An entry needs exactly one '=': "gate/2026-12-22/08-00-00.mp4=two.mp4" puts two.mp4 at the
    // path in front of it. The first failure ends the loop and leaves the files placed so far.
    for (const QString &file : files) {
        const QStringList parts = file.split(QLatin1Char('='));
        if (!RecordingsFolder::place(root, parts[0], clip(parts[1])))
            return false;
    }
    return true;
}

// Each row is a folder layout, the local days to ask for, the listing() lines expected and parts
// of the skip messages expected. The last two figures of a line are type and subtype: "1 1" in the
// motion rows, "2 0" in the frigate rows, and taken from the name in the zel row, where "_1_2"
// gives "1 2".
void TestFolderSource::layouts_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("days");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("skipped");

    // Berlin is an hour ahead of UTC in winter, two in summer.
    QTest::newRow("motion")
        << QStringList{"gate/2026-12-22/08-00-00.mp4=two.mp4", "gate/2026-12-22/08-00-02.mp4=three.mp4",
                       "yard/2026-12-22/09-30-00.avi=two.mp4"}
        << QStringList{"2026-12-22"}
        << QStringList{"site/gate 2026-12-22T07:00:00Z 2000 1 1", "site/gate 2026-12-22T07:00:02Z 3000 1 1",
                       "site/yard 2026-12-22T08:30:00Z 2000 1 1"}
        << QStringList();
    // In March the clock jumps from 02:00 to 03:00, so 01:30 is 00:30 UTC, 03:30 is 01:30 UTC and
    // 02:30 is no time at all. In October 02:30 comes twice and is dropped here because the file's
    // time settles nothing, while 03:30 is past the change and is plainly 02:30 UTC.
    QTest::newRow("motion, summer-time days")
        << QStringList{"gate/2026-03-29/01-30-00.mp4=two.mp4", "gate/2026-03-29/02-30-00.mp4=two.mp4",
                       "gate/2026-03-29/03-30-00.mp4=two.mp4", "gate/2026-10-25/02-30-00.mp4=two.mp4",
                       "gate/2026-10-25/03-30-00.mp4=two.mp4"}
        << QStringList{"2026-03-29", "2026-10-25"}
        << QStringList{"site/gate 2026-03-29T00:30:00Z 2000 1 1", "site/gate 2026-03-29T01:30:00Z 2000 1 1",
                       "site/gate 2026-10-25T02:30:00Z 2000 1 1"}
        << QStringList{"2026-03-29: the local time in the name does not exist",
                       "2026-10-25: the local time in the name occurs twice (summer-time change) and the file's "
                       "modification time does not tell which"};
    // In UTC: the clip of 23:59:59 belongs to the next local day.
    QTest::newRow("frigate")
        << QStringList{"2026-12-22/07/gate/00.00.mp4=two.mp4", "2026-12-22/07/gate/00.02.mp4=three.mp4",
                       "2026-12-22/23/gate/59.59.mp4=two.mp4", "2026-12-22/07/yard/30.00.mp4=two.mp4"}
        << QStringList{"2026-12-23"}
        << QStringList{"site/gate 2026-12-22T23:59:59Z 2000 2 0"}
        << QStringList();
    // Hour folder and name are UTC and are not shifted: 07 with 00.02 is 07:00:02Z. In the motion
    // layout the same instant is named 08-00-02, in local time.
    QTest::newRow("frigate, whole day")
        << QStringList{"2026-12-22/07/gate/00.00.mp4=two.mp4", "2026-12-22/07/gate/00.02.mp4=three.mp4",
                       "2026-12-22/07/yard/30.00.mp4=two.mp4"}
        << QStringList{"2026-12-22"}
        << QStringList{"site/gate 2026-12-22T07:00:00Z 2000 2 0", "site/gate 2026-12-22T07:00:02Z 3000 2 0",
                       "site/yard 2026-12-22T07:30:00Z 2000 2 0"}
        << QStringList();
    // A pattern's end is the name's end, not a line's: a final newline makes no clip.
    QTest::newRow("names ending in a newline")
        << QStringList{"gate/2026-12-22/08-00-00.mp4=two.mp4", "gate/2026-12-22/22-00-00.mp4\n=two.mp4",
                       "gate/2026-12-22/09-00-00+0100_1_2.mp4\n=two.mp4", "gate/2026-12-23\n/08-00-00.mp4=two.mp4"}
        << QStringList{"2026-12-22", "2026-12-23"}
        << QStringList{"site/gate 2026-12-22T07:00:00Z 2000 1 1"}
        << QStringList{"gate/2026-12-22: not a video file (2 files)", "gate: not a day folder (YYYY-MM-DD)"};
    // Each level is checked on its own: the bad file is reported against its camera folder, the
    // bad hour folder against its day. The good clip beside them is still listed.
    QTest::newRow("frigate names ending in a newline")
        << QStringList{"2026-12-22/07/gate/00.00.mp4=two.mp4", "2026-12-22/07/gate/00.02.mp4\n=three.mp4",
                       "2026-12-22/08\n/gate/00.00.mp4=two.mp4"}
        << QStringList{"2026-12-22"}
        << QStringList{"site/gate 2026-12-22T07:00:00Z 2000 2 0"}
        << QStringList{"gate: not a video file", "2026-12-22: not an hour folder (HH)"};
    // The offset in the name tells the two 02:30 of the autumn change apart.
    QTest::newRow("zel")
        << QStringList{"cam/2026-12-22/08-00-00+0100_1_2.mp4=two.mp4", "cam/2026-12-22/08-00-02+0100_5_0.mp4=three.mp4",
                       "cam/2026-10-25/02-30-00+0200_2_0.mp4=two.mp4", "cam/2026-10-25/02-30-00+0100_2_1.mp4=two.mp4"}
        << QStringList{"2026-12-22", "2026-10-25"}
        << QStringList{"site/cam 2026-10-25T00:30:00Z 2000 2 0", "site/cam 2026-10-25T01:30:00Z 2000 2 1",
                       "site/cam 2026-12-22T07:00:00Z 2000 1 2", "site/cam 2026-12-22T07:00:02Z 3000 5 0"}
        << QStringList();
}

// Runs one layout from files to listing. The root is called "site" because the folder's name
// becomes the first part of each channel key, as in "site/gate".
void TestFolderSource::layouts()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, days);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, skipped);
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("site"));
    QVERIFY(build(root, files));
    FolderSource source({root}, options(dir));
    source.index();
    // errors() concerns whole roots and has to be empty in all rows, even in those where single
    // files or folders are skipped.
    QVERIFY2(source.errors().isEmpty(), qPrintable(source.errors().join('\n')));
    QCOMPARE(listing(source, days), expected);
    // The listed parts must all occur, but further skip lines would pass unnoticed here.
    for (const QString &text : skipped)
        QVERIFY2(anyContains(source.skipped(), text), qPrintable(source.skipped().join('\n')));
    // A row that expects no skips is strict: a single unexpected skip line fails it.
    if (skipped.isEmpty())
        QVERIFY2(source.skipped().isEmpty(), qPrintable(source.skipped().join('\n')));
}

// The days the calendar marks: every local day a clip reaches into, also past midnight.
void TestFolderSource::recordedDays()
{
    // The clips sit on the 20th, on the night from the 22nd to the 23rd, and on the 25th for the
    // other camera, so that a day marked for the wrong channel would show up.
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("site"));
    // three.mp4 runs 3 s: the clip of 23:59:58 ends on the next day.
    QVERIFY(build(root, {"gate/2026-12-20/08-00-00.mp4=two.mp4", "gate/2026-12-22/23-59-58.mp4=three.mp4",
                         "yard/2026-12-25/12-00-00.mp4=two.mp4"}));
    FolderSource source({root}, options(dir));
    source.index();
    // The key is looked up through the channel's name, so the test does not depend on how keys are
    // put together.
    QByteArray gate;
    for (const __tagVxChannelParam &channel : source.channels()) {
        if (channel.name == QLatin1String("gate"))
            gate = channel.key;
    }
    QVERIFY(!gate.isEmpty());
    QStringList marked;
    // The range starts two days before the first clip and ends one day after the last, so unmarked
    // days are tested as well. The clip of 23:59:58 ends at 00:00:01 and so marks the 22nd and the
    // 23rd; the 25th belongs to yard alone and must stay unmarked for gate.
    for (QDate day(2026, 12, 18); day <= QDate(2026, 12, 26); day = day.addDays(1)) {
        if (source.hasRecordingsOn(gate, day))
            marked << day.toString(Qt::ISODate);
    }
    QCOMPARE(marked, (QStringList{"2026-12-20", "2026-12-22", "2026-12-23"}));
    // An unknown key answers false, even for a day on which another channel has a clip.
    QVERIFY(!source.hasRecordingsOn("no such channel", QDate(2026, 12, 20)));
}

// Each row gives the encoder and muxer part of a pipeline and a file name to match. The B-frames
// in two of the rows make the stored order of frames differ from the order shown, which a length
// worked out from timestamps has to cope with.
void TestFolderSource::durationFromTheHeader_data()
{
    QTest::addColumn<QByteArray>("encoder");
    QTest::addColumn<QString>("name");
    QTest::newRow("H.264 in MP4") << QByteArray("x264enc speed-preset=ultrafast bframes=2 ! h264parse ! mp4mux")
                                  << QStringLiteral("a.mp4");
    QTest::newRow("H.264 in fragmented MP4")
        << QByteArray("x264enc speed-preset=ultrafast ! h264parse ! mp4mux fragment-duration=500") << QStringLiteral("f.mp4");
    QTest::newRow("H.264 in Matroska") << QByteArray("x264enc speed-preset=ultrafast bframes=2 ! h264parse ! matroskamux")
                                       << QStringLiteral("a.mkv");
    QTest::newRow("VP8 in WebM") << QByteArray("vp8enc deadline=1 ! webmmux") << QStringLiteral("a.webm");
    // A transport stream has no header field for its total length, so this row covers a container
    // where the length must come from elsewhere.
    QTest::newRow("H.264 in a transport stream") << QByteArray("x264enc speed-preset=ultrafast ! h264parse ! mpegtsmux")
                                                 << QStringLiteral("a.ts");
}

// A clip's length as its header states it, where one does, agrees with what GStreamer
// reads from the whole file.
void TestFolderSource::durationFromTheHeader()
{
    QFETCH(QByteArray, encoder);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    GError *error = nullptr;
    // 75 buffers at 25/1 frames a second make 3 s of video, after which the source ends the stream
    // by itself.
    GstElement *pipeline = gst_parse_launch(
        ("videotestsrc num-buffers=75 ! video/x-raw,width=320,height=180,framerate=25/1 ! " + encoder
         + " ! filesink location=" + QFile::encodeName(path)).constData(),
        &error);
    QVERIFY2(pipeline, error ? error->message : "no pipeline");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    // Blocks until the stream has ended, an error is posted or 30 s have passed; on a timeout the
    // result is null, which the next check catches. The end must be awaited because mp4mux
    // completes its headers only then.
    GstMessage *done = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    QVERIFY(done && GST_MESSAGE_TYPE(done) == GST_MESSAGE_EOS);
    gst_message_unref(done);
    gst_object_unref(bus);
    // The NULL state makes filesink close the file. It has to come before the last reference is
    // dropped, and before the file is probed below.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);

    const ClipProbe::Result probed = ClipProbe::probe(path);
    const ClipDiscoverer::Info discovered = ClipDiscoverer::discover(path);
    QVERIFY2(probed.durationMs > 0, qPrintable(probed.error));
    QVERIFY(discovered.read);
    // Both values are compared in milliseconds, the discoverer's nanoseconds being divided by
    // 1000000. One frame of difference is allowed, since containers may count the last frame
    // differently.
    QVERIFY2(qAbs(probed.durationMs - discovered.durationNs / 1000000) <= TestClip::kFrameMs,
             qPrintable(QStringLiteral("%1 ms from the probe, %2 ms from the discoverer")
                            .arg(probed.durationMs)
                            .arg(discovered.durationNs / 1000000)));
    // Agreement alone would also hold if both readers were wrong in the same way, so the length is
    // checked against the 3000 ms produced as well.
    QVERIFY(qAbs(probed.durationMs - 3000) <= TestClip::kFrameMs);
}

// Rows for a clip named 02-30-00 on the night the clock goes back. When the file was last written
// tells which 02:30 is meant, as a recording is written until it ends: a clip of 2 s ends at
// 00:30:02 or at 01:30:02 UTC.
void TestFolderSource::repeatedLocalTime_data()
{
    QTest::addColumn<QString>("written"); // UTC, when the file was last written
    QTest::addColumn<QStringList>("expected");
    // 02:30 in Berlin on 2026-10-25 is 00:30 UTC in summer time and 01:30 UTC after it.
    QTest::newRow("written as the first one ended")
        << "2026-10-25T00:30:03" << QStringList{"site/gate 2026-10-25T00:30:00Z 2000 1 1"};
    QTest::newRow("written as the second one ended")
        << "2026-10-25T01:30:02" << QStringList{"site/gate 2026-10-25T01:30:00Z 2000 1 1"};
    // A day and a half later lies near neither possible end, so the clip is left out rather than
    // guessed.
    QTest::newRow("written much later") << "2026-10-26T12:00:00" << QStringList();
}

void TestFolderSource::repeatedLocalTime()
{
    QFETCH(QString, written);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("site"));
    // The clip of 09:00 has only one meaning, 08:00 UTC, and has to be listed in all rows,
    // whatever happens to the doubtful one.
    QVERIFY(build(root, {"gate/2026-10-25/02-30-00.mp4=two.mp4", "gate/2026-10-25/09-00-00.mp4=two.mp4"}));
    QFile file(root + "/gate/2026-10-25/02-30-00.mp4");
    // setFileTime() needs an open file. Nothing is written through it, so closing does not replace
    // the time just set, and this has to be done before index() looks at the file.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(utc(written), QFileDevice::FileModificationTime));
    file.close();
    FolderSource source({root}, options(dir));
    source.index();
    expected << "site/gate 2026-10-25T08:00:00Z 2000 1 1";
    QCOMPARE(listing(source, {"2026-10-25"}), expected);
    // One expected line means that only the 09:00 clip was listed, so exactly one skip must be
    // reported for the other. With two lines nothing may be skipped.
    QCOMPARE(source.skipped().size(), expected.size() == 1 ? 1 : 0);
}

// Turns the channels of two roots into the client's tree: one node per root, named after its
// folder, with its cameras below.
void TestFolderSource::channelsInTheDeviceTree()
{
    QTemporaryDir dir;
    const QString north = dir.filePath(QStringLiteral("north"));
    const QString south = dir.filePath(QStringLiteral("south"));
    QVERIFY(build(north, {"gate/2026-12-22/08-00-00.mp4=two.mp4", "yard/2026-12-22/08-00-00.mp4=two.mp4"}));
    // This root has the frigate layout and the one above the motion layout, so the layout has to
    // be recognised for each root separately.
    QVERIFY(build(south, {"2026-12-22/07/door/00.00.mp4=two.mp4"}));
    FolderSource source({north, south}, options(dir));
    source.index();
    CClient client;
    SiteTree::setChannels(client, source.channels());
    CTreeNodeInfo *tree = client.GetDeviceTree();
    QCOMPARE(tree->childCount(), 2);
    QCOMPARE(tree->child(0)->name(), QStringLiteral("north"));
    QCOMPARE(tree->child(0)->childCount(), 2);
    QCOMPARE(tree->child(0)->child(0)->name(), QStringLiteral("gate"));
    QCOMPARE(tree->child(0)->child(1)->channel().key, QByteArray("north/yard"));
    QCOMPARE(tree->child(1)->name(), QStringLiteral("south"));
    QCOMPARE(tree->child(1)->child(0)->channel().key, QByteArray("south/door"));
    QCOMPARE(tree->child(1)->child(0)->channel().deviceName, QStringLiteral("south"));
}

// The clips of the day run 08:00:00 to :02, 08:00:02 to :05 and 08:00:10 to :12, with a gap from
// :05 to :10. A clip includes its start but not its end. In a gap playItem() goes on to the next
// clip and previousPlayItem() goes back to the one before.
void TestFolderSource::playItem_data()
{
    QTest::addColumn<bool>("backward"); // previousPlayItem()
    QTest::addColumn<QString>("at");
    QTest::addColumn<QString>("file"); // empty: nothing to play
    QTest::addColumn<QString>("start");
    QTest::addColumn<qint64>("durationMs");
    QTest::newRow("in the first clip") << false << "08:00:01" << "08-00-00.mp4" << "08:00:00" << kTwoMs;
    // At 08:00:02 the first clip ends and the second begins; the second is expected in both
    // directions.
    QTest::newRow("where the second begins") << false << "08:00:02" << "08-00-02.mp4" << "08:00:02" << kThreeMs;
    QTest::newRow("in the gap: the next clip") << false << "08:00:06" << "08-00-10.mp4" << "08:00:10" << kTwoMs;
    QTest::newRow("before the first") << false << "00:00:00" << "08-00-00.mp4" << "08:00:00" << kTwoMs;
    // Nothing is left to play, although the camera has a clip on the next day: the search stays
    // within the day of the time given.
    QTest::newRow("after the last") << false << "08:00:12" << QString() << QString() << qint64(0);
    QTest::newRow("backwards, in the first clip") << true << "08:00:01" << "08-00-00.mp4" << "08:00:00" << kTwoMs;
    QTest::newRow("backwards, where the second begins") << true << "08:00:02" << "08-00-02.mp4" << "08:00:02" << kThreeMs;
    QTest::newRow("backwards, in the gap: the clip before") << true << "08:00:06" << "08-00-02.mp4" << "08:00:02" << kThreeMs;
    QTest::newRow("backwards, before the first") << true << "07:59:59" << QString() << QString() << qint64(0);
    QTest::newRow("backwards, after the last") << true << "23:00:00" << "08-00-10.mp4" << "08:00:10" << kTwoMs;
}

// Asks for one moment in one direction. The clip on the 23rd is there to show that it is not
// offered for a time on the 22nd.
void TestFolderSource::playItem()
{
    QFETCH(bool, backward);
    QFETCH(QString, at);
    QFETCH(QString, file);
    QFETCH(QString, start);
    QFETCH(qint64, durationMs);
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("site"));
    QVERIFY(build(root, {"cam/2026-12-22/08-00-00.mp4=two.mp4", "cam/2026-12-22/08-00-02.mp4=three.mp4",
                         "cam/2026-12-22/08-00-10.mp4=two.mp4", "cam/2026-12-23/08-00-00.mp4=two.mp4"}));
    FolderSource source({root}, options(dir));
    source.index();
    const QDate day(2026, 12, 22);
    const QDateTime time(day, QTime::fromString(at, Qt::ISODate));
    const PlayItem item = backward ? source.previousPlayItem("site/cam", time) : source.playItem("site/cam", time);
    // For a row without a file the null item is the whole result, and the checks below would have
    // nothing to compare.
    if (file.isEmpty()) {
        QVERIFY(item.isNull());
        return;
    }
    QCOMPARE(item.kind, PlayItem::Uri);
    QCOMPARE(item.uri, QUrl::fromLocalFile(root + "/cam/2026-12-22/" + file).toString());
    QCOMPARE(item.start, QDateTime(day, QTime::fromString(start, Qt::ISODate)));
    // A container's length need not match the frame count to the millisecond, so less than 100 ms
    // of difference passes.
    QVERIFY2(qAbs(item.start.msecsTo(item.stop) - durationMs) < 100, qPrintable(item.stop.toString()));
    // Asked at a moment at which site/cam does have a clip, so a null item can only come from the
    // unknown key.
    QVERIFY(source.playItem("no/such", item.start).isNull());
    QVERIFY(source.previousPlayItem("no/such", item.start).isNull());
}

// Filters one camera's recordings by day and mode. The two figures at the end of each name are
// type and subtype: type 1 is found as an alarm, which leaves types 2 and 5 as the two normal
// ones, and all three appear under VxRecordAll.
void TestFolderSource::searchOfOneDayAndMode()
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("site"));
    QVERIFY(build(root, {"cam/2026-12-22/08-00-00+0100_1_2.mp4=two.mp4", "cam/2026-12-22/09-00-00+0100_2_0.mp4=two.mp4",
                         "cam/2026-12-22/10-00-00+0100_5_0.mp4=two.mp4", "cam/2026-12-23/08-00-00+0100_2_0.mp4=two.mp4"}));
    FolderSource source({root}, options(dir));
    source.index();
    const __tagVxChannelParam channel = source.channels().at(0);
    const QDateTime day = QDate(2026, 12, 22).startOfDay();
    QCOMPARE(source.recordings(channel, day, VxRecordAll).size(), size_t(3));
    QCOMPARE(source.recordings(channel, day, VxRecordNormal).size(), size_t(2));
    const auto alarms = source.recordings(channel, day, VxRecordAlarm);
    QCOMPARE(alarms.size(), size_t(1));
    QCOMPARE(alarms[0].recordSubType, 2);
    // The record name joins the camera's name with the local start, 08:00:00, not with 07:00:00
    // UTC.
    QCOMPARE(alarms[0].recordName(), QStringLiteral("cam_20261222_080000"));
    QCOMPARE(source.recordings(channel, day.addDays(1), VxRecordAll).size(), size_t(1));
    QVERIFY(source.recordings(channel, day.addDays(2), VxRecordAll).empty());
}

// Puts one example of each kind of unusable file or folder among good clips, and checks that the
// good ones are still found and that each cause is reported once per folder.
void TestFolderSource::badInput()
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("site"));
    const QString day = root + "/cam/2026-12-22";
    QFile good(clip("three.mp4"));
    QVERIFY(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    // The .mp4 and the .mkv claim the same camera and start, so only one of them may be kept. The
    // clip of 23:59:59 runs 3 s and so belongs to two days.
    QVERIFY(build(root, {"cam/2026-12-22/08-00-00.mp4=two.mp4", "cam/2026-12-22/08-00-00.mkv=two.mp4",
                         "cam/2026-12-22/23-59-59.mp4=three.mp4", "yard/2026-12-22/08-00-00.mp4=two.mp4"}));
    // A third of a real clip and a file of plain text both have good names, so they fail only when
    // their contents are read.
    QVERIFY(RecordingsFolder::write(root, "cam/2026-12-22/08-10-00.mp4", bytes.left(bytes.size() / 3)));
    QVERIFY(RecordingsFolder::write(root, "cam/2026-12-22/08-20-00.mp4", "not a video at all"));
    QVERIFY(RecordingsFolder::write(root, "cam/2026-12-22/08-30-00.mp4", QByteArray()));
    QVERIFY(RecordingsFolder::write(root, "cam/2026-12-22/08-40-00.jpg", "a snapshot"));
    QVERIFY(RecordingsFolder::write(root, "cam/2026-12-22/8-00.mp4", "bad name"));
    // The digits fit the pattern, but there is no hour 25, so this gets another message than 8-00
    // and noon, whose form is already wrong.
    QVERIFY(RecordingsFolder::write(root, "cam/2026-12-22/25-00-00.mp4", "bad time"));
    QVERIFY(RecordingsFolder::write(root, "cam/2026-12-22/noon.mp4", "bad name"));
    QVERIFY(QDir().mkpath(root + "/cam/notes"));
    // The literal is split because a hex escape takes in all hex digits that follow: in one piece,
    // the "be" of "bell" would become part of the character's code.
    QVERIFY(QDir().mkpath(root + "/cam\x01" "bell/2026-12-22"));

    FolderSource source({root}, options(dir));
    g_logged.clear();
    // Installed around index() alone. No check stands between the two calls, since a failing one
    // would return from the test with the handler still in place.
    const QtMessageHandler previous = qInstallMessageHandler(keepSkipped);
    source.index();
    qInstallMessageHandler(previous);
    // The rest of the folder works: the two good clips of cam, one over midnight, and yard.
    QCOMPARE(listing(source, {"2026-12-22", "2026-12-23"}),
             QStringList({"site/cam 2026-12-22T07:00:00Z 2000 1 1", "site/cam 2026-12-22T22:59:59Z 3000 1 1",
                          "site/yard 2026-12-22T07:00:00Z 2000 1 1"}));
    // cam is the first channel, ahead of yard.
    const __tagVxChannelParam cam = source.channels().at(0);
    // Only the clip that began at 23:59:59 the evening before reaches into this day.
    QCOMPARE(source.recordings(cam, QDate(2026, 12, 23).startOfDay(), VxRecordAll).size(), size_t(1));

    const QStringList skipped = source.skipped();
    const QString all = skipped.join('\n');
    // One line per folder and cause.
    QVERIFY2(skipped.contains(day + ": the name does not give a start time (2 files)"), qPrintable(all));
    QVERIFY2(skipped.contains(day + ": the name is no time of day"), qPrintable(all));
    QVERIFY2(skipped.contains(day + ": not a video file"), qPrintable(all));
    QVERIFY2(skipped.contains(day + ": an empty clip"), qPrintable(all));
    QVERIFY2(skipped.contains(day + ": a second clip of the same camera and start"), qPrintable(all));
    QVERIFY2(skipped.contains(root + "/cam: not a day folder (YYYY-MM-DD)"), qPrintable(all));
    QVERIFY2(skipped.contains(root + ": a folder name that cannot name a camera"), qPrintable(all));
    // What follows "not a playable video" depends on how reading failed, so only the beginning is
    // matched.
    QVERIFY2(anyContains(skipped, day + ": not a playable video"), qPrintable(all));
    // The checks above account for eight lines. The two unplayable files share one line if their
    // reasons are equal and take two if not, which makes nine at most.
    QVERIFY2(skipped.size() <= 9, qPrintable(all));
    // Each line is logged once.
    QCOMPARE(g_logged, skipped);
}

// The last column counts the files that had to be opened for their length. With a usable database
// it is 0; in the other rows the clip falls back to the start in its name, 07:00:00, and its own 2
// s.
void TestFolderSource::frigateDatabase_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("probed");
    // The database's times win over the file name and the file's own length.
    QTest::newRow("valid") << "valid" << "recordings/gate 2026-12-22T07:00:01Z 5000 2 0" << 0;
    QTest::newRow("corrupt") << "corrupt" << "recordings/gate 2026-12-22T07:00:00Z 2000 2 0" << 1;
    QTest::newRow("unknown schema") << "schema" << "recordings/gate 2026-12-22T07:00:00Z 2000 2 0" << 1;
    QTest::newRow("locked") << "locked" << "recordings/gate 2026-12-22T07:00:00Z 2000 2 0" << 1;
}

// Tests a database lying beside the recordings folder, where the source finds it without being
// told. If it cannot be used, the recordings must still appear and a skip line must name the
// database.
void TestFolderSource::frigateDatabase()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    QFETCH(int, probed);
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("recordings"));
    QVERIFY(build(root, {"2026-12-22/07/gate/00.00.mp4=two.mp4"}));
    const QString dbPath = dir.filePath(QStringLiteral("frigate.db"));
    {
        if (kind == "corrupt") {
            // A block of equal letters lacks the header of an SQLite file, so reading it fails
            // from the start.
            QVERIFY(RecordingsFolder::write(dir.path(), "frigate.db", QByteArray(4096, 'x')));
        } else {
            // A named connection of the test's own, so it does not replace the default one.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
            db.setDatabaseName(dbPath);
            QVERIFY(db.open());
            QSqlQuery query(db);
            const QString create = kind == "schema"
                ? QStringLiteral("CREATE TABLE recordings (id TEXT, cam TEXT, file TEXT)")
                : QStringLiteral("CREATE TABLE recordings (id TEXT PRIMARY KEY, camera TEXT, path TEXT, "
                                 "start_time DATETIME, end_time DATETIME, duration REAL)");
            QVERIFY2(query.exec(create), qPrintable(query.lastError().text()));
            if (kind != "schema") {
                // The quarter second shows that fractional times are accepted; the listing prints
                // whole seconds, so 07:00:01.25 appears as 07:00:01.
                const double start = utc("2026-12-22T07:00:01").toSecsSinceEpoch() + 0.25;
                // The stored path starts with a folder that is not the test's root, so a row can
                // only be matched to its file by the end of the path. The fixed format with three
                // decimals matters too: the default for a double keeps six significant digits and
                // would ruin the time.
                QVERIFY(query.exec(QStringLiteral("INSERT INTO recordings VALUES ('a', 'gate', "
                                                  "'/media/frigate/recordings/2026-12-22/07/gate/00.00.mp4', %1, %2, 5.0)")
                                       .arg(start, 0, 'f', 3)
                                       .arg(start + 5.0, 0, 'f', 3)));
            }
            // The exclusive transaction keeps other connections from reading. It stays open while
            // the source indexes, which is why the source is created inside this branch, before
            // the rollback.
            if (kind == "locked")
                QVERIFY2(query.exec(QStringLiteral("BEGIN EXCLUSIVE")), qPrintable(query.lastError().text()));
            FolderSource source({root}, options(dir));
            source.index();
            QCOMPARE(listing(source, {"2026-12-22"}), QStringList{expected});
            QCOMPARE(source.probedCount(), probed);
            if (probed)
                QVERIFY2(anyContains(source.skipped(), dbPath + ": the database is not used"),
                         qPrintable(source.skipped().join('\n')));
            else
                QVERIFY2(source.skipped().isEmpty(), qPrintable(source.skipped().join('\n')));
            if (kind == "locked")
                query.exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        if (kind == "corrupt") {
            // The damaged file needs no writer, so this case has its own run after the branch
            // above, with the same expectations.
            FolderSource source({root}, options(dir));
            source.index();
            QCOMPARE(listing(source, {"2026-12-22"}), QStringList{expected});
            QCOMPARE(source.probedCount(), probed);
            QVERIFY2(anyContains(source.skipped(), dbPath + ": the database is not used"),
                     qPrintable(source.skipped().join('\n')));
        }
    }
    // Done outside the block, once the connection object and its query are gone, as Qt warns about
    // removing a connection still in use. In the corrupt case none was added and the call does
    // nothing.
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
}

// Rows for reading a database directly, without a folder. An empty refusal means the read has to
// succeed.
void TestFolderSource::frigateDatabaseRefusals_data()
{
    // SQL that makes the database, the read's deadline, the rows read or, where it is
    // refused, a part of why.
    QTest::addColumn<QStringList>("sql");
    QTest::addColumn<int>("deadlineMs");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("refusal");
    const QString table = QStringLiteral("CREATE TABLE recordings (id TEXT PRIMARY KEY, camera TEXT, path TEXT, "
                                         "start_time REAL, end_time REAL)");
    // A template: arg(1) fills both places, giving the id '1' and the file 00.01.mp4, so two rows
    // differ in key and in path.
    const QString row = QStringLiteral("INSERT INTO recordings VALUES ('%1', 'gate', "
                                       "'/media/frigate/recordings/2026-12-22/07/gate/00.0%1.mp4', 1766386801, 1766386806)");
    QTest::newRow("a plain table") << QStringList{table, row.arg(1), row.arg(2)} << 30000 << 2 << QString();
    // The view has all the needed columns but yields rows without end. It must be refused for
    // being a view: waiting for the 30000 ms deadline would break the ten-second limit in the
    // test.
    QTest::newRow("a view that never ends")
        << QStringList{"CREATE VIEW recordings AS WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) "
                       "SELECT 'gate' AS camera, '2026-12-22/07/gate/00.00.mp4' AS path, x AS start_time, "
                       "x + 1 AS end_time FROM n"}
        << 30000 << 0 << "recordings is no plain table";
    QTest::newRow("a column missing")
        << QStringList{"CREATE TABLE recordings (camera TEXT, path TEXT, start_time REAL)"} << 30000 << 0
        << "no column end_time";
    QTest::newRow("no recordings") << QStringList{"CREATE TABLE clips (camera TEXT)"} << 30000 << 0
                                   << "no recordings table";
    // One row has a camera name of 5000 characters, another a path of more than 9000. They are
    // left out one by one and the read still succeeds, with the single normal row.
    QTest::newRow("overlong texts passed over")
        << QStringList{table, row.arg(1),
                       QStringLiteral("INSERT INTO recordings VALUES ('x', printf('%.*c', 5000, 'c'), "
                                      "'2026-12-22/07/gate/00.03.mp4', 1766386801, 1766386806)"),
                       QStringLiteral("INSERT INTO recordings VALUES ('y', 'gate', '/' || printf('%.*c', 9000, 'p') || "
                                      "'/2026-12-22/07/gate/00.04.mp4', 1766386801, 1766386806)")}
        << 30000 << 1 << QString();
    // A deadline long past before the first rows are read.
    QTest::newRow("past its deadline")
        << QStringList{table, "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 200000) "
                              "INSERT INTO recordings SELECT x, 'gate', '2026-12-22/07/gate/' || x || '.mp4', "
                              "1766386801, 1766386806 FROM n"}
        << 0 << 0 << "not read within";
}

// Only a plain table of the known columns is read, within its deadline and its bounds.
void TestFolderSource::frigateDatabaseRefusals()
{
    // The database is made through one connection, closed, and then read by
    // FrigateDatabase::read() from its path.
    QFETCH(QStringList, sql);
    QFETCH(int, deadlineMs);
    QFETCH(int, rows);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("frigate.db"));
    {
        // The block ends the life of the connection and the query before removeDatabase() is
        // called for that name.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("maker"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        for (const QString &statement : sql)
            QVERIFY2(query.exec(statement), qPrintable(statement + ": " + query.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("maker"));
    QHash<QString, FrigateDatabase::Row> read;
    QString error;
    QElapsedTimer took;
    took.start();
    const bool ok = FrigateDatabase::read(path, &read, &error, deadlineMs);
    // A generous limit that is still well below the 30 s deadline, so a read that merely ran until
    // its deadline would be noticed.
    QVERIFY2(took.elapsed() < 10000, qPrintable(QString::number(took.elapsed())));
    QCOMPARE(ok, refusal.isEmpty());
    QVERIFY2(refusal.isEmpty() || error.contains(refusal), qPrintable(error));
    // A refused read has to leave the result empty, also when the deadline ran out with rows still
    // to come.
    QCOMPARE(read.size(), rows);
}

// Four sources in turn use the same folder and index file; probedCount() shows how many files each
// had to open.
void TestFolderSource::indexReusedAndRefreshed()
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("site"));
    QVERIFY(build(root, {"cam/2026-12-22/08-00-00.mp4=two.mp4", "cam/2026-12-22/08-00-02.mp4=two.mp4",
                         "cam/2026-12-22/09-00-00.mp4=two.mp4"}));
    QVERIFY(RecordingsFolder::write(root, "cam/2026-12-22/09-10-00.mp4", "broken"));
    {
        FolderSource first({root}, options(dir));
        first.index();
        // Three clips and the broken file: a failed read counts as a probe too.
        QCOMPARE(first.probedCount(), 4);
    }
    QVERIFY(QFileInfo::exists(dir.filePath("index.txt")));
    FolderSource second({root}, options(dir));
    second.index();
    // Nothing has changed on disk, so all four answers come from the index, including the failure
    // of the broken file.
    QCOMPARE(second.probedCount(), 0);
    QCOMPARE(listing(second, {"2026-12-22"}).size(), 3);
    // A file known not to play stays skipped, with its reason.
    QVERIFY(anyContains(second.skipped(), "not a playable video"));

    // A changed file is read again, and only that one.
    QVERIFY(RecordingsFolder::place(root, "cam/2026-12-22/09-00-00.mp4", clip("three.mp4")));
    FolderSource third({root}, options(dir));
    third.index();
    QCOMPARE(third.probedCount(), 1);
    // 09:00 in Berlin is 08:00 UTC, and the length is now the 3 s of the new clip, not the 2 s in
    // the index.
    QVERIFY(listing(third, {"2026-12-22"}).contains("site/cam 2026-12-22T08:00:00Z 3000 1 1"));

    // A damaged index is an empty one.
    QVERIFY(RecordingsFolder::write(dir.path(), "index.txt", "zel-clip-index 1\nnonsense\n12\tx\n"));
    // The index now begins with a header line, followed by lines that are no entries. None of it
    // may be used, so all four files are probed again.
    FolderSource fourth({root}, options(dir));
    fourth.index();
    QCOMPARE(fourth.probedCount(), 4);
}

// The index is saved as it goes: a cancelled start keeps what it read, and the next start
// reads only the rest.
void TestFolderSource::cancelledIndexingResumes()
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("site"));
    QStringList files;
    // Seconds 00, 02 and so on up to 22: twelve clips of 2 s, each starting where the one before
    // ends.
    for (int i = 0; i < 12; ++i)
        files << QStringLiteral("cam/2026-12-22/08-00-%1.mp4=two.mp4").arg(2 * i, 2, 10, QLatin1Char('0'));
    QVERIFY(build(root, files));
    FolderSource::Options opts = options(dir);
    // With one thread the clips finish one at a time, so cancelling at the fourth leaves exactly
    // four read; more threads could have others under way. An interval of 0 saves after each clip
    // instead of waiting.
    opts.probeThreads = 1;
    opts.saveIntervalMs = 0;
    // Counts the entries by their line ends, less one for the header line. A missing file gives
    // -1, which cannot be mistaken for an index without entries.
    auto linesOnDisk = [&dir] {
        QFile index(dir.filePath("index.txt"));
        return index.open(QIODevice::ReadOnly) ? index.readAll().count('\n') - 1 : -1;
    };
    FolderSource first({root}, opts);
    int seenOnDisk = -1;
    first.index([&](int done, int total) {
        QCOMPARE(total, 12);
        if (done == 4) {
            // Read before cancel() is called, so the four entries were saved during the run and
            // not by a last save on stopping.
            seenOnDisk = linesOnDisk();
            first.cancel();
        }
    });
    QCOMPARE(seenOnDisk, 4);
    QCOMPARE(first.probedCount(), 4);
    // The clips already read are usable after a cancelled run; the others are reported as waiting
    // for the next start.
    QCOMPARE(listing(first, {"2026-12-22"}).size(), 4);
    QVERIFY2(anyContains(first.skipped(), "not read yet (indexing cancelled); read at the next start"),
             qPrintable(first.skipped().join('\n')));
    QCOMPARE(linesOnDisk(), 4);

    FolderSource second({root}, opts);
    second.index();
    // 12 clips less the 4 in the index.
    QCOMPARE(second.probedCount(), 8);
    QCOMPARE(listing(second, {"2026-12-22"}).size(), 12);
    QVERIFY2(second.skipped().isEmpty(), qPrintable(second.skipped().join('\n')));
}

void TestFolderSource::indexInTheUsersCacheFolder()
{
    // Test mode moves the standard locations away from the user's real cache, which the defaults
    // used below would otherwise write to. It has to be on before the first path is asked for.
    QStandardPaths::setTestModeEnabled(true);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QCOMPARE(QFileInfo(ClipIndex::defaultPath()).absolutePath(), QFileInfo(cache).absoluteFilePath());
    // An index left by an earlier run would make the existence check below pass without anything
    // having been saved.
    QFile::remove(ClipIndex::defaultPath());
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("site"));
    QVERIFY(build(root, {"cam/2026-12-22/08-00-00.mp4=two.mp4"}));
    // No options are given, so the index goes to the default path.
    FolderSource source({root});
    source.index();
    QVERIFY(QFileInfo::exists(ClipIndex::defaultPath()));
    FolderSource again({root});
    again.index();
    QCOMPARE(again.probedCount(), 0);
    QFile::remove(ClipIndex::defaultPath());
    QStandardPaths::setTestModeEnabled(false);
}

// Indexes on another thread while this one keeps asking for recordings and play items.
void TestFolderSource::indexingOffTheGuiThread()
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("site"));
    QStringList files;
    for (int i = 0; i < 12; ++i)
        files << QStringLiteral("cam/2026-12-22/08-%1-00.mp4=two.mp4").arg(i, 2, 10, QLatin1Char('0'));
    QVERIFY(build(root, files));
    // The source is shared: the indexer fills it while the test goes on querying the same object.
    auto source = std::make_shared<FolderSource>(QStringList{root}, options(dir));
    FolderIndexer indexer(source);
    // Both spies are connected before start(), so that not even the first progress signal is
    // missed.
    QSignalSpy progress(&indexer, SIGNAL(progressChanged(int, int)));
    QSignalSpy finished(&indexer, SIGNAL(finished()));
    indexer.start();
    // Searches and play look-ups answer from any thread while the folder is read.
    const __tagVxChannelParam channel{"site/cam", "cam", "site", 1};
    // The answers are ignored, as they depend on how far the reading has come; what counts is that
    // the calls return. Processing events lets signals queued for this thread arrive.
    while (indexer.isRunning()) {
        source->recordings(channel, QDate(2026, 12, 22).startOfDay(), VxRecordAll);
        source->playItem(channel.key, QDateTime(QDate(2026, 12, 22), QTime(8, 0)));
        QCoreApplication::processEvents();
    }
    // The thread can stop running before its last signals have been delivered, so both counts are
    // awaited rather than read at once.
    QTRY_COMPARE(finished.count(), 1);
    QTRY_COMPARE(progress.count(), 12);
    int last = 0;
    for (const QList<QVariant> &args : progress) {
        QCOMPARE(args.at(1).toInt(), 12);
        // Takes the highest count instead of the last one, so the order in which progress arrives
        // does not matter.
        last = std::max(last, args.at(0).toInt());
    }
    QCOMPARE(last, 12);
    QCOMPARE(source->recordings(channel, QDate(2026, 12, 22).startOfDay(), VxRecordAll).size(), size_t(12));
}

// Mixes three unusable roots with a good one: each bad root gives one error, in the order the
// roots were passed, and the good root still yields its channel.
void TestFolderSource::rootErrors()
{
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty"));
    // The camera and day folders exist but hold no file, so this is "holds no recording" and not a
    // missing folder.
    QVERIFY(QDir().mkpath(empty + "/cam/2026-12-22"));
    QVERIFY(RecordingsFolder::write(dir.path(), "file", "x"));
    const QString missing = dir.filePath(QStringLiteral("missing"));
    const QString good = dir.filePath(QStringLiteral("good"));
    QVERIFY(build(good, {"cam/2026-12-22/08-00-00.mp4=two.mp4"}));
    FolderSource source({missing, empty, dir.filePath("file"), good}, options(dir));
    source.index();
    QCOMPARE(source.errors(), QStringList({missing + ": no such folder", empty + ": holds no recording",
                                           dir.filePath("file") + ": not a folder"}));
    QCOMPARE(source.channels().size(), size_t(1));
}

// Supplies main() with an application object, which the event processing above needs. The class is
// declared in a source file, so the meta-object code generated for it has to be included here as
// well.
QTEST_MAIN(TestFolderSource)
#include "tst_foldersource.moc"
