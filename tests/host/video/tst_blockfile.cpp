#include "blockfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

// Reads through whole kept blocks give the bytes a plain file read gives, wherever they fall.
class TestBlockFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsAsAPlainFile_data();
    void readsAsAPlainFile();
    void fileCutShortAfterOpening();
    void missingFileNamesWhy();

private:
    QTemporaryDir m_dir;
    QString m_path;
    QByteArray m_bytes;
};

void TestBlockFile::initTestCase()
{
    // Five blocks and a part, each byte telling its offset apart from its neighbours'.
    m_bytes.resize(5 * 65536 + 1234);
    for (int i = 0; i < m_bytes.size(); ++i)
        m_bytes[i] = char((i * 7 + i / 65536) & 0xff);
    m_path = m_dir.filePath(QStringLiteral("clip.bin"));
    QFile file(m_path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(m_bytes), qint64(m_bytes.size()));
}

void TestBlockFile::readsAsAPlainFile_data()
{
    QTest::addColumn<QList<qint64>>("reads"); // offset, length, offset, length ...
    QTest::newRow("small reads in one block") << QList<qint64>{0, 16, 8, 8, 100, 12};
    QTest::newRow("across a block's end") << QList<qint64>{65530, 20, 131070, 4};
    QTest::newRow("over several blocks") << QList<qint64>{1000, 3 * 65536};
    QTest::newRow("the file's end and past it") << QList<qint64>{qint64(5 * 65536 + 1200), 100, qint64(5 * 65536 + 2000), 10};
    QTest::newRow("back and forth, more places than are kept")
        << QList<qint64>{327000, 8, 0, 8, 200000, 8, 65536, 8, 327000, 8, 3, 5};
}

void TestBlockFile::readsAsAPlainFile()
{
    QFETCH(QList<qint64>, reads);
    BlockFile file(m_path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    QCOMPARE(file.size(), qint64(m_bytes.size()));
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i + 1 < reads.size(); i += 2) {
            const qint64 at = reads[i] + round * 4099 % 3;
            QVERIFY(file.seek(at));
            QCOMPARE(file.read(reads[i + 1]), m_bytes.mid(int(at), int(reads[i + 1])));
        }
    }
}

void TestBlockFile::fileCutShortAfterOpening()
{
    const QString path = m_dir.filePath(QStringLiteral("cut.bin"));
    QVERIFY(QFile::copy(m_path, path));
    BlockFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(::truncate(QFile::encodeName(path).constData(), 1000) == 0);
    QCOMPARE(file.read(10), m_bytes.left(10));
    QVERIFY(file.seek(200000));
    QVERIFY(file.read(10).isEmpty());
    QVERIFY(!file.errorString().isEmpty());
}

void TestBlockFile::missingFileNamesWhy()
{
    BlockFile file(m_dir.filePath(QStringLiteral("gone.bin")));
    QVERIFY(!file.open(QIODevice::ReadOnly));
    QVERIFY(!file.errorString().isEmpty());
    BlockFile written(m_path);
    QVERIFY(!written.open(QIODevice::ReadWrite));
}

QTEST_GUILESS_MAIN(TestBlockFile)

#include "tst_blockfile.moc"
