#include "decodedframe.h"
#include "exportmanifest.h"
#include "gststartup.h"
#include "recordingsfolder.h"
#include "testclip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>

// nvrplayback --export, as a script runs it: the files, the manifest and the exit status.
class TestExportCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exportRange_data();
    void exportRange();
    void interruptedExportKeepsOnlyWhatWasWritten();
    void otherSources_data();
    void otherSources();

private:
    int run(const QStringList &arguments, const QString &config, QString *out, QString *errors);

    QTemporaryDir m_dir;
};

void TestExportCli::initTestCase()
{
    QString error;
    QVERIFY2(GstStartup::ensure(&error), qPrintable(error));
    const QString site = m_dir.filePath(QStringLiteral("site"));
    // gate: two clips that follow each other from 08:00:00; yard: one; door: one an hour later.
    const struct
    {
        const char *relative;
        int first;
    } clips[] = {{"gate/2026-12-22/08-00-00.mp4", 0}, {"gate/2026-12-22/08-00-04.mp4", 100},
                 {"yard/2026-12-22/08-00-00.mp4", 0}, {"door/2026-12-22/09-00-00.mp4", 0}};
    for (const auto &clip : clips) {
        const QString made = m_dir.filePath(QStringLiteral("made.mp4"));
        QFile::remove(made);
        QCOMPARE(TestClip::write(made, 100, 192, 144, clip.first), QString());
        QVERIFY(RecordingsFolder::place(site, QString::fromLatin1(clip.relative), made));
    }
    // hall: an hour of one-minute clips from 08:00, long enough to be interrupted half-way.
    const QString minute = m_dir.filePath(QStringLiteral("minute.mp4"));
    QCOMPARE(TestClip::write(minute, 60 * TestClip::kFps, 64, 48), QString());
    for (int i = 0; i < 60; ++i)
        QVERIFY(RecordingsFolder::place(site, QStringLiteral("hall/2026-12-22/08-%1-00.mp4").arg(i, 2, 10, QLatin1Char('0')),
                                        minute));
}

int TestExportCli::run(const QStringList &arguments, const QString &config, QString *out, QString *errors)
{
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(ZEL_HOSTAPP), arguments);
    if (!app.waitForFinished(60000))
        return -1;
    *out = QString::fromLocal8Bit(app.readAllStandardOutput());
    *errors = QString::fromLocal8Bit(app.readAllStandardError());
    return app.exitStatus() == QProcess::NormalExit ? app.exitCode() : -1;
}

void TestExportCli::exportRange_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("files"); // the videos written
    QTest::addColumn<QString>("message");   // on the terminal

    const QStringList range{QStringLiteral("--from"), QStringLiteral("2026-12-22T08:00:01"), QStringLiteral("--to"),
                            QStringLiteral("2026-12-22T08:00:05")};
    const QString gate = QStringLiteral("export_20261222_080001_20261222_080005_gate.mp4");
    const QString yard = QStringLiteral("export_20261222_080001_20261222_080005_yard.mp4");
    QTest::newRow("two cameras, one named twice")
        << (QStringList{"--camera", "gate", "--camera", "site/yard", "--camera", "site/gate"} + range) << 0
                                 << QStringList{gate, yard} << QStringLiteral("100% written");
    QTest::newRow("a camera without recordings in the range")
        << (QStringList{"--camera", "gate", "--camera", "door"} + range) << 1 << QStringList{gate}
        << QStringLiteral("Not exported: door: no recording between");
    QTest::newRow("no such camera") << (QStringList{"--camera", "gate", "--camera", "porch"} + range) << 2 << QStringList()
                                    << QStringLiteral("no camera \"porch\"");
    QTest::newRow("no camera") << range << 2 << QStringList() << QStringLiteral("--camera");
    QTest::newRow("the end before the start")
        << QStringList{"--camera", "gate", "--from", "2026-12-22T08:00:05", "--to", "2026-12-22T08:00:01"} << 2
        << QStringList() << QStringLiteral("the first before the second");
}

