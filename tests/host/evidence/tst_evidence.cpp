/*
 * Checks the evidence kept with exported recordings: a signing key per installation, files that
 * are created but never overwritten, and a signed manifest of sizes and SHA-256 hashes. Each test
 * starts from init(), with a fresh temporary directory, an exports folder and a key path where
 * nothing exists yet. makeExport() creates the key there, writes two files, hashes them and signs
 * their manifest. verifyFolder() then does one kind of damage per data row and compares the
 * verifier's verdict and wording. Key, manifest and verifier meet only through the folders m_keys
 * and m_exports.
 */
#include "exportmanifest.h"
#include "installationkey.h"
#include "manifestverifier.h"
#include "newfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The checks return from this helper alone, so a caller runs on after a failure, though QtTest
// still marks the test as failed. The file is closed when it goes out of scope, so the data can be
// read back at once.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), qint64(data.size()));
}

// A file that cannot be opened reads as empty. The comparisons here expect some content, so an
// absent file fails them too.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// lstat looks at a link itself and not at its target. The mask drops the file type: 0100600
// becomes 0600. A path that cannot be examined gives 0.
mode_t modeOf(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

} // namespace

class TestEvidence : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void keyIsCreatedOnceForTheOwnerAlone();
    void keyThatOthersMayReadIsRefused();
    void newFileNeverReplacesNorFollowsLinks();
    void verifyFolder_data();
    void verifyFolder();
    void manifestNamesOutsideTheFolderAreRefused();
    void filesHashedTogether();

private:
    // Two exported files and the job's signed manifest in m_exports.
    void makeExport();

    // Held by pointer so that init() can replace it; the old QTemporaryDir removes its folder when
    // it is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_keys;
    QString m_exports;
};

// QtTest calls this before each test and before each data row, so no row sees the damage done by
// another.
void TestEvidence::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    // Only named here. Neither config nor evidence exists yet, so the first loadOrCreate() has to
    // make both levels.
    m_keys = m_dir->filePath(QStringLiteral("config/evidence"));
    m_exports = m_dir->filePath(QStringLiteral("exports"));
    QVERIFY(QDir().mkpath(m_exports));
}

void TestEvidence::makeExport()
{
    QString error;
    const auto key = InstallationKey::loadOrCreate(m_keys, &error);
    QVERIFY2(key, qPrintable(error));
    // Large enough for the damage done later: offset 5000 lies inside, and cutting to 99999 takes
    // away exactly one byte.
    writeFile(m_exports + QStringLiteral("/Gate_0800.mp4"), QByteArray(100000, 'g'));
    writeFile(m_exports + QStringLiteral("/Yard_0800.mp4"), QByteArray("yard video"));

    ExportManifest manifest;
    manifest.job = QStringLiteral("job1");
    manifest.exported = QDateTime(QDate(2026, 12, 25), QTime(9, 0), Qt::UTC);
    manifest.program = QStringLiteral("nvrplayback 1.0");
    manifest.host = QStringLiteral("desk");
    // The 250 ms are there on purpose: the "range" row looks for them in the JSON, and the
    // "resign" row checks that they survive being read back.
    manifest.rangeFrom = QDateTime(QDate(2026, 12, 24), QTime(8, 0, 0, 250), Qt::UTC);
    manifest.rangeTo = manifest.rangeFrom.addSecs(59);
    for (const char *name : {"Gate_0800.mp4", "Yard_0800.mp4"}) {
        ExportManifest::File file;
        file.name = QString::fromLatin1(name);
        // The part before the first underscore: Gate_0800.mp4 gives Gate.
        file.camera = file.name.section(QLatin1Char('_'), 0, 0);
        file.sourceKind = QStringLiteral("folder");
        file.source = QStringLiteral("/srv/recordings");
        file.firstFrame = QDateTime(QDate(2026, 12, 24), QTime(8, 0), Qt::UTC);
        file.lastFrame = file.firstFrame.addSecs(59);
        // The entry is found by its name below the folder, so the name has to be set before the
        // call.
        QVERIFY2(ExportManifest::hashFile(m_exports, &file, &error), qPrintable(error));
        manifest.files.append(file);
    }
    // Leaves job1.manifest.json, its .sig and job1.manifest.pub.pem beside the exported files.
    QVERIFY2(manifest.write(m_exports, *key, &error), qPrintable(error));
}

