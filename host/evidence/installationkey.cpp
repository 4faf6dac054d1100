#include "installationkey.h"

#include "newfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kKeyFile[] = "signing-key.pem";
const qint64 kMaxPemSize = 16 * 1024;

struct BioDeleter
{
    void operator()(BIO *bio) const { BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, BioDeleter>;

struct KeyDeleter
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;

struct MdContextDeleter
{
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};
using MdContext = std::unique_ptr<EVP_MD_CTX, MdContextDeleter>;

QByteArray bioBytes(BIO *bio)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? QByteArray(data, int(size)) : QByteArray();
}

Key publicKeyOf(const QByteArray &pem)
{
    if (pem.isEmpty() || pem.size() > kMaxPemSize)
        return nullptr;
    Bio bio(BIO_new_mem_buf(pem.constData(), pem.size()));
    Key key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        return nullptr;
    return key;
}

// The key file as this user alone may have written it: a regular file of ours that nobody
// else can read or change, and small.
bool readKeyFile(const QString &path, QByteArray *pem, QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        *error = QStringLiteral("%1: not a file of this user").arg(path);
        return false;
    }
    if (info.st_mode & (S_IRWXG | S_IRWXO)) {
        ::close(fd);
        *error = QStringLiteral("%1: other users may read or change the signing key; "
                                "allow its owner alone (chmod 600)").arg(path);
        return false;
    }
    if (info.st_size > kMaxPemSize) {
        ::close(fd);
        *error = QStringLiteral("%1: too large for a signing key").arg(path);
        return false;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    *pem = file.read(kMaxPemSize + 1);
    return true;
}

} // namespace

InstallationKey::InstallationKey(EVP_PKEY *key)
    : m_key(key)
{
}

InstallationKey::~InstallationKey()
{
    EVP_PKEY_free(m_key);
}

QString InstallationKey::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/evidence");
}

std::unique_ptr<InstallationKey> InstallationKey::load(const QString &folder, QString *error)
{
    const QString path = folder + QLatin1Char('/') + QLatin1String(kKeyFile);
    QByteArray pem;
    if (!readKeyFile(path, &pem, error))
        return nullptr;
    Bio bio(BIO_new_mem_buf(pem.constData(), pem.size()));
    Key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
        *error = QStringLiteral("%1: not an Ed25519 private key").arg(path);
        return nullptr;
    }
    return std::unique_ptr<InstallationKey>(new InstallationKey(key.release()));
}

std::unique_ptr<InstallationKey> InstallationKey::loadOrCreate(const QString &folder, QString *error)
{
    const QString path = folder + QLatin1Char('/') + QLatin1String(kKeyFile);
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0)
        return load(folder, error);

    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("%1: cannot create the folder").arg(folder);
        return nullptr;
    }
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    Bio bio(BIO_new(BIO_s_mem()));
    if (!key || !bio || !PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr)) {
        *error = QStringLiteral("%1: the signing key could not be made").arg(path);
        return nullptr;
    }
    QString writeError;
    if (!NewFile::write(folder, QLatin1String(kKeyFile), bioBytes(bio.get()), NewFile::OwnerOnly, &writeError)) {
        // Another start made it first: that one is the installation's key.
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0)
            return load(folder, error);
        *error = writeError;
        return nullptr;
    }
    return std::unique_ptr<InstallationKey>(new InstallationKey(key.release()));
}

QByteArray InstallationKey::sign(const QByteArray &data) const
{
    MdContext context(EVP_MD_CTX_new());
    unsigned char signature[64];
    size_t size = sizeof signature;
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key) != 1
        || EVP_DigestSign(context.get(), signature, &size,
                          reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size())) != 1)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(signature), int(size));
}

QByteArray InstallationKey::publicKeyPem() const
{
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || !PEM_write_bio_PUBKEY(bio.get(), m_key))
        return QByteArray();
    return bioBytes(bio.get());
}

QString InstallationKey::fingerprint(const QByteArray &publicKeyPem)
{
    const Key key = publicKeyOf(publicKeyPem);
    unsigned char raw[32];
    size_t size = sizeof raw;
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), raw, &size) != 1)
        return QString();
    const QByteArray digest = QCryptographicHash::hash(QByteArray(reinterpret_cast<const char *>(raw), int(size)),
                                                       QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex(':'));
}

bool InstallationKey::verify(const QByteArray &publicKeyPem, const QByteArray &data,
                             const QByteArray &signature, QString *error)
{
    const Key key = publicKeyOf(publicKeyPem);
    if (!key) {
        *error = QStringLiteral("not an Ed25519 public key");
        return false;
    }
    MdContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        *error = QStringLiteral("the signature cannot be checked");
        return false;
    }
    const int result = EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                                        size_t(signature.size()),
                                        reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()));
    if (result != 1) {
        *error = QStringLiteral("the signature does not match");
        return false;
    }
    return true;
}
