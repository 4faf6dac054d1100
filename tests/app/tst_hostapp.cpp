#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "recordingsfolder.h"
#include "testclip.h"

// Starts the host application in screenshot mode, as an operator's machine would run it,
// and looks at the page it rendered.
class TestHostApp : public QObject
{
    Q_OBJECT

private slots:
    void screenshot_data();
    void screenshot();
    void playsVideoAt_data();
    void playsVideoAt();
    void malformedCatalogue();
    void recordingsFolders_data();
    void recordingsFolders();
    void recordingsFoldersShowTheNewestDay();
    void oversizedStyleSheet_data();
    void oversizedStyleSheet();
    void onvifTestNvr_data();
    void onvifTestNvr();
    void onvifPasswordNeverOnTheCommandLine();

private:
    QImage runScreenshot(const QString &platform, const QStringList &wrapper,
                         const QStringList &options = QStringList(), const QString &scale = QString(),
                         QString *errors = nullptr);
};

QImage TestHostApp::runScreenshot(const QString &platform, const QStringList &wrapper,
                                  const QStringList &options, const QString &scale, QString *errors)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("page.png"));
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    if (!scale.isEmpty())
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    app.setProcessEnvironment(env);
    QStringList arguments = wrapper;
    arguments << QStringLiteral(ZEL_HOSTAPP) << options << QStringLiteral("--screenshot") << png;
    app.start(arguments.takeFirst(), arguments);
    if (!app.waitForFinished(60000)) {
        app.kill();
        app.waitForFinished();
        qWarning("the host application did not finish");
        return QImage();
    }
    const QByteArray stderrText = app.readAllStandardError();
    if (errors)
        *errors = QString::fromLocal8Bit(stderrText);
    if (app.exitStatus() != QProcess::NormalExit || app.exitCode() != 0) {
        qWarning("exit code %d: %s", app.exitCode(), stderrText.constData());
        return QImage();
    }
    return QImage(png);
}

namespace {

// The application's simulated NVR holds nothing after the real now, so a test that wants a
// whole day of recordings shows yesterday, never today.
QString yesterdayAt(int hour)
{
    return QDateTime(QDate::currentDate().addDays(-1), QTime(hour, 0)).toString(Qt::ISODate);
}

} // namespace

void TestHostApp::screenshot_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QStringList>("wrapper");
    QTest::newRow("offscreen") << "offscreen" << QStringList();
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (!xvfb.isEmpty()) {
        QTest::newRow("X server") << "xcb"
                                  << QStringList{xvfb, QStringLiteral("-a"), QStringLiteral("-s"),
                                                 QStringLiteral("-screen 0 1600x1000x24")};
    }
}

void TestHostApp::screenshot()
{
    QFETCH(QString, platform);
    QFETCH(QStringList, wrapper);
    const QImage shot = runScreenshot(platform, wrapper, {QStringLiteral("--at"), yesterdayAt(10)})
                            .convertToFormat(QImage::Format_RGB32);
    QVERIFY(!shot.isNull());
    QVERIFY(shot.width() >= 800 && shot.height() >= 500);

    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 3)
        for (int x = 0; x < shot.width(); x += 3)
            colours.insert(shot.pixel(x, y));
    QVERIFY2(colours.size() > 20, "the page looks blank");

    // The timeline is the bottom 132 pixels; its four window rows start 36 pixels down.
    // Normal recordings are drawn in (0, 240, 0) in the lower half of each row.
    const int timelineTop = shot.height() - 132;
    for (int row = 0; row < 4; ++row) {
        const int top = timelineTop + 36 + row * 24;
        int green = 0;
        for (int y = top; y < top + 24; ++y)
            for (int x = 0; x < shot.width(); ++x)
                green += shot.pixel(x, y) == qRgb(0, 240, 0);
        QVERIFY2(green > 100, qPrintable(QStringLiteral("no recordings in window row %1").arg(row + 1)));
    }
}

void TestHostApp::playsVideoAt_data()
{
    screenshot_data();
}

