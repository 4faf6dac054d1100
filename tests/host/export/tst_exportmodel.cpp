#include "exportmodel.h"
#include "fileexportmodel.h"
#include "smallfilesystem.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <ctime>
#include <memory>

#include <sys/resource.h>

namespace {

std::vector<VxRecordElementParam> sampleRecords()
{
    const QDateTime day(QDate(2026, 12, 22), QTime(8, 0));
    return {VxRecordElementParam(QStringLiteral("ch03_20261222_080000"), day, day.addSecs(1800), 2, 0),
            VxRecordElementParam(QStringLiteral("ch03_20261222_093000"), day.addSecs(5400),
                                 day.addSecs(5700), 1, 2)};
}

QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Many recordings: a task list of about 20 KB.
std::vector<VxRecordElementParam> manyRecords()
{
    std::vector<VxRecordElementParam> records;
    const QDateTime day(QDate(2026, 12, 22), QTime(0, 0));
    for (int i = 0; i < 100; ++i)
        records.emplace_back(QStringLiteral("ch03_20261222_%1").arg(i, 6, 10, QLatin1Char('0')),
                             day.addSecs(i * 600), day.addSecs(i * 600 + 300), 2, 0);
    return records;
}

// Files, folders and links below root, hidden ones included.
QStringList entriesBelow(const QString &root)
{
    QStringList result;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        result << QDir(root).relativeFilePath(it.next());
    result.sort();
    return result;
}

// The local time zone as TZ names it, for as long as the object lives.
class LocalZone
{
public:
    explicit LocalZone(const QByteArray &zone)
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    QByteArray m_old;
};

// Files written by this process may grow to limit bytes only, for as long as it lives.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit lowered = m_old;
        lowered.rlim_cur = limit;
        m_set = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool set() const { return m_set; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_set = false;
};

QStringList filesBelow(const QString &root)
{
    QStringList result;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        result << QDir(root).relativeFilePath(it.next());
    result.sort();
    return result;
}

} // namespace

class TestExportModel : public QObject
{
    Q_OBJECT

private slots:
    void writesTaskListInNewFolder();
    void secondExportKeepsFirst();
    void nameStaysInFolder_data();
    void nameStaysInFolder();
    void refuses_data();
    void refuses();
    void unwritableFolder();
    void taskTimesCarryTheirOffset_data();
    void taskTimesCarryTheirOffset();
    void failureLeavesNothing_data();
    void failureLeavesNothing();
    void neverThroughALink_data();
    void neverThroughALink();
    void fileBaseName_data();
    void fileBaseName();
};

void TestExportModel::writesTaskListInNewFolder()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString folder = tmp.filePath(QStringLiteral("VMS/Export"));
    QVERIFY(!QFileInfo::exists(folder));

    QVERIFY(zelExportModel()->createExportTasks(sampleRecords(), QStringLiteral("NVR Video Export"),
                                                QDir::toNativeSeparators(folder)));
    QVERIFY(QFileInfo(folder).isDir());
    const QString file = folder + QStringLiteral("/NVR Video Export.json");
    QCOMPARE(FileExportModel::instance()->lastTaskFile(), file);

    const QJsonObject list = readJson(file);
    QCOMPARE(list.value(QStringLiteral("name")).toString(), QStringLiteral("NVR Video Export"));
    const QJsonArray tasks = list.value(QStringLiteral("tasks")).toArray();
    QCOMPARE(tasks.size(), 2);
    const std::vector<VxRecordElementParam> records = sampleRecords();
    for (int i = 0; i < 2; ++i) {
        const QJsonObject task = tasks.at(i).toObject();
        QCOMPARE(task.value(QStringLiteral("name")).toString(), records[size_t(i)].recordName());
        QCOMPARE(QDateTime::fromString(task.value(QStringLiteral("start")).toString(), Qt::ISODate),
                 records[size_t(i)].startTime());
        QCOMPARE(QDateTime::fromString(task.value(QStringLiteral("stop")).toString(), Qt::ISODate),
                 records[size_t(i)].stopTime());
    }
}