// Each camera's file starts at the key frame before --from and holds the frame covering --to;
// the manifest tells the range and --verify accepts it.
void TestExportCli::exportRange()
{
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QFETCH(QStringList, files);
    QFETCH(QString, message);
    QTemporaryDir work;
    const QString folder = work.filePath(QStringLiteral("out"));
    const QString config = work.filePath(QStringLiteral("config"));
    QString out, errors;
    const QStringList arguments = QStringList{QStringLiteral("--recordings"), m_dir.filePath(QStringLiteral("site")),
                                              QStringLiteral("--export"), folder}
        + options;
    QCOMPARE(run(arguments, config, &out, &errors), status);
    QVERIFY2((out + errors).contains(message), qPrintable(out + errors));
    const QStringList videos = QDir(folder).entryList({QStringLiteral("*.mp4")}, QDir::Files | QDir::Hidden);
    QCOMPARE(videos, files);
    // Nothing half written stays behind.
    QCOMPARE(QDir(folder).entryList({QStringLiteral(".*part")}, QDir::Files | QDir::Hidden), QStringList());
    if (files.isEmpty())
        return;
    for (const QString &file : files)
        QVERIFY2(out.contains(QStringLiteral("Written: ") + QDir(folder).filePath(file)), qPrintable(out));
    // 08:00:01 is frame 25; the key frame before it is frame 16.
    QCOMPARE(TestClip::readFrame(DecodedFrame::nth(QDir(folder).filePath(files.front()), 0, 192, 144), QRect(0, 0, 192, 144)), 16);

    const QString manifestFile = QDir(folder).filePath(QStringLiteral("export_20261222_080001_20261222_080005.manifest.json"));
    QFile file(manifestFile);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(out + errors));
    ExportManifest manifest;
    QString error;
    QVERIFY2(ExportManifest::fromJson(file.readAll(), &manifest, &error), qPrintable(error));
    const QDateTime from(QDate(2026, 12, 22), QTime(8, 0, 1));
    const QDateTime to(QDate(2026, 12, 22), QTime(8, 0, 5));
    QCOMPARE(manifest.rangeFrom, from);
    QCOMPARE(manifest.rangeTo, to);
    QCOMPARE(manifest.files.size(), files.size());
    for (const ExportManifest::File &entry : manifest.files) {
        QVERIFY(files.contains(entry.name));
        QCOMPARE(entry.firstFrame, from.addMSecs(-9 * TestClip::kFrameMs));
        // yard's one clip ends at 08:00:04; gate's second covers 08:00:05 with its 25th frame.
        QCOMPARE(entry.lastFrame, entry.camera == QLatin1String("yard") ? from.addSecs(3) : to.addMSecs(TestClip::kFrameMs));
    }

    QCOMPARE(run({QStringLiteral("--verify"), folder}, config, &out, &errors), 0);
    QVERIFY2(out.contains(QStringLiteral("(this installation's key)")), qPrintable(out));
}

