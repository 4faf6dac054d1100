#pragma once

#include <QByteArray>
#include <QString>

// A file that did not exist before, published whole or not at all: written under a part
// name created exclusively, flushed to disk, then given its name only if nothing has it.
// Nothing is written through a link and nothing is replaced.
class NewFile
{
public:
    enum Access { Shared, OwnerOnly };

    // name is a plain file name inside folder.
    static bool write(const QString &folder, const QString &name, const QByteArray &data, Access access,
                      QString *error);
    static bool isPlainName(const QString &name);
};
