#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

typedef struct evp_pkey_st EVP_PKEY;

// The installation's Ed25519 key that signs export manifests. Its private part stays in the
// user's configuration folder, readable by the owner alone; its public part goes beside every
// manifest it signs, so that anyone can check the manifest without this program.
class InstallationKey
{
public:
    ~InstallationKey();
    InstallationKey(const InstallationKey &) = delete;
    InstallationKey &operator=(const InstallationKey &) = delete;

    // The key in folder; created there on first use. Null, with the reason, where the key
    // file is unusable or others may read it.
    static std::unique_ptr<InstallationKey> loadOrCreate(const QString &folder, QString *error);
    // The key in folder, never created; null where there is none.
    static std::unique_ptr<InstallationKey> load(const QString &folder, QString *error);
    static QString defaultFolder();

    QByteArray sign(const QByteArray &data) const;
    QByteArray publicKeyPem() const;

    // SHA-256 of the raw public key, hexadecimal: what an operator compares by eye.
    static QString fingerprint(const QByteArray &publicKeyPem);
    static bool verify(const QByteArray &publicKeyPem, const QByteArray &data,
                       const QByteArray &signature, QString *error);

private:
    explicit InstallationKey(EVP_PKEY *key);

    EVP_PKEY *m_key;
};