void TestExportModel::secondExportKeepsFirst()
{
    QTemporaryDir tmp;
    QVERIFY(zelExportModel()->createExportTasks(sampleRecords(), QStringLiteral("Night"), tmp.path()));
    std::vector<VxRecordElementParam> one = sampleRecords();
    one.resize(1);
    QVERIFY(zelExportModel()->createExportTasks(one, QStringLiteral("Night"), tmp.path()));
    QCOMPARE(filesBelow(tmp.path()), (QStringList{QStringLiteral("Night (2).json"), QStringLiteral("Night.json")}));
    QCOMPARE(readJson(tmp.filePath(QStringLiteral("Night.json"))).value(QStringLiteral("tasks")).toArray().size(), 2);
    QCOMPARE(readJson(tmp.filePath(QStringLiteral("Night (2).json"))).value(QStringLiteral("tasks")).toArray().size(), 1);
}

void TestExportModel::nameStaysInFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("slash") << QStringLiteral("../../escape");
    QTest::newRow("backslash") << QStringLiteral("..\\..\\escape");
    QTest::newRow("absolute") << QStringLiteral("/tmp/escape");
    QTest::newRow("dot dot only") << QStringLiteral("..");
    QTest::newRow("sub folder") << QStringLiteral("a/b");
}

void TestExportModel::nameStaysInFolder()
{
    QFETCH(QString, name);
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("inner/export"));
    QVERIFY(zelExportModel()->createExportTasks(sampleRecords(), name, folder));

    // Exactly one file, directly in the folder, and nothing anywhere else in the tree.
    const QStringList files = filesBelow(tmp.path());
    QCOMPARE(files.size(), 1);
    QVERIFY2(files.first().startsWith(QStringLiteral("inner/export/")), qPrintable(files.first()));
    QVERIFY(!files.first().mid(13).contains(QLatin1Char('/')));
    QCOMPARE(QFileInfo(FileExportModel::instance()->lastTaskFile()).absolutePath(), QDir(folder).absolutePath());
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/escape.json")));
    QCOMPARE(readJson(FileExportModel::instance()->lastTaskFile()).value(QStringLiteral("name")).toString(), name);
}

void TestExportModel::refuses_data()
{
    QTest::addColumn<bool>("withRecords");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("withPath");
    QTest::newRow("no records") << false << QStringLiteral("x") << true;
    QTest::newRow("empty name") << true << QString() << true;
    QTest::newRow("blank name") << true << QStringLiteral("  ") << true;
    QTest::newRow("empty path") << true << QStringLiteral("x") << false;
}

void TestExportModel::refuses()
{
    QFETCH(bool, withRecords);
    QFETCH(QString, name);
    QFETCH(bool, withPath);
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("out"));
    QVERIFY(!zelExportModel()->createExportTasks(withRecords ? sampleRecords()
                                                             : std::vector<VxRecordElementParam>(),
                                                 name, withPath ? folder : QString()));
    QVERIFY(filesBelow(tmp.path()).isEmpty());
    QVERIFY(!QFileInfo::exists(folder));
}

void TestExportModel::unwritableFolder()
{
    QTemporaryDir tmp;
    // A plain file where a folder should be: the folder cannot be created.
    QFile blocker(tmp.filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(!zelExportModel()->createExportTasks(sampleRecords(), QStringLiteral("x"),
                                                 tmp.filePath(QStringLiteral("blocker/sub"))));
    QCOMPARE(filesBelow(tmp.path()), QStringList{QStringLiteral("blocker")});

    // A folder without write permission (root writes anyway, so only checked for others).
    const QString locked = tmp.filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkpath(locked));
    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    QFile probe(locked + QStringLiteral("/probe"));
    QString unwritable = locked;
    if (probe.open(QIODevice::WriteOnly)) {
        // Rights that ignore folder permissions: fall back on a folder nobody can write.
        probe.close();
        probe.remove();
        unwritable = QStringLiteral("/proc/self");
    }
    if (QFileInfo(unwritable).isDir()) {
        QVERIFY(!zelExportModel()->createExportTasks(sampleRecords(), QStringLiteral("x"), unwritable));
        QVERIFY(!QFileInfo::exists(unwritable + QStringLiteral("/x.json")));
    }
    QVERIFY(QDir(locked).entryList(QDir::Files).isEmpty());
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!QFileInfo(unwritable).isDir())
        QSKIP("no folder without write access available here");
}

