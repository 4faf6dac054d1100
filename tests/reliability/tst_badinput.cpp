#include "devicetreemodel.h"
#include "exportdialogdriver.h"
#include "localzone.h"
#include "novideo.h"
#include "pagefixture.h"
#include "playgrid.h"
#include "recordmapfill.h"
#include "skinstore.h"
#include "smallfilesystem.h"

#include "exportvideodialog.h"
#include "skinmgr.h"
#include "videomodel.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QWhatsThis>

#include <memory>

namespace {

const QColor kGroove(0x20, 0x40, 0x60);
const QColor kNormal(0, 240, 0);     // normal recordings, lower half of a window row
const QColor kFlag(255, 0, 0);       // the test skin's selection flag
const int kRowY = 52;                // inside the lower half of the first window row
const QByteArray kKey("nvr1/ch01");

VxRecordElementParam raw(quint32 start, quint32 stop, int type = 2)
{
    VxRecordElementParam record;
    record.recordType = type;
    record.startSecs = start;
    record.stopSecs = stop;
    return record;
}

// A page as the host starts it, window 0 showing kKey, the clock standing still.
struct Page
{
    Page()
    {
        page.setStyleSheet(QStringLiteral("NvrTimeline { qproperty-dataGrooveBkColor: #204060;"
                                          " qproperty-headerBkColor: #404040; }"));
        page.resize(1280, 800);
        page.show();
        page.init(ZEL::TabPlayback, ZEL::StateShown, nullptr);
        PlayGrid::of(parts.playView)->setClock([] { return qint64(0); });
        useRecordingsWithoutVideo(parts.playView);
        PlayGrid::of(parts.playView)->openChannel(0, kKey);
        parts.timeline->setSelectedWndIndex(0);
    }

    // Seconds at the start of the day the timeline shows.
    qint64 day0() const { return parts.timeline->timeAt(90).toSecsSinceEpoch(); }
    int midX() const { return 90 + (parts.timeline->width() - 120) / 2; }
    bool rowHas(const QImage &image, const QColor &color) const
    {
        for (int x = 90; x <= parts.timeline->width() - 30; ++x) {
            if (image.pixelColor(x, kRowY) == color)
                return true;
        }
        return false;
    }
    quint32 playTime() const
    {
        return static_cast<const VideoWndInfo *>(parts.playView->getVideoWndInfo(0))->playTime;
    }
    bool playing() const
    {
        return static_cast<const VideoWndInfo *>(parts.playView->getVideoWndInfo(0))->playing;
    }
    int fileRows()
    {
        if (!parts.fileListShown())
            parts.leftButton(QStringLiteral("Show"))->click();
        parts.leftBar->updateRecordList();
        return int(parts.recordList->recordList().size());
    }

    ZelNvrPlayPage page;
    PageParts parts{&page};
};

bool dropOn(PlayView *view, const QPoint &pos, const QMimeData *mime)
{
    QDragEnterEvent enter(pos, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(pos, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drop);
    return drop.isAccepted();
}

QByteArray keyIn(PlayView *view, int wnd)
{
    const auto *info = static_cast<const VideoWndInfo *>(view->getVideoWndInfo(wnd));
    return info && info->channelKey ? QByteArray(info->channelKey) : QByteArray();
}

QWidget *shownHint()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QWhatsThat") && widget->isVisible())
            return widget;
    }
    return nullptr;
}

QStringList filesBelow(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

} // namespace

class TestBadInput : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void oddRecordings_data();
    void oddRecordings();
    void daysWithoutMidnight_data();
    void daysWithoutMidnight();
    void timelineNarrowerThanItsMargins_data();
    void timelineNarrowerThanItsMargins();
    void millionRecordingsInOneChannel();
    void channelNotInMap();
    void foreignDrops_data();
    void foreignDrops();
    void hugeDrop();
    void skinPictures_data();
    void skinPictures();
    void exportFolder_data();
    void exportFolder();

private:
    std::unique_ptr<QTemporaryDir> tmp;
};

void TestBadInput::init()
{
    tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp->isValid());
}

