#include "exportmodel.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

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
    QCOMPARE(zelExportModel()->lastTaskFile(), file);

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
    QCOMPARE(QFileInfo(zelExportModel()->lastTaskFile()).absolutePath(), QDir(folder).absolutePath());
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/escape.json")));
    QCOMPARE(readJson(zelExportModel()->lastTaskFile()).value(QStringLiteral("name")).toString(), name);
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

QTEST_MAIN(TestExportModel)
#include "tst_exportmodel.moc"