void TestHostApp::playsVideoAt()
{
    QFETCH(QString, platform);
    QFETCH(QStringList, wrapper);
    const QImage shot = runScreenshot(platform, wrapper,
                                      {QStringLiteral("--at"), yesterdayAt(10)})
                            .convertToFormat(QImage::Format_RGB32);
    QVERIFY(!shot.isNull());
    // The simulated NVR's pictures: one background colour per channel, which nothing else on
    // the page uses. Four windows of video cover a good part of the window.
    const QRgb backgrounds[] = {0x1f3b66, 0x66202f, 0x1f5c37, 0x665420,
                                0x3d2166, 0x1f5f60, 0x4d4d4d, 0x66401f};
    int video = 0;
    int samples = 0;
    for (int y = 0; y < shot.height(); y += 4) {
        for (int x = 0; x < shot.width(); x += 4) {
            const QRgb pixel = shot.pixel(x, y);
            ++samples;
            for (QRgb background : backgrounds) {
                if (qAbs(qRed(pixel) - qRed(background)) <= 12 && qAbs(qGreen(pixel) - qGreen(background)) <= 12
                    && qAbs(qBlue(pixel) - qBlue(background)) <= 12) {
                    ++video;
                    break;
                }
            }
        }
    }
    QVERIFY2(video > samples / 5, qPrintable(QStringLiteral("%1 of %2").arg(video).arg(samples)));
}

void TestHostApp::malformedCatalogue()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"channels": [ {"key": "a", "recordings": [ {"name": "x", "start": "noon"} ]} ]})");
    file.close();

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(ZEL_HOSTAPP), {QStringLiteral("--catalog"), path});
    QVERIFY(app.waitForFinished(30000));
    QVERIFY(app.exitCode() != 0);
    const QString error = QString::fromLocal8Bit(app.readAllStandardError());
    QVERIFY2(error.contains(path + QStringLiteral(": channels[0].recordings[0].start")), qPrintable(error));
}

void TestHostApp::recordingsFolders_data()
{
    QTest::addColumn<QStringList>("roots"); // below a temporary folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("a folder of clips") << QStringList{"site"} << 0 << QStringList();
    QTest::newRow("and one that does not exist")
        << QStringList{"site", "missing"} << 0 << QStringList{"missing: no such folder"};
    QTest::newRow("only one that does not exist")
        << QStringList{"missing"} << 1 << QStringList{"missing: no such folder"};
    QTest::newRow("one without recordings")
        << QStringList{"empty"} << 1 << QStringList{"empty: holds no recording"};
    QTest::newRow("a file, not a folder") << QStringList{"site/cam/2026-12-22/08-00-00.mp4"} << 1
                                          << QStringList{"site/cam/2026-12-22/08-00-00.mp4: not a folder"};
}

// --recordings takes the site from folders of clips, and names the folders it cannot use.
void TestHostApp::recordingsFolders()
{
    QFETCH(QStringList, roots);
    QFETCH(int, exitCode);
    QFETCH(QStringList, messages);
    gst_init(nullptr, nullptr);
    QTemporaryDir dir;
    QCOMPARE(TestClip::write(dir.filePath("clip.mp4"), 50, 320, 180), QString());
    QVERIFY(RecordingsFolder::place(dir.filePath("site"), "cam/2026-12-22/08-00-00.mp4", dir.filePath("clip.mp4")));
    QVERIFY(QDir().mkpath(dir.filePath("empty/cam/2026-12-22")));

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath("cache"));
    app.setProcessEnvironment(env);
    QStringList arguments;
    for (const QString &root : roots)
        arguments << QStringLiteral("--recordings") << dir.filePath(root);
    arguments << QStringLiteral("--at") << QStringLiteral("2026-12-22T08:00:01") << QStringLiteral("--screenshot")
              << dir.filePath("page.png");
    app.start(QStringLiteral(ZEL_HOSTAPP), arguments);
    QVERIFY(app.waitForFinished(60000));
    const QString errors = QString::fromLocal8Bit(app.readAllStandardError());
    QVERIFY2(app.exitCode() == exitCode, qPrintable(errors));
    for (const QString &message : messages)
        QVERIFY2(errors.contains(dir.filePath(message)), qPrintable(errors));
    if (exitCode == 0) {
        QVERIFY(!QImage(dir.filePath("page.png")).isNull());
        // The clip's frame was on screen when the window was rendered.
        QVERIFY2(!errors.contains("Not every window shows video yet"), qPrintable(errors));
        // The durations were kept in the cache folder.
        QVERIFY(QFileInfo::exists(dir.filePath("cache/nvrplayback/clip-index.txt")));
    }
}

