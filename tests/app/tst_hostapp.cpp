#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Starts the host application in screenshot mode, as an operator's machine would run it,
// and looks at the page it rendered.
class TestHostApp : public QObject
{
    Q_OBJECT

private slots:
    void screenshot_data();
    void screenshot();
    void malformedCatalogue();

private:
    QImage runScreenshot(const QString &platform, const QStringList &wrapper);
};

QImage TestHostApp::runScreenshot(const QString &platform, const QStringList &wrapper)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("page.png"));
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    app.setProcessEnvironment(env);
    QStringList arguments = wrapper;
    arguments << QStringLiteral(ZEL_HOSTAPP) << QStringLiteral("--screenshot") << png;
    app.start(arguments.takeFirst(), arguments);
    if (!app.waitForFinished(60000)) {
        app.kill();
        app.waitForFinished();
        qWarning("the host application did not finish");
        return QImage();
    }
    if (app.exitStatus() != QProcess::NormalExit || app.exitCode() != 0) {
        qWarning("exit code %d: %s", app.exitCode(), app.readAllStandardError().constData());
        return QImage();
    }
    return QImage(png);
}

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
    const QImage shot = runScreenshot(platform, wrapper).convertToFormat(QImage::Format_RGB32);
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

QTEST_GUILESS_MAIN(TestHostApp)
#include "tst_hostapp.moc"
