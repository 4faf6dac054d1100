#include "exportmanifest.h"

#include "installationkey.h"
#include "newfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

const char kFormat[] = "nvrplayback-export-manifest";
const int kVersion = 1;
const int kMaxFiles = 100000;
// "job (2)" and so on up to this number.
const int kMaxJobAttempts = 100;

QString timeText(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QDateTime timeOf(const QJsonValue &value)
{
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

} // namespace

QString ExportManifest::manifestName(const QString &job)
{
    return job + QStringLiteral(".manifest.json");
}

QString ExportManifest::signatureName(const QString &job)
{
    return manifestName(job) + QStringLiteral(".sig");
}

QString ExportManifest::publicKeyName(const QString &job)
{
    return job + QStringLiteral(".manifest.pub.pem");
}

bool ExportManifest::hashFile(const QString &folder, File *file, QString *error)
{
    const QString path = folder + QLatin1Char('/') + file->name;
    if (!NewFile::isPlainName(file->name)) {
        *error = QStringLiteral("%1: not a file name inside the folder").arg(path);
        return false;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *error = fd < 0 ? QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)))
                        : QStringLiteral("%1: not a regular file").arg(path);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    // OpenSSL's SHA-256 uses the processor's instructions for it: several times Qt's own.
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    bool ok = context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
    std::vector<unsigned char> buffer(1 << 20);
    qint64 size = 0;
    while (ok) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
            ok = false;
            break;
        }
        if (got == 0)
            break;
        size += got;
        ok = EVP_DigestUpdate(context, buffer.data(), size_t(got)) == 1;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    ok = ok && EVP_DigestFinal_ex(context, digest, &digestSize) == 1;
    EVP_MD_CTX_free(context);
    ::close(fd);
    if (!ok) {
        if (error->isEmpty())
            *error = QStringLiteral("%1: the file could not be hashed").arg(path);
        return false;
    }
    file->size = size;
    file->sha256 = QByteArray(reinterpret_cast<const char *>(digest), int(digestSize));
    return true;
}

bool ExportManifest::hashFiles(const QString &folder, QVector<File> *files, QString *error)
{
    // A job's files are as many as its cameras: one thread each, as many as there are cores.
    const int count = int(files->size());
    const int threads = std::max(1, std::min<int>(count, int(std::thread::hardware_concurrency())));
    std::vector<QString> errors(static_cast<size_t>(count));
    File *const first = files->data(); // detached here, once, not by each thread
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i = next++; i < count; i = next++)
            hashFile(folder, first + i, &errors[size_t(i)]);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread &thread : pool)
        thread.join();
    for (const QString &why : errors) {
        if (!why.isEmpty()) {
            *error = why;
            return false;
        }
    }
    return true;
}