void TestBadInput::cleanup()
{
    QWhatsThis::hideText();
    SkinStore::instance()->setSkinRoot(QString());
    tmp.reset();
}

void TestBadInput::oddRecordings_data()
{
    // Times relative to the start of the shown day unless absolute; expected: a bar under
    // the middle of the day, and where "First record" plays from (relative, or absolute).
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("stop");
    QTest::addColumn<bool>("absolute");
    QTest::addColumn<bool>("painted");
    QTest::addColumn<qint64>("firstPlay");
    QTest::addColumn<bool>("firstAbsolute");

    QTest::newRow("whole day") << 0LL << 86400LL << false << true << 0LL << false;
    QTest::newRow("stop before start") << 50000LL << 10000LL << false << false << 50000LL << false;
    QTest::newRow("zero length") << 43200LL << 43200LL << false << false << 43200LL << false;
    // Starts before the day: playback begins at the day's start.
    QTest::newRow("at 1970") << 0LL << 1000LL << true << false << 0LL << false;
    QTest::newRow("all of 32-bit time") << 0LL << 0xffffffffLL << true << true << 0LL << false;
    QTest::newRow("at the end of 32-bit time") << 0xfffffff0LL << 0xffffffffLL << true << false
                                               << 0xfffffff0LL << true;
}

void TestBadInput::oddRecordings()
{
    QFETCH(qint64, start);
    QFETCH(qint64, stop);
    QFETCH(bool, absolute);
    QFETCH(bool, painted);
    QFETCH(qint64, firstPlay);
    QFETCH(bool, firstAbsolute);

    Page p;
    const qint64 base = absolute ? 0 : p.day0();
    RecordMapFill::setOnlyRecords(p.parts.mgr(), QString::fromLatin1(kKey),
               {raw(quint32(base + start), quint32(base + stop))});
    const QImage image = p.parts.renderTimeline();
    QCOMPARE(image.pixelColor(p.midX(), kRowY) == kNormal, painted);
    if (!painted)
        QVERIFY(!p.rowHas(image, kNormal));

    // The file list shows it; the jump buttons play from a time inside 32-bit seconds.
    QCOMPARE(p.fileRows(), 1);
    p.parts.barButton(QStringLiteral("First record"))->click();
    QVERIFY(p.playing());
    QCOMPARE(qint64(p.playTime()), (firstAbsolute ? 0 : p.day0()) + firstPlay);
    p.parts.barButton(QStringLiteral("Last record"))->click();
    QCOMPARE(qint64(p.playTime()), base + start);
}

void TestBadInput::daysWithoutMidnight_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("date");
    QTest::newRow("America/Santiago 2026-09-06") << QByteArray("America/Santiago") << QDate(2026, 9, 6);
    QTest::newRow("Asia/Beirut 2026-03-29") << QByteArray("Asia/Beirut") << QDate(2026, 3, 29);
    QTest::newRow("America/Havana 2026-03-08") << QByteArray("America/Havana") << QDate(2026, 3, 8);
}

// The day chosen in the calendar is searched and shown from its first instant, 01:00.
void TestBadInput::daysWithoutMidnight()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDate, date);
    const LocalZone local(zone.constData());
    QVERIFY(!QDateTime(date, QTime(0, 0)).isValid());

    Page p;
    p.page.setStyleSheet(QStringLiteral("NvrTimeline { qproperty-dataGrooveBkColor: #204060;"
                                        " qproperty-tickMaskColor: #0000ff; }"));
    p.page.findChild<QCalendarWidget *>()->setSelectedDate(date);
    HostChannels host(1);
    notifyPage(p.page, ZEL::NotifyChannelList, &host.pointers);
    QVERIFY(p.parts.mgr()->waitForSearch());
    p.parts.leftButton(QStringLiteral("Search"))->click();
    QVERIFY(p.parts.mgr()->waitForSearch());

    QCOMPARE(p.parts.timeline->timeAt(90), date.startOfDay());
    QCOMPARE(p.parts.timeline->timeAt(90).time(), QTime(1, 0));
    const QImage image = p.parts.renderTimeline();
    QVERIFY(p.rowHas(image, kNormal));
    // The first tick and its label, "01:00", at the left end of the scale row.
    QCOMPARE(image.pixelColor(90, 28), QColor(0, 0, 255));
    int labelPixels = 0;
    for (int y = 0; y < 22; ++y) {
        for (int x = 75; x < 115; ++x) {
            const QColor c = image.pixelColor(x, y);
            labelPixels += c.blue() > 160 && c.red() < 96 && c.green() < 96;
        }
    }
    QVERIFY2(labelPixels > 10, qPrintable(QString::number(labelPixels)));
    QVERIFY(p.fileRows() > 0);
}