void TestEvidence::keyIsCreatedOnceForTheOwnerAlone()
{
    QString error;
    // Has to come before loadOrCreate(): load() must fail where there is no key, and not make one.
    QVERIFY(!InstallationKey::load(m_keys, &error));
    const auto first = InstallationKey::loadOrCreate(m_keys, &error);
    QVERIFY2(first, qPrintable(error));
    const QString keyFile = m_keys + QStringLiteral("/signing-key.pem");
    QCOMPARE(modeOf(keyFile), mode_t(0600));
    QCOMPARE(modeOf(m_keys), mode_t(0700));

    const auto again = InstallationKey::loadOrCreate(m_keys, &error);
    QVERIFY2(again, qPrintable(error));
    // The same public key twice shows that the second call read the stored key. Below, again signs
    // and first's public key verifies, which ties the private halves together as well.
    QCOMPARE(again->publicKeyPem(), first->publicKeyPem());
    QVERIFY(!InstallationKey::fingerprint(first->publicKeyPem()).isEmpty());

    const QByteArray data("what was exported");
    const QByteArray signature = again->sign(data);
    QCOMPARE(signature.size(), 64);
    QVERIFY2(InstallationKey::verify(first->publicKeyPem(), data, signature, &error), qPrintable(error));
    // One byte more than what was signed has to break the signature.
    QVERIFY(!InstallationKey::verify(first->publicKeyPem(), data + '.', signature, &error));
    // The public part never carries the private one.
    QVERIFY(!first->publicKeyPem().contains("PRIVATE"));
}

void TestEvidence::keyThatOthersMayReadIsRefused()
{
    QString error;
    QVERIFY(InstallationKey::loadOrCreate(m_keys, &error));
    const QString keyFile = m_keys + QStringLiteral("/signing-key.pem");
    // 0644 adds reading for group and others to the 0600 the key was created with.
    QVERIFY(::chmod(QFile::encodeName(keyFile).constData(), 0644) == 0);
    QVERIFY(!InstallationKey::loadOrCreate(m_keys, &error));
    // The user has to mend this by hand, so the message must name both the file and the command.
    QVERIFY2(error.contains(keyFile) && error.contains(QLatin1String("chmod 600")), qPrintable(error));
    // Refused, and not quietly replaced by a new key.
    QCOMPARE(modeOf(keyFile), mode_t(0644));

    // A link at the key's name is not followed.
    QVERIFY(QFile::remove(keyFile));
    writeFile(m_dir->filePath(QStringLiteral("elsewhere.pem")), QByteArray("x"));
    // The first argument is the target and the second the link, so the link now stands where the
    // key is looked for.
    QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("elsewhere.pem")), keyFile));
    QVERIFY(!InstallationKey::loadOrCreate(m_keys, &error));
    QVERIFY2(error.contains(keyFile), qPrintable(error));
}

void TestEvidence::newFileNeverReplacesNorFollowsLinks()
{
    QString error;
    const QString other = m_dir->filePath(QStringLiteral("other.txt"));
    writeFile(other, QByteArray("keep me"));
    QVERIFY(QFile::link(other, m_exports + QStringLiteral("/link.json")));
    // An ordinary open for writing would go through the link and empty other.txt, which is why its
    // content is compared afterwards.
    QVERIFY(!NewFile::write(m_exports, QStringLiteral("link.json"), "new", NewFile::Shared, &error));
    QVERIFY2(error.contains(QLatin1String("already exists")), qPrintable(error));
    QCOMPARE(readFile(other), QByteArray("keep me"));

    writeFile(m_exports + QStringLiteral("/taken.json"), QByteArray("old"));
    QVERIFY(!NewFile::write(m_exports, QStringLiteral("taken.json"), "new", NewFile::Shared, &error));
    QCOMPARE(readFile(m_exports + QStringLiteral("/taken.json")), QByteArray("old"));

    // Joined to the exports folder this name would land one level up, in m_dir, so that is where
    // the next line looks.
    QVERIFY(!NewFile::write(m_exports, QStringLiteral("../escape.json"), "new", NewFile::Shared, &error));
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("escape.json"))));

    // A plain new name works in the same folder, so the refusals above came from the names and not
    // from the folder.
    QVERIFY2(NewFile::write(m_exports, QStringLiteral("fresh.json"), "new", NewFile::Shared, &error),
             qPrintable(error));
    QCOMPARE(readFile(m_exports + QStringLiteral("/fresh.json")), QByteArray("new"));
    // No part file is left behind, whatever the outcome.
    QCOMPARE(QDir(m_exports).entryList(QStringList(QStringLiteral("*.part")), QDir::Files | QDir::Hidden),
             QStringList());
}