void TestExportModel::taskTimesCarryTheirOffset_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<qint64>("secs");
    QTest::addColumn<QString>("written");

    // The night the clocks go back: 02:05 comes twice, an hour apart.
    QTest::newRow("Berlin, summer 02:05") << QByteArray("Europe/Berlin") << 1792886700LL
                                          << "2026-10-25T02:05:00+02:00";
    QTest::newRow("Berlin, winter 02:05") << QByteArray("Europe/Berlin") << 1792890300LL
                                          << "2026-10-25T02:05:00+01:00";
    QTest::newRow("west of UTC") << QByteArray("America/Santiago") << 1797926400LL
                                 << "2026-12-22T05:00:00-03:00";
    QTest::newRow("half-hour offset") << QByteArray("Asia/Kolkata") << 1797926400LL
                                      << "2026-12-22T13:30:00+05:30";
    QTest::newRow("UTC") << QByteArray("UTC") << 1797926400LL << "2026-12-22T08:00:00Z";
}

void TestExportModel::taskTimesCarryTheirOffset()
{
    QFETCH(QByteArray, zone);
    QFETCH(qint64, secs);
    QFETCH(QString, written);
    const LocalZone local(zone);
    const QDateTime start = QDateTime::fromSecsSinceEpoch(secs);
    QTemporaryDir tmp;
    QVERIFY(zelExportModel()->createExportTasks({VxRecordElementParam(QStringLiteral("r"), start,
                                                                      start.addSecs(600), 2, 0)},
                                                QStringLiteral("x"), tmp.path()));
    const QJsonObject task =
        readJson(FileExportModel::instance()->lastTaskFile()).value(QStringLiteral("tasks")).toArray().at(0).toObject();
    QCOMPARE(task.value(QStringLiteral("start")).toString(), written);
    // Read back anywhere, the text names the same instant.
    QCOMPARE(QDateTime::fromString(task.value(QStringLiteral("start")).toString(), Qt::ISODate).toSecsSinceEpoch(),
             secs);
    QCOMPARE(QDateTime::fromString(task.value(QStringLiteral("stop")).toString(), Qt::ISODate).toSecsSinceEpoch(),
             secs + 600);
}

void TestExportModel::failureLeavesNothing_data()
{
    QTest::addColumn<QString>("where");    // "small disk", "size limit" or "plain"
    QTest::addColumn<qint64>("freeBytes"); // on the small disk
    QTest::addColumn<int>("nameLength");
    QTest::addColumn<int>("failure");

    // A task list of about 20 KB on a 16 KB disk.
    QTest::newRow("disk full after 4 KB") << "small disk" << 4096LL << 8 << int(FileExportModel::Failure::DiskFull);
    QTest::newRow("disk full from the start") << "small disk" << 0LL << 8 << int(FileExportModel::Failure::DiskFull);
    // Writes cut off after 4 KB on any file system.
    QTest::newRow("short write") << "size limit" << 0LL << 8 << int(FileExportModel::Failure::CannotWrite);
    QTest::newRow("300-character name") << "plain" << 0LL << 300 << int(FileExportModel::Failure::NameTooLong);
}

// A failed export returns false, says why, and leaves the folder as it found it.
void TestExportModel::failureLeavesNothing()
{
    QFETCH(QString, where);
    QFETCH(qint64, freeBytes);
    QFETCH(int, nameLength);
    QFETCH(int, failure);

    QTemporaryDir tmp;
    std::unique_ptr<SmallFileSystem> disk;
    QString root = tmp.path();
    if (where == QLatin1String("small disk")) {
        disk = std::make_unique<SmallFileSystem>(16);
        if (!disk->mounted())
            QSKIP(qPrintable(QStringLiteral("a 16 KB tmpfs cannot be mounted here: ") + disk->error()));
        QVERIFY(disk->leaveFree(16384, freeBytes));
        root = disk->path();
    }
    const QStringList before = entriesBelow(root);
    const QString previous = FileExportModel::instance()->lastTaskFile();
    bool written = true;
    {
        std::unique_ptr<FileSizeLimit> limit;
        if (where == QLatin1String("size limit")) {
            limit = std::make_unique<FileSizeLimit>(4096);
            QVERIFY(limit->set());
        }
        written = zelExportModel()->createExportTasks(manyRecords(), QString(nameLength, QLatin1Char('n')),
                                                      root + QStringLiteral("/out"));
    }
    QVERIFY(!written);
    QCOMPARE(int(FileExportModel::instance()->lastFailure()), failure);
    QVERIFY(!FileExportModel::instance()->lastFailureDetail().isEmpty());
    QCOMPARE(entriesBelow(root), before);
    QCOMPARE(FileExportModel::instance()->lastTaskFile(), previous);
}