void TestBadInput::timelineNarrowerThanItsMargins_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("no width") << 0;
    QTest::newRow("one pixel") << 1;
    QTest::newRow("inside the header") << 60;
    QTest::newRow("one step short") << 108;
}

// A width that leaves no pixel per scale step keeps the scale it had, at every zoom level.
void TestBadInput::timelineNarrowerThanItsMargins()
{
    QFETCH(int, width);
    Page p;
    NvrTimeline *timeline = p.parts.timeline;
    timeline->resize(1120, 132);
    const int wide = timeline->msPerPixel();
    QCOMPARE(wide, 7200000 / 83);
    timeline->resize(width, 132);
    QCOMPARE(timeline->msPerPixel(), wide);
    p.parts.timelineButton(QStringLiteral("Zoom In"))->click();
    QCOMPARE(timeline->msPerPixel(), wide);
    QVERIFY(timeline->maxScrollOffset() <= 86400000 / wide + 120);
    p.parts.renderTimeline();
}

void TestBadInput::millionRecordingsInOneChannel()
{
    Page p;
    const int count = 1000000;
    const qint64 day0 = p.day0();
    std::vector<VxRecordElementParam> records;
    records.reserve(count);
    for (int i = 0; i < count; ++i) {
        const quint32 start = quint32(day0 + qint64(i) * 864 / 10000);
        records.push_back(raw(start, start + 60, i % 2 ? 2 : 1));
    }
    RecordMapFill::setOnlyRecords(p.parts.mgr(), QString::fromLatin1(kKey), std::move(records));

    QElapsedTimer elapsed;
    elapsed.start();
    const QImage image = p.parts.renderTimeline();
    const qint64 paintMs = elapsed.restart();
    QVERIFY(p.rowHas(image, kNormal));
    QCOMPARE(p.fileRows(), count);
    const qint64 refillMs = elapsed.restart();
    p.parts.barButton(QStringLiteral("Last record"))->click();
    QCOMPARE(qint64(p.playTime()), day0 + qint64(count - 1) * 864 / 10000);
    p.parts.leftBar->repaint();
    qInfo("10^6 recordings: timeline painted in %lld ms, file list filled in %lld ms, last found in %lld ms",
          paintMs, refillMs, qint64(elapsed.elapsed()));
}

void TestBadInput::channelNotInMap()
{
    Page p;
    // The window shows a channel that the last search did not return.
    PlayGrid::of(p.parts.playView)->openChannel(0, "nvr9/none");
    RecordMapFill::setOnlyRecords(p.parts.mgr(), QString::fromLatin1(kKey), {raw(quint32(p.day0()), quint32(p.day0() + 86400))});
    const QImage image = p.parts.renderTimeline();
    QCOMPARE(image.pixelColor(p.midX(), kRowY), kGroove);
    QVERIFY(!p.rowHas(image, kNormal));
    QCOMPARE(p.fileRows(), 0);
    // Nothing to jump to: the window does not start playing, except that "First record"
    // never goes before the left end of the timeline and plays from there.
    for (const char *tip : {"Pre record", "Next record", "Last record"})
        p.parts.barButton(QString::fromLatin1(tip))->click();
    QVERIFY(!p.playing());
    p.parts.barButton(QStringLiteral("First record"))->click();
    QVERIFY(p.playing());
    QCOMPARE(p.playTime(), p.parts.timeline->visibleStartTime());
}

