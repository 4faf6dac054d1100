#include "exportmanifest.h"
#include "installationkey.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// nvrplayback --verify, as a script runs it: its output and its exit status.
class TestVerifyCli : public QObject
{
    Q_OBJECT

private slots:
    void exitStatus_data();
    void exitStatus();
};

void TestVerifyCli::exitStatus_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("expected");

    QTest::newRow("all holds") << QString() << 0 << QStringLiteral("(this installation's key)");
    QTest::newRow("a changed byte") << QStringLiteral("byte") << 1
                                    << QStringLiteral("CHANGED Gate.mp4: its SHA-256 differs");
    QTest::newRow("no manifest") << QStringLiteral("empty") << 1 << QStringLiteral("no export manifest");
}

void TestVerifyCli::exitStatus()
{
    QFETCH(QString, change);
    QFETCH(int, status);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("config"));
    const QString exports = dir.filePath(QStringLiteral("exports"));
    QVERIFY(QDir().mkpath(exports));
    if (change != QLatin1String("empty")) {
        QString error;
        // Where the program keeps its key with XDG_CONFIG_HOME=config.
        const auto key = InstallationKey::loadOrCreate(config + QStringLiteral("/nvrplayback/evidence"), &error);
        QVERIFY2(key, qPrintable(error));
        QFile video(exports + QStringLiteral("/Gate.mp4"));
        QVERIFY(video.open(QIODevice::WriteOnly));
        video.write(QByteArray(4096, 'v'));
        video.close();
        ExportManifest manifest;
        manifest.job = QStringLiteral("gate");
        ExportManifest::File file;
        file.name = QStringLiteral("Gate.mp4");
        QVERIFY(ExportManifest::hashFile(exports, &file, &error));
        manifest.files.append(file);
        QVERIFY2(manifest.write(exports, *key, &error), qPrintable(error));
        if (change == QLatin1String("byte")) {
            QVERIFY(video.open(QIODevice::ReadWrite));
            video.seek(100);
            video.write("w");
            video.close();
        }
    }

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(ZEL_HOSTAPP), {QStringLiteral("--verify"), exports});
    QVERIFY(app.waitForFinished(30000));
    const QString output = QString::fromLocal8Bit(app.readAllStandardOutput());
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QVERIFY2(output.contains(expected), qPrintable(output));
    QCOMPARE(app.exitCode(), status);
    // Verifying creates no key where there was none.
    QCOMPARE(QFile::exists(config + QStringLiteral("/nvrplayback/evidence/signing-key.pem")),
             change != QLatin1String("empty"));
}

QTEST_GUILESS_MAIN(TestVerifyCli)
#include "tst_verifycli.moc"
