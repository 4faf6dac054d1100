#pragma once

#include <QString>
#include <QStringList>

// Checks an export folder against the manifests in it: each manifest's signature with the
// public key beside it, then every file it names by size and SHA-256. What holds and what
// does not, a line each.
class ManifestVerifier
{
public:
    struct Report
    {
        bool holds = false; // at least one manifest, and everything in every manifest holds
        QStringList lines;
    };

    // installationKeyFolder: where this installation's key is, to say whether the manifests
    // were signed by it; nothing is created there.
    static Report verifyFolder(const QString &folder, const QString &installationKeyFolder);
};
