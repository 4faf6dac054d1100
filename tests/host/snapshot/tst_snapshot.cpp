#include "decodedframe.h"
#include "gststartup.h"
#include "snapshot.h"
#include "snapshottaker.h"
#include "testclip.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

// Stills at the video's own size: the very frame on screen, decoded again from its file.
class TestSnapshot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void frameOfTheFile_data();
    void frameOfTheFile();
    void pictureWithoutFile();
    void failuresNameTheFile();
    void batchNamesTheCameraOfEachFailure();

private:
    QTemporaryDir m_dir;
    QString m_clip;
};

namespace {

const int kWidth = 320;
const int kHeight = 180;
const QDateTime kStart(QDate(2026, 12, 22), QTime(8, 0));

PlayItem fileItem(const QString &path)
{
    PlayItem item;
    item.kind = PlayItem::Uri;
    item.uri = QUrl::fromLocalFile(path).toString();
    item.start = kStart;
    item.stop = kStart.addSecs(2);
    return item;
}

} // namespace

void TestSnapshot::initTestCase()
{
    QString error;
    QVERIFY2(GstStartup::ensure(&error), qPrintable(error));
    QVERIFY(m_dir.isValid());
    m_clip = m_dir.filePath(QStringLiteral("clip.mp4"));
    QCOMPARE(TestClip::write(m_clip, 50, kWidth, kHeight), QString());
}

void TestSnapshot::frameOfTheFile_data()
{
    QTest::addColumn<int>("frame");
    QTest::newRow("the first frame") << 0;
    QTest::newRow("a B-frame past a key frame") << 18;
    QTest::newRow("the last frame") << 49;
}

void TestSnapshot::frameOfTheFile()
{
    QFETCH(int, frame);
    QTemporaryDir out;
    Snapshot::Request request;
    request.item = fileItem(m_clip);
    request.frameMs = kStart.toMSecsSinceEpoch() + frame * TestClip::kFrameMs;
    request.camera = QStringLiteral("Gate/North");
    // What the window shows is scaled down; the still is not.
    request.shown = TestClip::frameImage(frame, 160, 90);
    request.folder = out.filePath(QStringLiteral("stills"));

    SnapshotTaker taker;
    QSignalSpy saved(&taker, SIGNAL(saved(QString)));
    QSignalSpy failed(&taker, SIGNAL(failed(QString)));
    taker.take(request);
    QTRY_VERIFY_WITH_TIMEOUT(saved.count() + failed.count() == 1, 15000);
    QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().first().toString()));
    const QString path = saved.first().first().toString();
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(request.folder).absoluteFilePath());
    QVERIFY2(QFileInfo(path).fileName().startsWith(QLatin1String("Gate_North_2026-12-22_08-00-")), qPrintable(path));

    const QImage still(path);
    QCOMPARE(still.size(), QSize(kWidth, kHeight));
    QCOMPARE(TestClip::readFrame(still, still.rect()), frame);
    const QImage decoded = DecodedFrame::nth(m_clip, frame, kWidth, kHeight);
    QVERIFY(!decoded.isNull());
    QCOMPARE(still.convertToFormat(QImage::Format_RGB32), decoded);
    QCOMPARE(still.text(QStringLiteral("Title")), request.camera);
    QCOMPARE(QDateTime::fromString(still.text(QStringLiteral("Creation Time")), Qt::ISODateWithMs).toMSecsSinceEpoch(),
             request.frameMs);
}

void TestSnapshot::pictureWithoutFile()
{
    QTemporaryDir out;
    Snapshot::Request request;
    request.item.kind = PlayItem::Generated;
    request.item.start = kStart;
    request.item.stop = kStart.addSecs(60);
    request.frameMs = kStart.toMSecsSinceEpoch() + 1234;
    request.camera = QStringLiteral("Yard");
    request.shown = TestClip::frameImage(77, 200, 100);
    request.folder = out.path();
    QString error;
    const QString path = Snapshot::save(request, &error);
    QVERIFY2(!path.isEmpty(), qPrintable(error));
    QCOMPARE(QImage(path).convertToFormat(QImage::Format_RGB32), request.shown);
    // The same frame again: the first still stays, the second is refused.
    QVERIFY(Snapshot::save(request, &error).isEmpty());
    QVERIFY2(error.contains(QLatin1String("already exists")), qPrintable(error));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestSnapshot::failuresNameTheFile()
{
    QTemporaryDir out;
    Snapshot::Request request;
    request.item = fileItem(m_dir.filePath(QStringLiteral("gone.mp4")));
    request.frameMs = kStart.toMSecsSinceEpoch();
    request.camera = QStringLiteral("Gate");
    request.folder = out.path();
    QString error;
    QVERIFY(Snapshot::save(request, &error).isEmpty());
    QVERIFY2(error.contains(m_dir.filePath(QStringLiteral("gone.mp4"))), qPrintable(error));
    QVERIFY(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// Windows saved together: each still of its own, the one that failed named by its camera.
void TestSnapshot::batchNamesTheCameraOfEachFailure()
{
    QTemporaryDir out;
    std::vector<Snapshot::Request> requests(3);
    const QStringList cameras{QStringLiteral("Gate"), QStringLiteral("Lobby"), QStringLiteral("Yard")};
    for (size_t i = 0; i < requests.size(); ++i) {
        requests[i].item = fileItem(m_clip);
        requests[i].frameMs = kStart.toMSecsSinceEpoch() + qint64(i) * TestClip::kFrameMs;
        requests[i].camera = cameras[int(i)];
        requests[i].folder = out.path();
    }
    requests[1].item = fileItem(m_dir.filePath(QStringLiteral("gone.mp4")));

    SnapshotTaker taker;
    QSignalSpy done(&taker, SIGNAL(batchDone(QStringList,QStringList)));
    QSignalSpy single(&taker, SIGNAL(saved(QString)));
    taker.takeAll(requests);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 20000);
    QVERIFY(single.isEmpty());
    const QStringList paths = done.first().at(0).toStringList();
    const QStringList failures = done.first().at(1).toStringList();
    QCOMPARE(paths.size(), 2);
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures.first().startsWith(QLatin1String("Lobby: ")), qPrintable(failures.first()));
    QVERIFY2(failures.first().contains(QLatin1String("gone.mp4")), qPrintable(failures.first()));
    for (int i : {0, 2}) {
        const QImage still(paths[i == 0 ? 0 : 1]);
        QCOMPARE(still.text(QStringLiteral("Title")), cameras[i]);
        QCOMPARE(TestClip::readFrame(still, still.rect()), i);
    }
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

QTEST_MAIN(TestSnapshot)
#include "tst_snapshot.moc"