void TestExportModel::neverThroughALink_data()
{
    QTest::addColumn<QString>("target"); // of the link "evil.json" in the export folder

    QTest::newRow("dangling, out of the folder") << "../outside/planted.json";
    QTest::newRow("to a file out of the folder") << "../outside/existing.json";
    QTest::newRow("to a folder") << "../outside";
    QTest::newRow("to itself") << "evil.json";
    QTest::newRow("dangling, in the folder") << "missing.json";
}

// An entry of the export's name, whatever it points to, is left alone: the list goes
// into a new file of the next free name, directly in the folder.
void TestExportModel::neverThroughALink()
{
    QFETCH(QString, target);
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("export"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(tmp.filePath(QStringLiteral("outside"))));
    QFile existing(tmp.filePath(QStringLiteral("outside/existing.json")));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();
    const QString link = folder + QStringLiteral("/evil.json");
    QVERIFY(QFile::link(target, link));
    const QStringList before = entriesBelow(tmp.path());

    QVERIFY(zelExportModel()->createExportTasks(sampleRecords(), QStringLiteral("evil"), folder));
    const QString written = folder + QStringLiteral("/evil (2).json");
    QCOMPARE(FileExportModel::instance()->lastTaskFile(), written);
    QStringList expected = before;
    expected << QStringLiteral("export/evil (2).json");
    expected.sort();
    QCOMPARE(entriesBelow(tmp.path()), expected);
    QVERIFY(!QFileInfo(written).isSymLink());
    QCOMPARE(readJson(written).value(QStringLiteral("tasks")).toArray().size(), 2);
    QCOMPARE(QFileInfo(link).symLinkTarget(), QFileInfo(folder + QLatin1Char('/') + target).absoluteFilePath());
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("keep"));
}

void TestExportModel::fileBaseName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("base");

    QTest::newRow("plain") << "NVR Video Export" << "NVR Video Export";
    QTest::newRow("separators") << "a/b\\c" << "a_b_c";
    QTest::newRow("refused by file systems") << "a:*?\"<>|b" << "a_______b";
    QTest::newRow("dot dot") << "../x" << "__x";
    QTest::newRow("tab and line feed") << "a\tb\nc" << "a_b_c";
    QTest::newRow("NUL") << QString::fromUtf16(u"a\u0000b", 3) << "a_b";
    QTest::newRow("DEL") << "a\x7f" "b" << "a_b";
    QTest::newRow("next line U+0085") << QString::fromUtf16(u"a\u0085b") << "a_b";
    QTest::newRow("C1 control U+009F") << QString::fromUtf16(u"a\u009fb") << "a_b";
    QTest::newRow("line separator U+2028") << QString::fromUtf16(u"a\u2028b") << "a_b";
    QTest::newRow("paragraph separator U+2029") << QString::fromUtf16(u"a\u2029b") << "a_b";
    QTest::newRow("letters of other scripts stay") << QString::fromUtf16(u"Tor \u00fcber \u5165\u53e3")
                                                   << QString::fromUtf16(u"Tor \u00fcber \u5165\u53e3");
}

void TestExportModel::fileBaseName()
{
    QFETCH(QString, name);
    QFETCH(QString, base);
    QCOMPARE(FileExportModel::taskFileBaseName(name), base);
    QTemporaryDir tmp;
    QVERIFY(zelExportModel()->createExportTasks(sampleRecords(), name, tmp.path()));
    QCOMPARE(filesBelow(tmp.path()), QStringList{base + QStringLiteral(".json")});
}

QTEST_MAIN(TestExportModel)
#include "tst_exportmodel.moc"
