#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

class InstallationKey;

// What one export job wrote, file by file, as a signed JSON document beside the files:
// NAME.manifest.json, its Ed25519 signature NAME.manifest.json.sig (base64) and the key's
// public part NAME.manifest.pub.pem.
class ExportManifest
{
public:
    struct File
    {
        QString name; // inside the export folder
        QString camera;
        QString sourceKind; // "folder", "onvif", "simulated"
        QString source;     // the recordings folder or the NVR's address
        QString recordingToken;
        QDateTime firstFrame;
        QDateTime lastFrame;
        qint64 size = 0;
        QByteArray sha256; // raw
    };

    QString job;
    QDateTime exported;
    QString program;
    QString host;
    // The time range the operator asked for, where the job is one; its files' first and last
    // frames tell what the recordings held of it.
    QDateTime rangeFrom;
    QDateTime rangeTo;
    QVector<File> files;

    static QString manifestName(const QString &job);
    static QString signatureName(const QString &job);
    static QString publicKeyName(const QString &job);

    // Adds the file's size and SHA-256 as it is now in folder.
    static bool hashFile(const QString &folder, File *file, QString *error);
    // hashFile() for every one of files, several at once; false with the first file's error.
    static bool hashFiles(const QString &folder, QVector<File> *files, QString *error);

    QByteArray toJson() const;
    // A manifest read from outside: false, with the reason, where it is not one of ours.
    static bool fromJson(const QByteArray &json, ExportManifest *manifest, QString *error);

    // The three files in folder, none replaced; on failure none is left.
    bool write(const QString &folder, const InstallationKey &key, QString *error) const;
    // As write(), as job base or, where an earlier export took that, the next free "base (2)"...
    bool writeNew(const QString &folder, const InstallationKey &key, const QString &base, QString *error);
};