void TestBadInput::foreignDrops_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("payload");

    const QString channels = DeviceTreeModel::channelKeyMimeType();
    QTest::newRow("plain text") << "text/plain" << QByteArray("nvr1/ch01");
    QTest::newRow("file list") << "text/uri-list" << QByteArray("file:///etc/passwd\r\n");
    QTest::newRow("picture") << "image/png" << QByteArray("\x89PNG\r\n\x1a\n", 8);
    QTest::newRow("huge foreign") << "application/octet-stream" << QByteArray(16 << 20, 'x');
    QTest::newRow("empty channel list") << channels << QByteArray();
    QTest::newRow("only blanks") << channels << QByteArray(" \n\t\n\r\n");
}

// Anything but a camera drag is refused and leaves every window as it was.
void TestBadInput::foreignDrops()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, payload);
    Page p;
    QMimeData mime;
    mime.setData(format, payload);
    QVERIFY(!dropOn(p.parts.playView, QPoint(50, 50), &mime));
    QCOMPARE(keyIn(p.parts.playView, 0), kKey);
    for (int wnd = 1; wnd < 4; ++wnd)
        QCOMPARE(keyIn(p.parts.playView, wnd), QByteArray());
}

void TestBadInput::hugeDrop()
{
    Page p;
    // 200 000 cameras at once: the windows from the one dropped on are filled, no more.
    QByteArray payload;
    for (int i = 0; i < 200000; ++i)
        payload += "nvr1/ch" + QByteArray::number(i) + '\n';
    QMimeData mime;
    mime.setData(DeviceTreeModel::channelKeyMimeType(), payload);
    const QRect wnd1(p.parts.playView->width() / 2, 0, p.parts.playView->width() / 2,
                     p.parts.playView->height() / 2);
    QVERIFY(dropOn(p.parts.playView, wnd1.center(), &mime));
    QCOMPARE(keyIn(p.parts.playView, 0), kKey);
    QCOMPARE(keyIn(p.parts.playView, 1), QByteArray("nvr1/ch0"));
    QCOMPARE(keyIn(p.parts.playView, 2), QByteArray("nvr1/ch1"));
    QCOMPARE(keyIn(p.parts.playView, 3), QByteArray("nvr1/ch2"));
    QCOMPARE(keyIn(p.parts.playView, 4), QByteArray());
    p.parts.playView->repaint();
}

void TestBadInput::skinPictures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("valid") << "valid";
    QTest::newRow("missing") << "missing";
    QTest::newRow("corrupt") << "corrupt";
    QTest::newRow("huge") << "huge";
}

