#include "skinmgr.h"

#include <QDir>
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

private:
    QTemporaryDir m_dir;
};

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
    zelSkinMgr()->setSkinRoot(m_dir.path());
}

void TestSkinMgr::cleanupTestCase()
{
    zelSkinMgr()->setSkinRoot(QString());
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
    SkinMgr skin;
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
    SkinMgr skin;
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

QTEST_MAIN(TestSkinMgr)
#include "tst_skinmgr.moc"
