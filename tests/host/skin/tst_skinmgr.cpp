#include "skinmgr.h"
#include "skinstore.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

class TestSkinMgr : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pictures_data();
    void pictures();
    void cachedUntilRootChanges();
    void highDpiPictures();
    void pictureLimits_data();
    void pictureLimits();
    void cacheBudget();

private:
    QTemporaryDir m_dir;
};

namespace {

// A picture of one colour: compressed, even a huge one is a small file.
void writePicture(const QString &path, const QSize &size, QImage::Format format)
{
    QImage picture(size, format);
    picture.fill(0);
    QVERIFY(picture.save(path));
}

} // namespace

void TestSkinMgr::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("NvrPlayPage")));
    // A strip of two 24 x 24 tiles: red, then blue.
    QImage strip(48, 24, QImage::Format_ARGB32);
    strip.fill(Qt::red);
    for (int y = 0; y < 24; ++y)
        for (int x = 24; x < 48; ++x)
            strip.setPixel(x, y, qRgb(0, 0, 255));
    QVERIFY(strip.save(m_dir.filePath(QStringLiteral("NvrPlayPage/strip.png"))));
    // The same strip for high-DPI screens, in other colours so the test sees which one loaded.
    QImage strip2x(96, 48, QImage::Format_ARGB32);
    strip2x.fill(Qt::green);
    for (int y = 0; y < 48; ++y)
        for (int x = 48; x < 96; ++x)
            strip2x.setPixel(x, y, qRgb(255, 255, 0));
    QVERIFY(strip2x.save(m_dir.filePath(QStringLiteral("NvrPlayPage/strip@2x.png"))));
    QVERIFY(QFile::copy(m_dir.filePath(QStringLiteral("NvrPlayPage/strip.png")),
                        m_dir.filePath(QStringLiteral("NvrPlayPage/plain.png"))));
    QFile bad(m_dir.filePath(QStringLiteral("NvrPlayPage/corrupt.png")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    bad.close();
    SkinStore::instance()->setSkinRoot(m_dir.path());
}

void TestSkinMgr::cleanupTestCase()
{
    SkinStore::instance()->setSkinRoot(QString());
}

void TestSkinMgr::pictures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("index");
    QTest::addColumn<QSize>("expectedSize"); // invalid: a null pixmap
    QTest::addColumn<QColor>("expectedColor");

    QTest::newRow("whole file") << "strip.png" << QSize() << -1 << QSize(48, 24) << QColor(Qt::red);
    QTest::newRow("size without index") << "strip.png" << QSize(24, 24) << -1 << QSize(48, 24) << QColor(Qt::red);
    QTest::newRow("first tile") << "strip.png" << QSize(24, 24) << 0 << QSize(24, 24) << QColor(Qt::red);
    QTest::newRow("second tile") << "strip.png" << QSize(24, 24) << 1 << QSize(24, 24) << QColor(Qt::blue);
    QTest::newRow("tile past the strip") << "strip.png" << QSize(24, 24) << 2 << QSize() << QColor();
    QTest::newRow("tile taller than the strip") << "strip.png" << QSize(24, 32) << 0 << QSize() << QColor();
    QTest::newRow("missing file") << "nothing.png" << QSize() << -1 << QSize() << QColor();
    QTest::newRow("missing file, tile") << "nothing.png" << QSize(24, 24) << 1 << QSize() << QColor();
    QTest::newRow("corrupt file") << "corrupt.png" << QSize() << -1 << QSize() << QColor();
    QTest::newRow("outside the skin") << "../NvrPlayPage/strip.png" << QSize() << -1 << QSize() << QColor();
}

void TestSkinMgr::pictures()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    QFETCH(int, index);
    QFETCH(QSize, expectedSize);
    QFETCH(QColor, expectedColor);

    const QPixmap pixmap = zelSkinMgr()->getPixmap(QStringLiteral("NvrPlayPage"), file, size, index, -1);
    if (!expectedSize.isValid()) {
        QVERIFY(pixmap.isNull());
        return;
    }
    QCOMPARE(pixmap.size(), expectedSize);
    const QImage image = pixmap.toImage();
    QCOMPARE(image.pixelColor(0, 0), expectedColor);
    QCOMPARE(image.pixelColor(image.width() - 1, image.height() - 1),
             size.isValid() && index >= 0 ? expectedColor : QColor(Qt::blue));
}

void TestSkinMgr::cachedUntilRootChanges()
{
    SkinStore skin;
    skin.setSkinRoot(m_dir.path());
    QVERIFY(!skin.getPixmap(QStringLiteral("NvrPlayPage"), QStringLiteral("strip.png"), QSize(), -1, -1).isNull());
    // Decoded once: removing the file does not take the picture away.
    QTemporaryDir other;
    QVERIFY(QDir(other.path()).mkpath(QStringLiteral("NvrPlayPage")));
    QVERIFY(QFile::copy(m_dir.filePath(QStringLiteral("NvrPlayPage/strip.png")),
                        other.filePath(QStringLiteral("NvrPlayPage/strip.png"))));
    skin.setSkinRoot(other.path());
    QVERIFY(!skin.getPixmap(QStringLiteral("NvrPlayPage"), QStringLiteral("strip.png"), QSize(), -1, -1).isNull());
    QVERIFY(QFile::remove(other.filePath(QStringLiteral("NvrPlayPage/strip.png"))));
    QVERIFY(!skin.getPixmap(QStringLiteral("NvrPlayPage"), QStringLiteral("strip.png"), QSize(), -1, -1).isNull());
    skin.setSkinRoot(other.path());
    QVERIFY(skin.getPixmap(QStringLiteral("NvrPlayPage"), QStringLiteral("strip.png"), QSize(), -1, -1).isNull());
}

