#pragma once

#include "bookmark.h"

#include <QObject>
#include <QString>

#include <vector>

// The bookmarks, kept in an SQLite database of their own in the user's data folder. The
// database carries its schema version (user_version); an older one is brought up to date
// when it is opened, a newer, damaged or locked one is left exactly as it is and named.
class BookmarkStore : public QObject
{
    Q_OBJECT

public:
    static const int kSchemaVersion = 2;

    explicit BookmarkStore(const QString &path, QObject *parent = nullptr);
    ~BookmarkStore() override;

    static QString defaultPath();

    // False, with the reason naming the file, where the bookmarks cannot be used.
    bool open(QString *error);
    bool isOpen() const { return m_open; }
    QString path() const { return m_path; }

    // Stores a new bookmark (id 0) or changes a stored one; the id goes into bookmark.
    bool save(Bookmark *bookmark, QString *error);
    bool remove(qint64 id, QString *error);
    // Those whose name, description or tags hold text (all for an empty one), newest first.
    std::vector<Bookmark> find(const QString &text, QString *error) const;
    // The channel's bookmarks that touch [fromMs, toMs), by start.
    std::vector<Bookmark> ofChannel(const QByteArray &channelKey, qint64 fromMs, qint64 toMs, QString *error) const;

signals:
    // A bookmark was stored, changed or removed.
    void changed();

private:
    bool migrate(int version, QString *error);
    QString failure(const QString &what) const;

    QString m_path;
    QString m_connection;
    bool m_open = false;
};
