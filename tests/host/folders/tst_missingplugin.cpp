#include "clipprobe.h"
#include "foldersource.h"
#include "gststartup.h"
#include "recordingsfolder.h"
#include "testclip.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Run without GStreamer's MP4 demuxer (its rank set to none by the environment): a start
// that cannot read the clips for want of a plug-in says so and keeps no verdict about them.
class TestMissingPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noVerdictForWantOfAPlugin();
};

void TestMissingPlugin::initTestCase()
{
    QVERIFY2(qEnvironmentVariable("GST_PLUGIN_FEATURE_RANK").contains("qtdemux:NONE"),
             "run with GST_PLUGIN_FEATURE_RANK=qtdemux:NONE");
    QString error;
    QVERIFY2(GstStartup::ensure(&error), qPrintable(error));
}

void TestMissingPlugin::noVerdictForWantOfAPlugin()
{
    QTemporaryDir dir;
    const QString clip = dir.filePath("two.mp4");
    QCOMPARE(TestClip::write(clip, 50, 320, 180), QString());
    const ClipProbe::Result probed = ClipProbe::probe(clip);
    QCOMPARE(probed.durationMs, qint64(-1));
    QVERIFY2(!probed.aboutTheFile, qPrintable(probed.error));
    // A file that is no video at all is the file's fault, plug-ins or not.
    QVERIFY(RecordingsFolder::write(dir.path(), "text.mp4", "not a video at all"));
    QVERIFY(ClipProbe::probe(dir.filePath("text.mp4")).aboutTheFile);

    const QString root = dir.filePath("site");
    QVERIFY(RecordingsFolder::place(root, "cam/2026-12-22/08-00-00.mp4", clip));
    FolderSource::Options options;
    options.indexPath = dir.filePath("index.txt");
    FolderSource source({root}, options);
    source.index();
    QVERIFY2(source.skipped().join('\n').contains("cannot be read now"), qPrintable(source.skipped().join('\n')));
    QFile index(options.indexPath);
    QVERIFY(index.open(QIODevice::ReadOnly));
    QVERIFY2(!index.readAll().contains("08-00-00.mp4"), "a verdict about the environment was kept");
}

QTEST_MAIN(TestMissingPlugin)
#include "tst_missingplugin.moc"