// The page builds and paints with any skin; only good pictures show.
void TestBadInput::skinPictures()
{
    QFETCH(QString, kind);
    const QString folder = tmp->filePath(QStringLiteral("skin/NvrPlayPage"));
    QVERIFY(QDir().mkpath(folder));
    const QStringList files{QStringLiteral("timeline-select-flag.png"), QStringLiteral("playing-position.png"),
                            QStringLiteral("zoomin.png"), QStringLiteral("play-right.png"),
                            QStringLiteral("show.png"), QStringLiteral("search.png")};
    for (const QString &file : files) {
        const QString path = folder + QLatin1Char('/') + file;
        if (kind == QLatin1String("valid")) {
            QImage picture(48, 24, QImage::Format_ARGB32);
            picture.fill(kFlag);
            QVERIFY(picture.save(path));
        } else if (kind == QLatin1String("huge")) {
            // A few KB on disk, 2.1 GB decoded; the other pictures are missing.
            if (file.startsWith(QLatin1String("timeline")) || file.startsWith(QLatin1String("zoom"))) {
                QImage picture(23000, 23000, QImage::Format_Mono);
                picture.fill(0);
                QVERIFY(picture.save(path));
            }
        } else if (kind == QLatin1String("corrupt")) {
            // A cut-off header, an empty file, and a folder in place of a picture.
            if (file.startsWith(QLatin1String("timeline")))
                writeFile(path, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0", 18));
            else if (file.startsWith(QLatin1String("zoom")))
                QVERIFY(QDir().mkpath(path));
            else
                writeFile(path, QByteArray());
        }
    }
    SkinStore::instance()->setSkinRoot(tmp->filePath(QStringLiteral("skin")));

    Page p;
    p.parts.page->grab();
    RecordMapFill::setOnlyRecords(p.parts.mgr(), QString::fromLatin1(kKey), {raw(quint32(p.day0()), quint32(p.day0() + 86400))});
    const QImage image = p.parts.renderTimeline();
    QCOMPARE(image.pixelColor(p.midX(), kRowY), kNormal);
    const bool valid = kind == QLatin1String("valid");
    QCOMPARE(image.pixelColor(8, 48) == kFlag, valid);
    QCOMPARE(p.parts.timelineButton(QStringLiteral("Zoom In"))->icon().isNull(), !valid);
    QCOMPARE(p.parts.barButton(QStringLiteral("Forward"))->icon().isNull(), !valid);
    QCOMPARE(p.parts.leftButton(QStringLiteral("Show"))->icon().isNull(), !valid);
}

void TestBadInput::exportFolder_data()
{
    QTest::addColumn<QString>("folder"); // "<tmp>" stands for the temporary folder
    QTest::addColumn<QString>("written"); // the task list, relative to <tmp>; empty: refused

    QTest::newRow("a file") << "<tmp>/blocker" << QString();
    QTest::newRow("under a file") << "<tmp>/blocker/sub" << QString();
    // Read-only for root as well.
    QTest::newRow("read-only") << "/proc/self" << QString();
    QTest::newRow("under read-only") << "/proc/self/new" << QString();
    // ".." in a folder the operator typed is resolved, not a way out of it.
    QTest::newRow("with ..") << "<tmp>/a/../b" << "b/NVR Video Export.json";
    QTest::newRow("ending in ..") << "<tmp>/c/d/.." << "c/NVR Video Export.json";
    // "<full>": a disk without a free byte; nothing may stay behind on it.
    QTest::newRow("on a full disk") << "<full>/out" << QString();
    // "<links>" holds a dangling link of the export's name, pointing out of the folder.
    QTest::newRow("a link of the export's name") << "<tmp>/links" << "links/NVR Video Export (2).json";
}

// The folder typed into the export dialog: refusals end in the operator's hint.
void TestBadInput::exportFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, written);
    std::unique_ptr<SmallFileSystem> disk;
    if (folder.startsWith(QLatin1String("<full>"))) {
        QString whyNot;
        disk = SmallFileSystem::fullDiskFor(&folder, &whyNot);
        if (!disk)
            QSKIP(qPrintable(whyNot));
        QVERIFY(disk->leaveFree(16384, 0));
    }
    folder.replace(QLatin1String("<tmp>"), tmp->path());
    writeFile(tmp->filePath(QStringLiteral("blocker")), "not a folder");
    QVERIFY(QDir().mkpath(tmp->filePath(QStringLiteral("links"))));
    QVERIFY(QFile::link(QStringLiteral("../planted.json"),
                        tmp->filePath(QStringLiteral("links/NVR Video Export.json"))));

    Page p;
    RecordMapFill::setOnlyRecords(p.parts.mgr(), QString::fromLatin1(kKey), {raw(quint32(p.day0()), quint32(p.day0() + 600))});
    QCOMPARE(p.fileRows(), 1);
    QAbstractItemModel *model = p.parts.fileTable()->model();
    model->setData(model->index(0, 0), Qt::Checked, Qt::CheckStateRole);

    ExportDialogDriver driver([&folder](ExportVideoDialog *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("exportPathEdit"))->setText(folder);
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    QWidget hintOwner;
    notifyPage(p.page, ZEL::NotifyExport, &hintOwner);
    QVERIFY(driver.opened());

    QStringList expected{QStringLiteral("blocker")};
    if (!written.isEmpty())
        expected << written;
    expected.sort();
    QCOMPARE(filesBelow(tmp->path()), expected);
    QCOMPARE(shownHint() != nullptr, written.isEmpty());
    QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/self/NVR Video Export.json")));
    QVERIFY(!QFileInfo::exists(tmp->filePath(QStringLiteral("planted.json"))));
    if (disk)
        QCOMPARE(QDir(disk->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("filler")});
}

QTEST_MAIN(TestBadInput)
#include "tst_badinput.moc"
