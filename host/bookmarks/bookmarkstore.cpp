#include "bookmarkstore.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

namespace {

const int kMaxResults = 10000;

QString nextConnectionName()
{
    static QAtomicInteger<int> count;
    return QStringLiteral("bookmarks-%1").arg(count.fetchAndAddRelaxed(1));
}

// LIKE's own characters in the operator's text stand for themselves.
QString likePattern(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('%'), QLatin1String("\\%"));
    escaped.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

Bookmark bookmarkOf(const QSqlQuery &query)
{
    Bookmark bookmark;
    bookmark.id = query.value(0).toLongLong();
    bookmark.channelKey = query.value(1).toString().toUtf8();
    bookmark.camera = query.value(2).toString();
    bookmark.startMs = query.value(3).toLongLong();
    bookmark.stopMs = query.value(4).toLongLong();
    bookmark.name = query.value(5).toString();
    bookmark.description = query.value(6).toString();
    const QString tags = query.value(7).toString();
    bookmark.tags = tags.isEmpty() ? QStringList() : tags.split(QLatin1Char('\n'));
    return bookmark;
}

// A null string would be bound as NULL.
QString text(const QString &value)
{
    return value.isNull() ? QString(QLatin1String("")) : value;
}

const char kColumns[] = "id, channel, camera, start_ms, stop_ms, name, description, tags";

} // namespace

BookmarkStore::BookmarkStore(const QString &path, QObject *parent)
    : QObject(parent)
    , m_path(path)
    , m_connection(nextConnectionName())
{
}

BookmarkStore::~BookmarkStore()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QString BookmarkStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/bookmarks.sqlite");
}

QString BookmarkStore::failure(const QString &what) const
{
    return QStringLiteral("%1: %2; the bookmarks there are left as they are").arg(m_path, what);
}

bool BookmarkStore::open(QString *error)
{
    m_open = false;
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath())) {
        *error = failure(QStringLiteral("the folder cannot be created"));
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_path);
    // Another program holding the database waits us a second, not forever.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=1000"));
    if (!db.open()) {
        *error = failure(db.lastError().text());
        return false;
    }
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        *error = failure(query.lastError().text());
        return false;
    }
    const int version = query.value(0).toInt();
    if (version > kSchemaVersion) {
        *error = failure(QStringLiteral("written by a newer version of the program (schema %1, this one knows %2)")
                             .arg(version)
                             .arg(kSchemaVersion));
        return false;
    }
    if (version < kSchemaVersion && !migrate(version, error))
        return false;
    m_open = true;
    return true;
}

bool BookmarkStore::migrate(int version, QString *error)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction()) {
        *error = failure(db.lastError().text());
        return false;
    }
    QStringList steps;
    if (version == 0) {
        // A new database, or one of another program that happens to be empty.
        steps << QStringLiteral("CREATE TABLE bookmarks (id INTEGER PRIMARY KEY, channel TEXT NOT NULL, "
                                "camera TEXT NOT NULL DEFAULT '', start_ms INTEGER NOT NULL, "
                                "stop_ms INTEGER NOT NULL, name TEXT NOT NULL, "
                                "description TEXT NOT NULL DEFAULT '', tags TEXT NOT NULL DEFAULT '')");
    } else if (version == 1) {
        // Version 1 knew moments without tags.
        steps << QStringLiteral("ALTER TABLE bookmarks RENAME COLUMN at_ms TO start_ms")
              << QStringLiteral("ALTER TABLE bookmarks ADD COLUMN stop_ms INTEGER NOT NULL DEFAULT 0")
              << QStringLiteral("UPDATE bookmarks SET stop_ms = start_ms")
              << QStringLiteral("ALTER TABLE bookmarks ADD COLUMN tags TEXT NOT NULL DEFAULT ''");
    }
    steps << QStringLiteral("CREATE INDEX IF NOT EXISTS bookmarks_by_channel ON bookmarks (channel, start_ms)")
          << QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion);
    QSqlQuery query(db);
    for (const QString &step : steps) {
        if (!query.exec(step)) {
            *error = failure(QStringLiteral("cannot be brought up to date (%1)").arg(query.lastError().text()));
            db.rollback();
            return false;
        }
    }
    if (!db.commit()) {
        *error = failure(db.lastError().text());
        db.rollback();
        return false;
    }
    return true;
}

bool BookmarkStore::save(Bookmark *bookmark, QString *error)
{
    if (!m_open) {
        *error = failure(QStringLiteral("not open"));
        return false;
    }
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (bookmark->id == 0) {
        query.prepare(QStringLiteral("INSERT INTO bookmarks (channel, camera, start_ms, stop_ms, name, description, tags) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?)"));
    } else {
        query.prepare(QStringLiteral("UPDATE bookmarks SET channel = ?, camera = ?, start_ms = ?, stop_ms = ?, "
                                     "name = ?, description = ?, tags = ? WHERE id = ?"));
    }
    query.addBindValue(text(QString::fromUtf8(bookmark->channelKey)));
    query.addBindValue(text(bookmark->camera));
    query.addBindValue(bookmark->startMs);
    query.addBindValue(qMax(bookmark->startMs, bookmark->stopMs));
    query.addBindValue(text(bookmark->name));
    query.addBindValue(text(bookmark->description));
    query.addBindValue(text(bookmark->tags.join(QLatin1Char('\n'))));
    if (bookmark->id != 0)
        query.addBindValue(bookmark->id);
    if (!query.exec()) {
        *error = failure(query.lastError().text());
        return false;
    }
    if (bookmark->id == 0)
        bookmark->id = query.lastInsertId().toLongLong();
    emit changed();
    return true;
}

bool BookmarkStore::remove(qint64 id, QString *error)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("DELETE FROM bookmarks WHERE id = ?"));
    query.addBindValue(id);
    if (!m_open || !query.exec()) {
        *error = failure(m_open ? query.lastError().text() : QStringLiteral("not open"));
        return false;
    }
    emit changed();
    return true;
}

std::vector<Bookmark> BookmarkStore::find(const QString &search, QString *error) const
{
    std::vector<Bookmark> found;
    if (!m_open)
        return found;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT %1 FROM bookmarks WHERE name LIKE ? ESCAPE '\\' "
                                 "OR description LIKE ? ESCAPE '\\' OR tags LIKE ? ESCAPE '\\' "
                                 "ORDER BY start_ms DESC LIMIT %2")
                      .arg(QLatin1String(kColumns))
                      .arg(kMaxResults));
    for (int i = 0; i < 3; ++i)
        query.addBindValue(likePattern(search));
    if (!query.exec()) {
        *error = failure(query.lastError().text());
        return found;
    }
    while (query.next())
        found.push_back(bookmarkOf(query));
    return found;
}

std::vector<Bookmark> BookmarkStore::ofChannel(const QByteArray &channelKey, qint64 fromMs, qint64 toMs,
                                               QString *error) const
{
    std::vector<Bookmark> found;
    if (!m_open)
        return found;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT %1 FROM bookmarks WHERE channel = ? AND start_ms < ? AND stop_ms >= ? "
                                 "ORDER BY start_ms LIMIT %2")
                      .arg(QLatin1String(kColumns))
                      .arg(kMaxResults));
    query.addBindValue(QString::fromUtf8(channelKey));
    query.addBindValue(toMs);
    query.addBindValue(fromMs);
    if (!query.exec()) {
        *error = failure(query.lastError().text());
        return found;
    }
    while (query.next())
        found.push_back(bookmarkOf(query));
    return found;
}