void TestHostApp::recordingsFoldersShowTheNewestDay()
{
    gst_init(nullptr, nullptr);
    QTemporaryDir dir;
    QCOMPARE(TestClip::write(dir.filePath("clip.mp4"), 25, 320, 180), QString());
    QVERIFY(RecordingsFolder::place(dir.filePath("site"), "cam/2026-12-21/08-00-00.mp4", dir.filePath("clip.mp4")));
    QVERIFY(RecordingsFolder::place(dir.filePath("site"), "yard/2026-12-22/09-00-00.mp4", dir.filePath("clip.mp4")));
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath("cache"));
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(ZEL_HOSTAPP), {QStringLiteral("--recordings"), dir.filePath("site"),
                                            QStringLiteral("--screenshot"), dir.filePath("page.png")});
    QVERIFY(app.waitForFinished(60000));
    QCOMPARE(app.exitCode(), 0);
    QVERIFY(QString::fromLocal8Bit(app.readAllStandardOutput()).contains("Showing 2026-12-22, the day of the newest recording."));
    QVERIFY(!QImage(dir.filePath("page.png")).isNull());
}

void TestHostApp::oversizedStyleSheet_data()
{
    QTest::addColumn<QString>("styleSheet");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QSize>("shotSize"); // the window in device pixels
    QTest::addColumn<bool>("refused");
    // Drawn into a window picture of more than 2 GiB, this crashed the toolkit.
    QTest::newRow("100000 pixels wide, 400-pixel font, scale 2")
        << "NvrTimeline { min-width: 100000px; } * { font-size: 400px; }" << "2" << QSize(2800, 1720) << true;
    QTest::newRow("8000 pixels wide, scale 1")
        << "NvrTimeline { min-width: 8000px; }" << "1" << QSize(8279, 860) << false;
    QTest::newRow("8000 pixels wide, scale 2")
        << "NvrTimeline { min-width: 8000px; }" << "2" << QSize(2800, 1720) << true;
}

// A skin's style sheet may not make the window too large to paint; the default one serves then.
void TestHostApp::oversizedStyleSheet()
{
    QFETCH(QString, styleSheet);
    QFETCH(QString, scale);
    QFETCH(QSize, shotSize);
    QFETCH(bool, refused);
    // The default skin's pictures: the buttons paint their icons.
    QTemporaryDir skin;
    for (const QString &category : {QStringLiteral("NvrPlayPage"), QStringLiteral("Common")}) {
        const QDir from(QStringLiteral(ZEL_DEFAULT_SKIN "/") + category);
        QVERIFY(QDir(skin.path()).mkpath(category));
        for (const QString &picture : from.entryList({QStringLiteral("*.png")}, QDir::Files))
            QVERIFY(QFile::copy(from.filePath(picture), skin.filePath(category + QLatin1Char('/') + picture)));
    }
    const QString sheet = skin.filePath(QStringLiteral("style.qss"));
    QFile file(sheet);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(styleSheet.toUtf8());
    file.close();

    QString errors;
    const QImage shot = runScreenshot(QStringLiteral("offscreen"), QStringList(),
                                      {QStringLiteral("--skin"), skin.path()}, scale, &errors);
    QVERIFY2(!shot.isNull(), qPrintable(errors));
    QCOMPARE(shot.size(), shotSize);
    QCOMPARE(errors.contains(sheet + QStringLiteral(": the style sheet makes the window at least")), refused);
}

void TestHostApp::onvifTestNvr_data()
{
    QTest::addColumn<QString>("password"); // what the operator's credentials file holds
    QTest::addColumn<QStringList>("nvrOptions");
    QTest::addColumn<bool>("plays");
    QTest::addColumn<QString>("because"); // in the errors where it does not
    QTest::newRow("right password") << "s3cret pass" << QStringList() << true << "";
    QTest::newRow("wrong password") << "guess" << QStringList() << false << "";
    QTest::newRow("closed PLAY range") << "s3cret pass" << QStringList{QStringLiteral("--closed-play-range")} << true << "";
    QTest::newRow("Basic asked for") << "s3cret pass" << QStringList{QStringLiteral("--basic-login")} << false << "Basic";
}

