/*
 * Runs the motion search as a child process and checks its exit status, its error text and the
 * hits it prints. A generated clip is first put into a recordings folder under one temporary
 * directory, at 08:00:00 on the test day, and both searches read that folder. The first search
 * hands the folder to the app directly, once for each set of options. The second starts a test NVR
 * on the same folder, waits for the address it prints, then points the app at that address.
 */
#include "gststartup.h"
#include "motionscene.h"
#include "recordingsfolder.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// nvrplayback --motion-search, as a script runs it: a hit a line and the exit status.
class TestMotionCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void search_data();
    void search();
    void searchOverOnvif_data();
    void searchOverOnvif();

private:
    // Holds the clip, the site folder, the cache and the password files, and is removed with the
    // test object, after the last search.
    QTemporaryDir m_dir;
};

void TestMotionCli::initTestCase()
{
    QString error;
    QVERIFY2(GstStartup::ensure(&error), qPrintable(error));
    const QString clip = m_dir.filePath(QStringLiteral("scene.mp4"));
    QCOMPARE(MotionScene::encodeScene(clip), QString());
    // The path carries camera, day and start time: the clip counts as beginning at 08:00:00, so
    // motion 2 s into it is expected at 08:00:02.
    QVERIFY(RecordingsFolder::place(m_dir.filePath(QStringLiteral("site")), QStringLiteral("gate/2026-12-22/08-00-00.mp4"), clip));
}

void TestMotionCli::search_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("hits"); // local start times
    QTest::addColumn<QString>("message");

    // An hour and a minute around the clip, so that camera and region alone decide the outcome of
    // the rows that use it.
    const QStringList span{QStringLiteral("--from"), QStringLiteral("2026-12-22T07:59:00"), QStringLiteral("--to"),
                           QStringLiteral("2026-12-22T09:00:00")};
    QTest::newRow("the region") << (QStringList{QStringLiteral("--camera"), QStringLiteral("gate"), QStringLiteral("--region"),
                                                QStringLiteral("20,20,120,120")} + span)
                                << 0 << QStringList{QStringLiteral("08:00:02")} << QStringLiteral("1 clips searched, 1 hits");
    // The camera is given with its site folder here and without it above. The second rectangle
    // covers x 190 to 310 and y 90 to 150, and adds the motion at 08:00:05 to that of the first.
    QTest::newRow("two regions") << (QStringList{QStringLiteral("--camera"), QStringLiteral("site/gate"), QStringLiteral("--region"),
                                                 QStringLiteral("20,20,120,120"), QStringLiteral("--region"),
                                                 QStringLiteral("190,90,120,60")} + span)
                                 << 0 << QStringList{QStringLiteral("08:00:02"), QStringLiteral("08:00:05")} << QString();
    // Finding nothing to search is no error: the status stays 0 and the count tells it.
    QTest::newRow("a span without recordings") << (QStringList{QStringLiteral("--camera"), QStringLiteral("gate"), QStringLiteral("--from"),
                                                               QStringLiteral("2026-12-22T10:00:00"), QStringLiteral("--to"),
                                                               QStringLiteral("2026-12-22T11:00:00")})
                                               << 0 << QStringList() << QStringLiteral("0 clips searched, 0 hits");
    // A width of -5 is refused with status 2, unlike a search that merely finds nothing.
    QTest::newRow("a region that is none") << (QStringList{QStringLiteral("--camera"), QStringLiteral("gate"), QStringLiteral("--region"),
                                                           QStringLiteral("20,20,-5,9")} + span)
                                           << 2 << QStringList() << QStringLiteral("is not X,Y,W,H");
    QTest::newRow("no such camera") << (QStringList{QStringLiteral("--camera"), QStringLiteral("porch")} + span) << 2
                                    << QStringList() << QStringLiteral("no camera \"porch\"");
}

void TestMotionCli::search()
{
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QFETCH(QStringList, hits);
    QFETCH(QString, message);
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Keeps the cache of the run inside the temporary directory instead of the user's own; the
    // rows share it.
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir.filePath(QStringLiteral("cache")));
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(ZEL_HOSTAPP), QStringList{QStringLiteral("--recordings"), m_dir.filePath(QStringLiteral("site")),
                                                       QStringLiteral("--motion-search")}
                                               + options);
    QVERIFY(app.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(app.readAllStandardOutput());
    const QString errors = QString::fromLocal8Bit(app.readAllStandardError());
    QCOMPARE(app.exitCode(), status);
    QVERIFY2(errors.contains(message), qPrintable(errors));
    QStringList starts;
    // Skipping empty parts drops the piece after the last line break, and a run without hits
    // leaves an empty list to compare.
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char(' '));
        QCOMPARE(fields.size(), 3);
        const QDateTime start = QDateTime::fromString(fields[0], Qt::ISODateWithMs);
        const QDateTime end = QDateTime::fromString(fields[1], Qt::ISODateWithMs);
        QVERIFY2(start.isValid() && end.isValid() && start < end, qPrintable(line));
        // The offset is written out, so that the times stand on their own.
        QVERIFY2(fields[0].contains(QLatin1Char('+')) || fields[0].contains(QLatin1Char('-')) || fields[0].endsWith(QLatin1Char('Z')),
                 qPrintable(line));
        // Local time makes the result comparable with the table whatever offset was printed.
        // Milliseconds are cut, not rounded: 08:00:02.180 becomes 08:00:02, while 08:00:01.990
        // would fail.
        starts << start.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
    }
    QCOMPARE(starts, hits);
}