QByteArray ExportManifest::toJson() const
{
    QJsonArray list;
    for (const File &file : files) {
        QJsonObject entry;
        entry.insert(QStringLiteral("file"), file.name);
        entry.insert(QStringLiteral("camera"), file.camera);
        entry.insert(QStringLiteral("sourceKind"), file.sourceKind);
        entry.insert(QStringLiteral("source"), file.source);
        entry.insert(QStringLiteral("recording"), file.recordingToken);
        entry.insert(QStringLiteral("firstFrame"), timeText(file.firstFrame));
        entry.insert(QStringLiteral("lastFrame"), timeText(file.lastFrame));
        // As text: JSON numbers lose precision beyond 2^53 in many readers.
        entry.insert(QStringLiteral("size"), QString::number(file.size));
        entry.insert(QStringLiteral("sha256"), QString::fromLatin1(file.sha256.toHex()));
        list.append(entry);
    }
    QJsonObject root;
    root.insert(QStringLiteral("format"), QLatin1String(kFormat));
    root.insert(QStringLiteral("version"), kVersion);
    root.insert(QStringLiteral("job"), job);
    root.insert(QStringLiteral("exported"), timeText(exported));
    root.insert(QStringLiteral("program"), program);
    root.insert(QStringLiteral("host"), host);
    if (rangeFrom.isValid() && rangeTo.isValid()) {
        QJsonObject range;
        range.insert(QStringLiteral("from"), timeText(rangeFrom));
        range.insert(QStringLiteral("to"), timeText(rangeTo));
        root.insert(QStringLiteral("range"), range);
    }
    root.insert(QStringLiteral("files"), list);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool ExportManifest::fromJson(const QByteArray &json, ExportManifest *manifest, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        *error = QStringLiteral("not JSON (%1 at byte %2)").arg(parseError.errorString()).arg(parseError.offset);
        return false;
    }
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("format")).toString() != QLatin1String(kFormat)
        || root.value(QStringLiteral("version")).toInt() != kVersion) {
        *error = QStringLiteral("not an export manifest of version %1").arg(kVersion);
        return false;
    }
    const QJsonArray list = root.value(QStringLiteral("files")).toArray();
    if (list.size() > kMaxFiles) {
        *error = QStringLiteral("more than %1 files").arg(kMaxFiles);
        return false;
    }
    manifest->job = root.value(QStringLiteral("job")).toString();
    manifest->exported = timeOf(root.value(QStringLiteral("exported")));
    manifest->program = root.value(QStringLiteral("program")).toString();
    manifest->host = root.value(QStringLiteral("host")).toString();
    const QJsonObject range = root.value(QStringLiteral("range")).toObject();
    manifest->rangeFrom = timeOf(range.value(QStringLiteral("from")));
    manifest->rangeTo = timeOf(range.value(QStringLiteral("to")));
    manifest->files.clear();
    for (const QJsonValue &value : list) {
        const QJsonObject entry = value.toObject();
        File file;
        file.name = entry.value(QStringLiteral("file")).toString();
        file.camera = entry.value(QStringLiteral("camera")).toString();
        file.sourceKind = entry.value(QStringLiteral("sourceKind")).toString();
        file.source = entry.value(QStringLiteral("source")).toString();
        file.recordingToken = entry.value(QStringLiteral("recording")).toString();
        file.firstFrame = timeOf(entry.value(QStringLiteral("firstFrame")));
        file.lastFrame = timeOf(entry.value(QStringLiteral("lastFrame")));
        bool sizeOk = false;
        file.size = entry.value(QStringLiteral("size")).toString().toLongLong(&sizeOk);
        const QString hash = entry.value(QStringLiteral("sha256")).toString();
        file.sha256 = QByteArray::fromHex(hash.toLatin1());
        if (!sizeOk || file.size < 0 || file.sha256.size() != 32 || hash.size() != 64) {
            *error = QStringLiteral("the entry of \"%1\" has no valid size or SHA-256").arg(file.name);
            return false;
        }
        manifest->files.append(file);
    }
    return true;
}

bool ExportManifest::write(const QString &folder, const InstallationKey &key, QString *error) const
{
    const QByteArray json = toJson();
    const QByteArray signature = key.sign(json);
    if (signature.isEmpty()) {
        *error = QStringLiteral("%1: the manifest could not be signed").arg(folder + QLatin1Char('/') + manifestName(job));
        return false;
    }
    // The manifest goes last: a job whose manifest is there has its signature and key too.
    const QString names[] = {publicKeyName(job), signatureName(job), manifestName(job)};
    const QByteArray contents[] = {key.publicKeyPem(), signature.toBase64() + '\n', json};
    for (int i = 0; i < 3; ++i) {
        if (!NewFile::write(folder, names[i], contents[i], NewFile::Shared, error)) {
            for (int j = 0; j < i; ++j)
                QFile::remove(folder + QLatin1Char('/') + names[j]);
            return false;
        }
    }
    return true;
}

bool ExportManifest::writeNew(const QString &folder, const InstallationKey &key, const QString &base, QString *error)
{
    error->clear();
    for (int attempt = 1; attempt <= kMaxJobAttempts; ++attempt) {
        job = attempt == 1 ? base : QStringLiteral("%1 (%2)").arg(base).arg(attempt);
        bool taken = false;
        for (const QString &name : {manifestName(job), signatureName(job), publicKeyName(job)}) {
            const QFileInfo info(QDir(folder).filePath(name));
            taken = taken || info.exists() || info.isSymLink();
        }
        if (!taken && write(folder, key, error))
            return true;
    }
    if (error->isEmpty())
        *error = QStringLiteral("%1: no free name for the manifest").arg(folder);
    return false;
}