// change picks the branch of verifyFolder() that does the damage, holds is the verdict, and
// expected is a piece of the report's text. A new value of change needs a branch there, or the row
// runs on an undamaged export.
void TestEvidence::verifyFolder_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("holds");
    QTest::addColumn<QString>("expected");

    // The status word fills eight columns, as CHANGED and MISSING do with one blank, so the file
    // names line up.
    QTest::newRow("untouched") << QString() << true << QStringLiteral("OK      Yard_0800.mp4");
    QTest::newRow("a byte of a file changed") << QStringLiteral("byte") << false
                                              << QStringLiteral("CHANGED Gate_0800.mp4");
    QTest::newRow("a file cut short") << QStringLiteral("truncate") << false
                                      << QStringLiteral("CHANGED Gate_0800.mp4: 99999 bytes");
    QTest::newRow("a file removed") << QStringLiteral("remove") << false << QStringLiteral("MISSING Yard_0800.mp4");
    QTest::newRow("the manifest changed") << QStringLiteral("manifest") << false
                                          << QStringLiteral("signature does not match");
    // The verdict is true because the files match a manifest that is properly signed. What tells
    // the foreign key is the note about this installation's key, compared at the end of
    // verifyFolder().
    QTest::newRow("manifest and key replaced by another key's") << QStringLiteral("resign") << true
                                                                  << QStringLiteral("signature holds");
    QTest::newRow("the range moved") << QStringLiteral("range") << false << QStringLiteral("signature does not match");
    QTest::newRow("the signature removed") << QStringLiteral("nosig") << false << QStringLiteral("no signature");
}

void TestEvidence::verifyFolder()
{
    QFETCH(QString, change);
    QFETCH(bool, holds);
    QFETCH(QString, expected);
    makeExport();
    const QString gate = m_exports + QStringLiteral("/Gate_0800.mp4");
    const QString manifestFile = m_exports + QStringLiteral("/job1.manifest.json");
    if (change == QLatin1String("byte")) {
        QFile file(gate);
        // ReadWrite keeps the content, where WriteOnly would truncate. One g becomes x and the
        // size stays 100000, so only the hash can tell.
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.seek(5000);
        file.write("x");
    } else if (change == QLatin1String("truncate")) {
        QVERIFY(QFile::resize(gate, 99999));
    } else if (change == QLatin1String("remove")) {
        QVERIFY(QFile::remove(m_exports + QStringLiteral("/Yard_0800.mp4")));
    } else if (change == QLatin1String("manifest")) {
        QByteArray json = readFile(manifestFile);
        // Yarn is as long as Yard and the JSON stays well formed, which leaves the signature to
        // object.
        json.replace("Yard", "Yarn");
        QVERIFY(QFile::remove(manifestFile));
        writeFile(manifestFile, json);
    } else if (change == QLatin1String("range")) {
        QByteArray json = readFile(manifestFile);
        // Without this check a changed time format would let the replacement find nothing, and the
        // row would test an untouched manifest.
        QVERIFY(json.contains("2026-12-24T08:00:00.250Z"));
        json.replace("2026-12-24T08:00:00.250Z", "2026-12-24T08:00:01.250Z");
        QVERIFY(QFile::remove(manifestFile));
        writeFile(manifestFile, json);
    } else if (change == QLatin1String("nosig")) {
        QVERIFY(QFile::remove(manifestFile + QStringLiteral(".sig")));
    } else if (change == QLatin1String("resign")) {
        // Anyone can sign with a key of their own: the manifest holds, but the key is not ours.
        QString error;
        const auto foreign = InstallationKey::loadOrCreate(m_dir->filePath(QStringLiteral("foreign")), &error);
        QVERIFY(foreign);
        ExportManifest manifest;
        QVERIFY(ExportManifest::fromJson(readFile(manifestFile), &manifest, &error));
        // Read back to the millisecond, so that the manifest signed anew still tells it.
        QCOMPARE(manifest.rangeFrom, QDateTime(QDate(2026, 12, 24), QTime(8, 0, 0, 250), Qt::UTC));
        QCOMPARE(manifest.rangeTo, manifest.rangeFrom.addSecs(59));
        // All three go first, so that whatever the verifier finds was written with the foreign
        // key.
        for (const char *suffix : {".manifest.json", ".manifest.json.sig", ".manifest.pub.pem"})
            QVERIFY(QFile::remove(m_exports + QStringLiteral("/job1") + QLatin1String(suffix)));
        QVERIFY(manifest.write(m_exports, *foreign, &error));
    }

    const ManifestVerifier::Report report = ManifestVerifier::verifyFolder(m_exports, m_keys);
    const QString text = report.lines.join(QLatin1Char('\n'));
    QCOMPARE(report.holds, holds);
    QVERIFY2(text.contains(expected), qPrintable(text));
    // The note is expected in the four rows where the manifest and its signature by our own key
    // are untouched, even if the files are not.
    QCOMPARE(text.contains(QLatin1String("(this installation's key)")), change.isEmpty() || change == QLatin1String("byte")
                 || change == QLatin1String("truncate") || change == QLatin1String("remove"));
}

