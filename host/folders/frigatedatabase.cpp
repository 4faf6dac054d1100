#include "frigatedatabase.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

namespace {

// More rows than a recorder keeps in years; a larger table is not read.
const int kMaxRows = 10000000;

QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("zel-frigate-%1").arg(counter.fetchAndAddRelaxed(1));
}

bool readRows(QSqlDatabase &db, QHash<QString, FrigateDatabase::Row> *rows, QString *error)
{
    if (!db.open()) {
        *error = db.lastError().text();
        return false;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT camera, path, start_time, end_time FROM recordings"))) {
        *error = query.lastError().text();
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
        *error = query.lastError().text();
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

bool FrigateDatabase::read(const QString &path, QHash<QString, Row> *rows, QString *error)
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
            ok = readRows(db, rows, error);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!ok)
        rows->clear();
    return ok;
}
