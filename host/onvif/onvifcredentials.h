#pragma once

#include <QString>
#include <QUrl>

#include <vector>

// The passwords of the NVRs, from a file only its owner can read, so that none goes on a
// command line. One line per login:
//
//     user@host[:port] password
//
// The password is the rest of the line without its leading and trailing spaces; blank lines and lines starting with
// '#' are skipped. A line without a port serves the host on any port.
class OnvifCredentials
{
public:
    // ~/.config/nvrplayback/onvif-credentials on Linux.
    static QString defaultPath();

    // False, with the reason naming the file and line, where the file cannot be read, is open
    // to other users, is larger than 64 KiB or holds a line that is not a login.
    bool load(const QString &path, QString *error);

    // The password for the URL's user and host; null where the file has none.
    QString password(const QUrl &url) const;

private:
    struct Entry
    {
        QString user;
        QString host;
        int port = -1;
        QString password;
    };
    std::vector<Entry> m_entries;
};