// Ctrl+C half-way: the file being written goes, the one before it stays, the manifest names
// only that one, and the status says the export was not whole.
void TestExportCli::interruptedExportKeepsOnlyWhatWasWritten()
{
    QTemporaryDir work;
    const QString folder = work.filePath(QStringLiteral("out"));
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), work.filePath(QStringLiteral("config")));
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(ZEL_HOSTAPP),
              {QStringLiteral("--recordings"), m_dir.filePath(QStringLiteral("site")), QStringLiteral("--export"), folder,
               QStringLiteral("--camera"), QStringLiteral("gate"), QStringLiteral("--camera"), QStringLiteral("hall"),
               QStringLiteral("--from"), QStringLiteral("2026-12-22T08:00:00"), QStringLiteral("--to"),
               QStringLiteral("2026-12-22T09:00:00")});
    QVERIFY(app.waitForStarted());
    // gate's eight seconds are a small share of the job: by a tenth, hall is being written.
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += app.readAllStandardOutput()).contains("10% written")
                                 || app.state() == QProcess::NotRunning,
                             60000);
    QVERIFY2(!out.contains("100% written"), "the export ended before it could be interrupted");
    QVERIFY(::kill(pid_t(app.processId()), SIGINT) == 0);
    QVERIFY(app.waitForFinished(30000));
    out += app.readAllStandardOutput();
    const QString errors = QString::fromLocal8Bit(app.readAllStandardError());
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 1);
    QVERIFY2(errors.contains(QStringLiteral("Not exported: hall: cancelled")), qPrintable(errors));

    const QString job = QStringLiteral("export_20261222_080000_20261222_090000");
    const QString gate = job + QStringLiteral("_gate.mp4");
    QStringList written = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    written.sort();
    QStringList expected{gate, ExportManifest::manifestName(job), ExportManifest::publicKeyName(job),
                         ExportManifest::signatureName(job)};
    expected.sort();
    QCOMPARE(written, expected);
    QFile file(QDir(folder).filePath(ExportManifest::manifestName(job)));
    QVERIFY(file.open(QIODevice::ReadOnly));
    ExportManifest manifest;
    QString error;
    QVERIFY2(ExportManifest::fromJson(file.readAll(), &manifest, &error), qPrintable(error));
    QCOMPARE(manifest.files.size(), 1);
    QCOMPARE(manifest.files.front().name, gate);
}

void TestExportCli::otherSources_data()
{
    QTest::addColumn<bool>("onvif"); // the site served by the test NVR, or the simulated NVRs
    QTest::addColumn<QString>("camera");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("simulated NVR") << false << QStringLiteral("Front Gate") << QStringLiteral(".mp4");
    QTest::newRow("ONVIF NVR") << true << QStringLiteral("site gate") << QStringLiteral(".mkv");
}

// The simulated NVRs (no source named) and an ONVIF NVR export as folders do: a whole file,
// a manifest that --verify accepts, status 0.
void TestExportCli::otherSources()
{
    QFETCH(bool, onvif);
    QFETCH(QString, camera);
    QFETCH(QString, suffix);
    QTemporaryDir work;
    const QString folder = work.filePath(QStringLiteral("out"));
    const QString config = work.filePath(QStringLiteral("config"));
    QProcess nvr;
    QStringList source;
    QDate day = QDate::currentDate();
    if (onvif) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        nvr.setProcessEnvironment(env);
        nvr.start(QStringLiteral(ZEL_TESTNVR), {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--rtsp-port"),
                                                QStringLiteral("0"), m_dir.filePath(QStringLiteral("site"))});
        QString announced;
        const QRegularExpression urlLine(QStringLiteral("nvrplayback --onvif (\\S+)"));
        QTRY_VERIFY_WITH_TIMEOUT((announced += QString::fromLocal8Bit(nvr.readAllStandardOutput()),
                                  urlLine.match(announced).hasMatch()),
                                 30000);
        source = QStringList{QStringLiteral("--onvif"), urlLine.match(announced).captured(1)};
        day = QDate(2026, 12, 22);
    }
    const QString from = QDateTime(day, QTime(8, 0, 1)).toString(Qt::ISODate);
    const QString to = QDateTime(day, QTime(8, 0, 3)).toString(Qt::ISODate);
    QString out, errors;
    const int status = run(source + QStringList{QStringLiteral("--export"), folder, QStringLiteral("--camera"), camera,
                                                QStringLiteral("--from"), from, QStringLiteral("--to"), to},
                           config, &out, &errors);
    nvr.terminate();
    nvr.waitForFinished(10000);
    QVERIFY2(status == 0, qPrintable(out + errors));
    const QStringList videos = QDir(folder).entryList({QStringLiteral("*") + suffix}, QDir::Files);
    QCOMPARE(videos.size(), 1);
    QVERIFY2(out.contains(QStringLiteral("Written: ") + QDir(folder).filePath(videos.front())), qPrintable(out));
    QVERIFY(QFileInfo(QDir(folder).filePath(videos.front())).size() > 0);
    QCOMPARE(run({QStringLiteral("--verify"), folder}, config, &out, &errors), 0);
}

QTEST_GUILESS_MAIN(TestExportCli)
#include "tst_exportcli.moc"