void TestEvidence::manifestNamesOutsideTheFolderAreRefused()
{
    QString error;
    const auto key = InstallationKey::loadOrCreate(m_keys, &error);
    QVERIFY(key);
    const QString secret = m_dir->filePath(QStringLiteral("secret.txt"));
    writeFile(secret, QByteArray("not exported"));

    // A signed manifest that names a file outside its folder, as a hostile one would.
    ExportManifest manifest;
    manifest.job = QStringLiteral("evil");
    ExportManifest::File file;
    file.name = QStringLiteral("../secret.txt");
    // Size and hash are right for secret.txt, whose text is 12 bytes long. A verifier that
    // followed the name would find a match, so only refusing the name gives MISSING.
    file.size = 12;
    file.sha256 = QCryptographicHash::hash("not exported", QCryptographicHash::Sha256);
    manifest.files.append(file);
    QVERIFY(manifest.write(m_exports, *key, &error));

    const ManifestVerifier::Report report = ManifestVerifier::verifyFolder(m_exports, m_keys);
    QVERIFY(!report.holds);
    QVERIFY2(report.lines.join(QLatin1Char('\n')).contains(QLatin1String("MISSING ../secret.txt: ")),
             qPrintable(report.lines.join(QLatin1Char('\n'))));

    // The config folder exists and holds just the key folder. A folder with nothing to verify must
    // not count as holding.
    const ManifestVerifier::Report empty = ManifestVerifier::verifyFolder(m_dir->filePath(QStringLiteral("config")), m_keys);
    QVERIFY(!empty.holds);
    QVERIFY(empty.lines.join(QLatin1Char('\n')).contains(QLatin1String("no export manifest")));
}

// Several files hashed at once, each of them as a reference implementation hashes it: sizes
// about the reader's buffer and none; a link or a missing file fails the whole, named.
void TestEvidence::filesHashedTogether()
{
    // 1 << 20 is 1048576, so the sizes are 0, 10, 1048575, 1048576 and 3145745 bytes.
    const QVector<QByteArray> contents{QByteArray(), QByteArray("yard video"), QByteArray((1 << 20) - 1, 'a'),
                                       QByteArray(1 << 20, 'b'), QByteArray((1 << 20) * 3 + 17, 'c')};
    QVector<ExportManifest::File> files;
    for (int i = 0; i < contents.size(); ++i) {
        ExportManifest::File file;
        file.name = QStringLiteral("cam%1.mp4").arg(i);
        writeFile(m_exports + QLatin1Char('/') + file.name, contents[i]);
        files.append(file);
    }
    QString error;
    QVERIFY2(ExportManifest::hashFiles(m_exports, &files, &error), qPrintable(error));
    for (int i = 0; i < contents.size(); ++i) {
        // Results are compared by index, so hashing several files at once must not change their
        // order.
        QCOMPARE(files[i].size, qint64(contents[i].size()));
        QCOMPARE(files[i].sha256.toHex(), QCryptographicHash::hash(contents[i], QCryptographicHash::Sha256).toHex());
    }

    QVERIFY(QFile::link(m_exports + QStringLiteral("/cam1.mp4"), m_exports + QStringLiteral("/linked.mp4")));
    for (const QString &wrong : {QStringLiteral("linked.mp4"), QStringLiteral("gone.mp4")}) {
        // A fresh copy each round, so that the bad name of one round does not reach the next.
        // Entry 2 has good files on both sides of it.
        QVector<ExportManifest::File> some = files;
        some[2].name = wrong;
        error.clear();
        QVERIFY(!ExportManifest::hashFiles(m_exports, &some, &error));
        QVERIFY2(error.startsWith(m_exports + QLatin1Char('/') + wrong + QStringLiteral(": ")), qPrintable(error));
    }
}

QTEST_GUILESS_MAIN(TestEvidence)

#include "tst_evidence.moc"
