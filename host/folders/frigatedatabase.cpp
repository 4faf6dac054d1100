#include "frigatedatabase.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

#include <sqlite3.h>

namespace {

// More rows than a recorder keeps in years; a larger table is not read.
const int kMaxRows = 10000000;
// Rows with longer texts are no recorder's; they are passed over, not held.
const int kMaxCameraChars = 256;
const int kMaxPathChars = 4096;

// SQLite asks every few thousand steps whether to go on.
struct Deadline
{
    QElapsedTimer clock;
    qint64 ms = 0;
};

int pastDeadline(void *deadline)
{
    const auto *d = static_cast<const Deadline *>(deadline);
    return d->clock.elapsed() > d->ms ? 1 : 0;
}

// The recordings table is a plain table with the columns read; whatever else a file calls
// "recordings" (a view, a virtual table) could run any query or none at all.
bool checkSchema(QSqlDatabase &db, QString *error)
{
    QSqlQuery master(db);
    if (!master.exec(QStringLiteral("SELECT type, sql FROM sqlite_master WHERE name = 'recordings'"))) {
        *error = master.lastError().text();
        return false;
    }
    if (!master.next()) {
        *error = QStringLiteral("no recordings table");
        return false;
    }
    if (master.value(0).toString() != QLatin1String("table")
        || master.value(1).toString().simplified().startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive)) {
        *error = QStringLiteral("recordings is no plain table");
        return false;
    }
    QSqlQuery columns(db);
    if (!columns.exec(QStringLiteral("PRAGMA table_info(recordings)"))) {
        *error = columns.lastError().text();
        return false;
    }
    QSet<QString> names;
    while (columns.next())
        names.insert(columns.value(1).toString().toLower());
    for (const char *needed : {"camera", "path", "start_time", "end_time"}) {
        if (!names.contains(QLatin1String(needed))) {
            *error = QStringLiteral("the recordings table has no column %1").arg(QLatin1String(needed));
            return false;
        }
    }
    return true;
}

QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("zel-frigate-%1").arg(counter.fetchAndAddRelaxed(1));
}

bool readRows(QSqlDatabase &db, QHash<QString, FrigateDatabase::Row> *rows, QString *error,
              Deadline *deadline)
{
    if (!db.open()) {
        *error = db.lastError().text();
        return false;
    }
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        *error = QStringLiteral("not an SQLite database handle");
        return false;
    }
    sqlite3 *sqlite = *static_cast<sqlite3 *const *>(handle.constData());
    sqlite3_progress_handler(sqlite, 1000, pastDeadline, deadline);
    if (!checkSchema(db, error))
        return false;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    const bool ran = query.exec(QStringLiteral(
        "SELECT camera, path, start_time, end_time FROM recordings WHERE length(camera) <= %1 "
        "AND length(path) <= %2").arg(kMaxCameraChars).arg(kMaxPathChars));
    if (!ran) {
        *error = pastDeadline(deadline) ? QStringLiteral("not read within %1 s").arg(deadline->ms / 1000.0)
                                        : query.lastError().text();
        return false;
    }
    int count = 0;
    while (query.next()) {
        if (++count > kMaxRows) {
            *error = QStringLiteral("more than %1 recordings").arg(kMaxRows);
            return false;
        }
        bool okStart = false, okEnd = false;
        FrigateDatabase::Row row;
        row.camera = query.value(0).toString();
        const double start = query.value(2).toDouble(&okStart);
        const double end = query.value(3).toDouble(&okEnd);
        const QString key = FrigateDatabase::clipKey(query.value(1).toString());
        if (!okStart || !okEnd || key.isEmpty() || !(start > 0) || !(end > start)
            || end > 4294967295.0)
            continue;
        row.startMs = qint64(start * 1000.0);
        row.endMs = qint64(end * 1000.0);
        rows->insert(key, row);
    }
    if (query.lastError().isValid()) {
        *error = pastDeadline(deadline) ? QStringLiteral("not read within %1 s").arg(deadline->ms / 1000.0)
                                        : query.lastError().text();
        return false;
    }
    return true;
}

} // namespace

QString FrigateDatabase::clipKey(const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() < 4)
        return QString();
    return parts.mid(parts.size() - 4).join(QLatin1Char('/'));
}

bool FrigateDatabase::read(const QString &path, QHash<QString, Row> *rows, QString *error,
                           int deadlineMs)
{
    rows->clear();
    if (!QFileInfo(path).isReadable()) {
        *error = QStringLiteral("cannot be read");
        return false;
    }
    const QString name = nextConnectionName();
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        if (!db.isValid()) {
            *error = QStringLiteral("Qt's SQLite driver is not installed");
        } else {
            db.setDatabaseName(path);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=200"));
            Deadline deadline;
            deadline.ms = deadlineMs;
            deadline.clock.start();
            ok = readRows(db, rows, error, &deadline);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!ok)
        rows->clear();
    return ok;
}