void TestMotionCli::searchOverOnvif_data()
{
    QTest::addColumn<QStringList>("nvrOptions");
    QTest::newRow("the NVR sends every frame") << QStringList();
    QTest::newRow("the NVR offers key frames alone, a second apart") << QStringList{QStringLiteral("--intra-frames")};
}

// The test NVR serves the folder over ONVIF: the search replays its recording and finds what
// it finds in the file, the password only in the credentials file.
void TestMotionCli::searchOverOnvif()
{
    QFETCH(QStringList, nvrOptions);
    // The space inside the password matters: in the credentials line a space also parts user and
    // host from the password, so everything after the first one has to be kept.
    const QByteArray password = "s3cret pass";
    QFile nvrPassword(m_dir.filePath(QStringLiteral("nvr-password")));
    QVERIFY(nvrPassword.open(QIODevice::WriteOnly));
    nvrPassword.write(password + "\n");
    nvrPassword.close();
    QFile credentials(m_dir.filePath(QStringLiteral("credentials")));
    QVERIFY(credentials.open(QIODevice::WriteOnly));
    credentials.write("operator@127.0.0.1 " + password + "\n");
    credentials.close();
    QVERIFY(credentials.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir.filePath(QStringLiteral("cache")));
    QProcess nvr;
    nvr.setProcessEnvironment(env);
    // Port 0 asks for any free port, so the address is known only from what the NVR prints. The
    // clock offset sets the NVR's clock apart, and the hit must still land at its true time.
    nvr.start(QStringLiteral(ZEL_TESTNVR), QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--rtsp-port"),
                                                       QStringLiteral("0"), QStringLiteral("--user"), QStringLiteral("operator"),
                                                       QStringLiteral("--password-file"), nvrPassword.fileName(),
                                                       QStringLiteral("--clock-offset"), QStringLiteral("7"),
                                                       m_dir.filePath(QStringLiteral("site"))}
                                               + nvrOptions);
    QString announced;
    const QRegularExpression urlLine(QStringLiteral("nvrplayback --onvif (\\S+)"));
    // Reading empties the process's buffer, so each poll appends to what came before and then
    // matches the whole; the announcement may arrive in pieces.
    QTRY_VERIFY_WITH_TIMEOUT((announced += QString::fromLocal8Bit(nvr.readAllStandardOutput()),
                              urlLine.match(announced).hasMatch()),
                             30000);
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(ZEL_HOSTAPP), {QStringLiteral("--onvif"), urlLine.match(announced).captured(1),
                                            QStringLiteral("--credentials"), credentials.fileName(),
                                            QStringLiteral("--motion-search"), QStringLiteral("--camera"), QStringLiteral("site gate"),
                                            QStringLiteral("--region"), QStringLiteral("20,20,120,120"), QStringLiteral("--from"),
                                            QStringLiteral("2026-12-22T07:59:00"), QStringLiteral("--to"),
                                            QStringLiteral("2026-12-22T09:00:00")});
    QVERIFY(app.waitForFinished(60000));
    // The NVR has to stay up until the app has finished replaying from it.
    nvr.kill();
    nvr.waitForFinished();
    const QString out = QString::fromLocal8Bit(app.readAllStandardOutput());
    const QString errors = QString::fromLocal8Bit(app.readAllStandardError());
    QVERIFY2(app.exitCode() == 0, qPrintable(errors));
    QVERIFY2(errors.contains(QLatin1String("1 clips searched, 1 hits")), qPrintable(errors));
    // Three fields also mean a single hit: a second line would make five, since the line break
    // does not split.
    const QStringList fields = out.trimmed().split(QLatin1Char(' '));
    QCOMPARE(fields.size(), 3);
    const QDateTime start = QDateTime::fromString(fields[0], Qt::ISODateWithMs);
    const QDateTime end = QDateTime::fromString(fields[1], Qt::ISODateWithMs);
    const QDateTime eight(QDate(2026, 12, 22), QTime(8, 0));
    // The motion from 2 s to 4 s, its length within two sample intervals (200 ms); its place
    // also within the second to which ONVIF tells the NVR's clock.
    QVERIFY2(qAbs(start.msecsTo(end) - 2000) <= 400, qPrintable(out));
    // 1200 ms is one sample interval of 200 ms plus the clock's second: a start from 08:00:00.800
    // to 08:00:03.200 passes.
    QVERIFY2(qAbs(eight.msecsTo(start) - 2000) <= 1200, qPrintable(out));
    QVERIFY(!errors.contains(QString::fromUtf8(password)));
}

// No GUI application object is needed here, as the app under test runs in a process of its own.
QTEST_GUILESS_MAIN(TestMotionCli)
#include "tst_motioncli.moc"
