#include "onvifcredentials.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace {

const qint64 kMaxFileBytes = 64 * 1024;

} // namespace

QString OnvifCredentials::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/nvrplayback/onvif-credentials");
}

bool OnvifCredentials::load(const QString &path, QString *error)
{
    m_entries.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: cannot be read: %2").arg(path, file.errorString());
        return false;
    }
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther;
    if (file.permissions() & others) {
        *error = QStringLiteral("%1: other users can read or change it; it is used only when its "
                                "owner alone can (chmod 600 %1)")
                     .arg(path);
        return false;
    }
#if defined(Q_OS_UNIX)
    if (QFileInfo(path).ownerId() != uint(::geteuid())) {
        *error = QStringLiteral("%1: belongs to another user").arg(path);
        return false;
    }
#endif
    if (file.size() > kMaxFileBytes) {
        *error = QStringLiteral("%1: larger than %2 KiB").arg(path).arg(kMaxFileBytes / 1024);
        return false;
    }
    const QList<QByteArray> lines = file.read(kMaxFileBytes + 1).split('\n');
    std::vector<Entry> entries;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines.at(i)).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const int space = line.indexOf(QRegularExpression(QStringLiteral("\\s")));
        const QString login = space < 0 ? line : line.left(space);
        const int at = login.lastIndexOf(QLatin1Char('@'));
        // The login only: the line holds a password that must not appear in the message.
        const QString where = QStringLiteral("%1, line %2").arg(path).arg(i + 1);
        if (space < 0 || at <= 0 || at == login.size() - 1) {
            *error = where + QStringLiteral(": not \"user@host[:port] password\"");
            return false;
        }
        const QUrl url(QStringLiteral("http://") + login.mid(at + 1), QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty() || !url.path().isEmpty()) {
            *error = where + QStringLiteral(": \"%1\" is not a host with an optional port").arg(login.mid(at + 1));
            return false;
        }
        Entry entry;
        entry.user = login.left(at);
        entry.host = url.host();
        entry.port = url.port();
        entry.password = line.mid(space).trimmed();
        entries.push_back(entry);
    }
    m_entries = std::move(entries);
    return true;
}

QString OnvifCredentials::password(const QUrl &url) const
{
    const Entry *any = nullptr;
    for (const Entry &entry : m_entries) {
        if (entry.user != url.userName() || entry.host.compare(url.host(), Qt::CaseInsensitive) != 0)
            continue;
        if (entry.port == url.port())
            return entry.password;
        if (entry.port < 0 && !any)
            any = &entry;
    }
    return any ? any->password : QString();
}