void TestSkinMgr::highDpiPictures()
{
    if (qApp->devicePixelRatio() <= 1.0)
        QSKIP("needs a device pixel ratio above 1 (run with QT_SCALE_FACTOR=2)");
    SkinStore skin;
    skin.setSkinRoot(m_dir.path());
    const QString category = QStringLiteral("NvrPlayPage");

    const QPixmap whole = skin.getPixmap(category, QStringLiteral("strip.png"), QSize(), -1, -1);
    QCOMPARE(whole.size(), QSize(96, 48));
    QCOMPARE(whole.devicePixelRatio(), 2.0);
    QCOMPARE(whole.toImage().pixelColor(0, 0), QColor(Qt::green));

    const QPixmap tile = skin.getPixmap(category, QStringLiteral("strip.png"), QSize(24, 24), 1, 0);
    QCOMPARE(tile.size(), QSize(48, 48));
    QCOMPARE(tile.devicePixelRatio(), 2.0);
    QCOMPARE(tile.toImage().pixelColor(47, 47), QColor(255, 255, 0));
    QVERIFY(skin.getPixmap(category, QStringLiteral("strip.png"), QSize(24, 24), 2, 0).isNull());

    // Without a high-DPI variant the ordinary picture serves.
    const QPixmap plain = skin.getPixmap(category, QStringLiteral("plain.png"), QSize(24, 24), 1, 0);
    QCOMPARE(plain.size(), QSize(24, 24));
    QCOMPARE(plain.toImage().pixelColor(0, 0), QColor(Qt::blue));
}

void TestSkinMgr::pictureLimits_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("4096 x 1024: at the side and byte limits") << QSize(4096, 1024) << int(QImage::Format_ARGB32) << true;
    QTest::newRow("2048 x 2048: at the byte limit") << QSize(2048, 2048) << int(QImage::Format_ARGB32) << true;
    QTest::newRow("4097 x 1: too wide") << QSize(4097, 1) << int(QImage::Format_ARGB32) << false;
    QTest::newRow("1 x 4097: too tall") << QSize(1, 4097) << int(QImage::Format_ARGB32) << false;
    QTest::newRow("4096 x 1025: over the byte limit") << QSize(4096, 1025) << int(QImage::Format_ARGB32) << false;
    // About 64 KB on disk, 2.1 GB once decoded.
    QTest::newRow("23000 x 23000, one bit") << QSize(23000, 23000) << int(QImage::Format_Mono) << false;
}

// The size is judged before decoding; a refused picture is null and takes no room in the cache.
void TestSkinMgr::pictureLimits()
{
    QFETCH(QSize, size);
    QFETCH(int, format);
    QFETCH(bool, loaded);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("NvrPlayPage")));
    writePicture(dir.filePath(QStringLiteral("NvrPlayPage/picture.png")), size, QImage::Format(format));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("NvrPlayPage/picture.png"))).size() < (1 << 20));

    SkinStore skin;
    skin.setSkinRoot(dir.path());
    const QPixmap pixmap = skin.getPixmap(QStringLiteral("NvrPlayPage"), QStringLiteral("picture.png"), QSize(), -1, -1);
    QCOMPARE(pixmap.isNull(), !loaded);
    if (loaded)
        QCOMPARE(pixmap.size(), size);
    QCOMPARE(skin.cacheBytes(), loaded ? qint64(size.width()) * size.height() * 4 : 0);
    // Asked again, it is not read again.
    QVERIFY(QFile::remove(dir.filePath(QStringLiteral("NvrPlayPage/picture.png"))));
    QCOMPARE(skin.getPixmap(QStringLiteral("NvrPlayPage"), QStringLiteral("picture.png"), QSize(), -1, -1).isNull(), !loaded);
}

// Pictures each within the limits still cannot fill the memory together.
void TestSkinMgr::cacheBudget()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("NvrPlayPage")));
    const QString first = dir.filePath(QStringLiteral("NvrPlayPage/0.png"));
    writePicture(first, QSize(2048, 2048), QImage::Format_ARGB32);
    for (int i = 1; i < 5; ++i)
        QVERIFY(QFile::copy(first, dir.filePath(QStringLiteral("NvrPlayPage/%1.png").arg(i))));

    SkinStore skin;
    skin.setSkinRoot(dir.path());
    auto picture = [&skin](int i) {
        return skin.getPixmap(QStringLiteral("NvrPlayPage"), QStringLiteral("%1.png").arg(i), QSize(), -1, -1);
    };
    for (int i = 0; i < 4; ++i)
        QVERIFY(!picture(i).isNull());
    QCOMPARE(skin.cacheBytes(), qint64(64) << 20);
    QVERIFY(picture(4).isNull());
    QCOMPARE(skin.cacheBytes(), qint64(64) << 20);
    // A new skin starts with an empty cache.
    skin.setSkinRoot(dir.path());
    QCOMPARE(skin.cacheBytes(), 0);
    QVERIFY(!picture(4).isNull());
}

QTEST_MAIN(TestSkinMgr)
#include "tst_skinmgr.moc"
