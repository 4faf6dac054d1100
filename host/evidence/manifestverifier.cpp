/*
 * Turns a folder of exported files into a verdict and a list of report lines. verifyFolder finds
 * the manifests by name and hands them one by one to verifyManifest, which loads the manifest, its
 * signature and its public key through readBounded. The signature is checked over the raw bytes
 * before they are parsed, and only after that are the listed files hashed. A single failure makes
 * the whole verdict false.
 */
#include "manifestverifier.h"

#include "exportmanifest.h"
#include "installationkey.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// These bound what is read into memory at once; a file of exactly the limit, 67108864 or 16384
// bytes, still passes.
const qint64 kMaxManifestSize = 64 * 1024 * 1024;
const qint64 kMaxSideFileSize = 16 * 1024;

// A small file beside the manifests, never through a link, at most maxSize bytes.
bool readBounded(const QString &path, qint64 maxSize, QByteArray *data, QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    // The checks look at the open descriptor, not the path, so they hold for the very file that is
    // read below.
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxSize) {
        *error = fd < 0 ? QString::fromLocal8Bit(strerror(errno))
                        : (S_ISREG(info.st_mode) ? QStringLiteral("larger than %1 bytes").arg(maxSize)
                                                 : QStringLiteral("not a regular file"));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    QFile file;
    // Once this succeeds the QFile closes the descriptor itself; until then that is left to this
    // function.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = file.errorString();
        return false;
    }
    *data = file.read(maxSize + 1);
    return true;
}

// The name for an empty job is the bare suffix, and its length is cut off the end: with a suffix
// of 14 characters, a name of 20 leaves the first 6. The name must end in that suffix, as the
// pattern in verifyFolder ensures.
QString jobOf(const QString &manifestFile)
{
    return manifestFile.left(manifestFile.size() - ExportManifest::manifestName(QString()).size());
}

bool verifyManifest(const QString &folder, const QString &manifestFile, const QString &ownFingerprint,
                    QStringList *lines)
{
    const QString job = jobOf(manifestFile);
    const QString at = folder + QLatin1Char('/');
    QByteArray json, signature, publicKey;
    QString error;
    if (!readBounded(at + manifestFile, kMaxManifestSize, &json, &error)) {
        lines->append(QStringLiteral("FAILED  %1: %2").arg(manifestFile, error));
        return false;
    }
    if (!readBounded(at + ExportManifest::signatureName(job), kMaxSideFileSize, &signature, &error)) {
        lines->append(QStringLiteral("FAILED  %1: no signature (%2)").arg(manifestFile, error));
        return false;
    }
    if (!readBounded(at + ExportManifest::publicKeyName(job), kMaxSideFileSize, &publicKey, &error)) {
        lines->append(QStringLiteral("FAILED  %1: no public key (%2)").arg(manifestFile, error));
        return false;
    }
    if (!InstallationKey::verify(publicKey, json, QByteArray::fromBase64(signature.trimmed()), &error)) {
        lines->append(QStringLiteral("FAILED  %1: %2; the manifest was changed or signed by another key")
                          .arg(manifestFile, error));
        return false;
    }
    // The signature shows only that manifest and key belong together; the fingerprint tells whose
    // key it is.
    const QString fingerprint = InstallationKey::fingerprint(publicKey);
    lines->append(QStringLiteral("OK      %1: signature holds, key %2%3")
                      .arg(manifestFile, fingerprint,
                           fingerprint == ownFingerprint ? QStringLiteral(" (this installation's key)")
                                                         : QString()));

    ExportManifest manifest;
    if (!ExportManifest::fromJson(json, &manifest, &error)) {
        lines->append(QStringLiteral("FAILED  %1: %2").arg(manifestFile, error));
        return false;
    }
    bool holds = true;
    for (const ExportManifest::File &listed : manifest.files) {
        // Hashing works on a copy, so the listed size and hash stay for comparison. A bad file
        // does not end the loop: the rest still get their lines.
        ExportManifest::File found = listed;
        if (!ExportManifest::hashFile(folder, &found, &error)) {
            lines->append(QStringLiteral("MISSING %1: %2").arg(listed.name, error));
            holds = false;
        } else if (found.size != listed.size) {
            lines->append(QStringLiteral("CHANGED %1: %2 bytes, the manifest says %3")
                              .arg(listed.name).arg(found.size).arg(listed.size));
            holds = false;
        } else if (found.sha256 != listed.sha256) {
            lines->append(QStringLiteral("CHANGED %1: its SHA-256 differs from the manifest's").arg(listed.name));
            holds = false;
        } else {
            lines->append(QStringLiteral("OK      %1").arg(listed.name));
        }
    }
    return holds;
}

} // namespace

ManifestVerifier::Report ManifestVerifier::verifyFolder(const QString &folder, const QString &installationKeyFolder)
{
    Report report;
    // Hidden and system entries are listed too, so that a manifest with a leading dot or a broken
    // link gets a line instead of being passed over.
    const QStringList manifests = QDir(folder).entryList(
        QStringList(QStringLiteral("*") + ExportManifest::manifestName(QString())),
        QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    if (manifests.isEmpty()) {
        report.lines.append(QStringLiteral("FAILED  %1: no export manifest in the folder").arg(folder));
        return report;
    }
    QString ownFingerprint;
    QString error;
    // Without a key of its own the check goes on; the report then just cannot mark a manifest as
    // this installation's.
    if (const auto own = InstallationKey::load(installationKeyFolder, &error))
        ownFingerprint = InstallationKey::fingerprint(own->publicKeyPem());
    report.holds = true;
    // The call stands left of && so that it runs even after a failure: with results false then
    // true, both manifests are reported and holds stays false.
    for (const QString &manifest : manifests)
        report.holds = verifyManifest(folder, manifest, ownFingerprint, &report.lines) && report.holds;
    return report;
}