// The test NVR serves a recordings folder over ONVIF; the host application searches it and
// plays its recording over RTSP, as it would a recorder's.
void TestHostApp::onvifTestNvr()
{
    QFETCH(QString, password);
    QFETCH(QStringList, nvrOptions);
    QFETCH(bool, plays);
    QFETCH(QString, because);
    gst_init(nullptr, nullptr);
    QTemporaryDir dir;
    QCOMPARE(TestClip::write(dir.filePath("clip.mp4"), 75, 320, 180), QString());
    QVERIFY(RecordingsFolder::place(dir.filePath("site"), "gate/2026-12-22/08-00-00.mp4", dir.filePath("clip.mp4")));
    QFile nvrPassword(dir.filePath("nvr-password"));
    QVERIFY(nvrPassword.open(QIODevice::WriteOnly));
    nvrPassword.write("s3cret pass\n");
    nvrPassword.close();
    QFile credentials(dir.filePath("credentials"));
    QVERIFY(credentials.open(QIODevice::WriteOnly));
    credentials.write("operator@127.0.0.1 " + password.toUtf8() + "\n");
    credentials.close();
    QVERIFY(credentials.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath("cache"));
    QProcess nvr;
    nvr.setProcessEnvironment(env);
    nvr.start(QStringLiteral(ZEL_TESTNVR), QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--rtsp-port"),
                                                       QStringLiteral("0"), QStringLiteral("--user"), QStringLiteral("operator"),
                                                       QStringLiteral("--password-file"), nvrPassword.fileName(), dir.filePath("site")}
                                               + nvrOptions);
    QString announced;
    const QRegularExpression urlLine(QStringLiteral("nvrplayback --onvif (\\S+)"));
    QTRY_VERIFY_WITH_TIMEOUT((announced += QString::fromLocal8Bit(nvr.readAllStandardOutput()),
                              urlLine.match(announced).hasMatch()),
                             30000);
    const QString url = urlLine.match(announced).captured(1);
    QVERIFY2(url.startsWith(QLatin1String("http://operator@127.0.0.1:")), qPrintable(url));

    QProcess app;
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(ZEL_HOSTAPP), {QStringLiteral("--onvif"), url, QStringLiteral("--credentials"),
                                            credentials.fileName(), QStringLiteral("--at"),
                                            QStringLiteral("2026-12-22T08:00:01"), QStringLiteral("--screenshot"),
                                            dir.filePath("page.png")});
    QVERIFY(app.waitForFinished(60000));
    nvr.kill();
    nvr.waitForFinished();
    const QString errors = QString::fromLocal8Bit(app.readAllStandardError());
    QVERIFY2(app.exitCode() == 0, qPrintable(errors));
    QVERIFY(!QImage(dir.filePath("page.png")).isNull());
    // The recording played, or the NVR was named with why.
    if (plays)
        QVERIFY2(!errors.contains(QLatin1String("Not every window shows video yet")), qPrintable(errors));
    QVERIFY2((errors.contains(QLatin1String("127.0.0.1:")) && errors.contains(QLatin1String("login"))) == !plays,
             qPrintable(errors));
    QVERIFY2(errors.contains(because), qPrintable(errors));
    QVERIFY2(!errors.contains(password), qPrintable(errors));
}

void TestHostApp::onvifPasswordNeverOnTheCommandLine()
{
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(ZEL_HOSTAPP), {QStringLiteral("--onvif"),
                                            QStringLiteral("http://operator:hunter2@127.0.0.1:9/onvif/device_service")});
    QVERIFY(app.waitForFinished(30000));
    QCOMPARE(app.exitCode(), 2);
    const QString errors = QString::fromLocal8Bit(app.readAllStandardError());
    QVERIFY2(errors.contains(QLatin1String("a password does not belong on the command line")), qPrintable(errors));
    QVERIFY2(!errors.contains(QLatin1String("hunter2")), qPrintable(errors));
}

QTEST_GUILESS_MAIN(TestHostApp)
#include "tst_hostapp.moc"
