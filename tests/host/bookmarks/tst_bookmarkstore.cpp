#include "bookmarklistmodel.h"
#include "bookmarkstore.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

class TestBookmarkStore : public QObject
{
    Q_OBJECT

private slots:
    void saveFindAndRemove();
    void findByText_data();
    void findByText();
    void olderSchemaIsBroughtUpToDate();
    void unusableDatabaseIsLeftAlone_data();
    void unusableDatabaseIsLeftAlone();
    void listModel();
};

namespace {

const qint64 kEight = QDateTime(QDate(2026, 12, 22), QTime(8, 0)).toMSecsSinceEpoch();

Bookmark mark(const QByteArray &key, qint64 startMs, const QString &name, const QString &description = QString(),
              const QStringList &tags = QStringList(), qint64 stopMs = 0)
{
    Bookmark bookmark;
    bookmark.channelKey = key;
    bookmark.camera = QString::fromLatin1(key).section(QLatin1Char('/'), -1);
    bookmark.startMs = startMs;
    bookmark.stopMs = stopMs ? stopMs : startMs;
    bookmark.name = name;
    bookmark.description = description;
    bookmark.tags = tags;
    return bookmark;
}

QStringList namesOf(const std::vector<Bookmark> &bookmarks)
{
    QStringList names;
    for (const Bookmark &bookmark : bookmarks)
        names << bookmark.name;
    return names;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs statements on a connection of the test's own, as another program would.
void runSql(const QString &path, const QStringList &statements, const QString &connection = QStringLiteral("other"))
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        for (const QString &statement : statements)
            QVERIFY2(query.exec(statement), qPrintable(statement));
    }
    QSqlDatabase::removeDatabase(connection);
}

} // namespace

void TestBookmarkStore::saveFindAndRemove()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data/bookmarks.sqlite"));
    QString error;
    Bookmark gate = mark("nvr1/gate", kEight + 5000, QStringLiteral("Van at the gate"),
                         QStringLiteral("white van, no plate"), {QStringLiteral("vehicle")});
    Bookmark yard = mark("nvr1/yard", kEight + 60000, QStringLiteral("Fox"), QString(), {QStringLiteral("animal")},
                         kEight + 90000);
    {
        BookmarkStore store(path);
        QVERIFY2(store.open(&error), qPrintable(error));
        QVERIFY2(store.save(&gate, &error), qPrintable(error));
        QVERIFY2(store.save(&yard, &error), qPrintable(error));
        QVERIFY(gate.id > 0 && yard.id > 0 && gate.id != yard.id);
        gate.tags << QStringLiteral("delivery");
        QVERIFY(store.save(&gate, &error));
    }
    // What was stored is there at the next start.
    BookmarkStore store(path);
    QVERIFY2(store.open(&error), qPrintable(error));
    const auto all = store.find(QString(), &error);
    QCOMPARE(namesOf(all), (QStringList{QStringLiteral("Fox"), QStringLiteral("Van at the gate")}));
    QCOMPARE(all[1].tags, (QStringList{QStringLiteral("vehicle"), QStringLiteral("delivery")}));
    QCOMPARE(all[1].channelKey, QByteArray("nvr1/gate"));
    QCOMPARE(all[0].stopMs, kEight + 90000);

    // A stretch counts for every time it covers.
    QCOMPARE(namesOf(store.ofChannel("nvr1/yard", kEight + 70000, kEight + 80000, &error)), QStringList(QStringLiteral("Fox")));
    QVERIFY(store.ofChannel("nvr1/yard", kEight + 90001, kEight + 99000, &error).empty());
    QVERIFY(store.ofChannel("nvr1/gate", kEight, kEight + 5000, &error).empty());
    QCOMPARE(store.ofChannel("nvr1/gate", kEight, kEight + 5001, &error).size(), size_t(1));

    QVERIFY(store.remove(gate.id, &error));
    QCOMPARE(namesOf(store.find(QString(), &error)), QStringList(QStringLiteral("Fox")));
}

void TestBookmarkStore::findByText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("a name") << QStringLiteral("van") << QStringList{QStringLiteral("Van at the gate")};
    QTest::newRow("a description") << QStringLiteral("no plate") << QStringList{QStringLiteral("Van at the gate")};
    QTest::newRow("a tag") << QStringLiteral("animal") << QStringList{QStringLiteral("Fox")};
    QTest::newRow("a percent sign is a percent sign") << QStringLiteral("50%")
                                                      << QStringList{QStringLiteral("Door 50% open")};
    QTest::newRow("an underscore is an underscore") << QStringLiteral("a_b") << QStringList();
    QTest::newRow("a quote") << QStringLiteral("it's") << QStringList{QStringLiteral("Fox")};
}

void TestBookmarkStore::findByText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QTemporaryDir dir;
    BookmarkStore store(dir.filePath(QStringLiteral("bookmarks.sqlite")));
    QString error;
    QVERIFY(store.open(&error));
    Bookmark bookmarks[] = {
        mark("gate", kEight, QStringLiteral("Van at the gate"), QStringLiteral("white van, no plate")),
        mark("yard", kEight + 1000, QStringLiteral("Fox"), QStringLiteral("it's back"), {QStringLiteral("animal")}),
        mark("door", kEight + 2000, QStringLiteral("Door 50% open"), QStringLiteral("axb")),
        mark("door", kEight + 3000, QStringLiteral("Door 500 open")),
    };
    for (Bookmark &bookmark : bookmarks)
        QVERIFY(store.save(&bookmark, &error));
    QCOMPARE(namesOf(store.find(text, &error)), names);
}

void TestBookmarkStore::olderSchemaIsBroughtUpToDate()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bookmarks.sqlite"));
    runSql(path, {QStringLiteral("CREATE TABLE bookmarks (id INTEGER PRIMARY KEY, channel TEXT NOT NULL, "
                                 "camera TEXT NOT NULL DEFAULT '', at_ms INTEGER NOT NULL, name TEXT NOT NULL, "
                                 "description TEXT NOT NULL DEFAULT '')"),
                  QStringLiteral("INSERT INTO bookmarks (channel, camera, at_ms, name) VALUES ('nvr1/gate', 'gate', %1, 'Old one')")
                      .arg(kEight),
                  QStringLiteral("PRAGMA user_version = 1")});
    BookmarkStore store(path);
    QString error;
    QVERIFY2(store.open(&error), qPrintable(error));
    const auto all = store.find(QString(), &error);
    QCOMPARE(all.size(), size_t(1));
    QCOMPARE(all[0].name, QStringLiteral("Old one"));
    QCOMPARE(all[0].startMs, kEight);
    QCOMPARE(all[0].stopMs, kEight);
    QVERIFY(all[0].tags.isEmpty());
    Bookmark tagged = all[0];
    tagged.tags << QStringLiteral("kept");
    QVERIFY2(store.save(&tagged, &error), qPrintable(error));
    QCOMPARE(namesOf(store.find(QStringLiteral("kept"), &error)), QStringList(QStringLiteral("Old one")));
}

void TestBookmarkStore::unusableDatabaseIsLeftAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not a database") << QStringLiteral("corrupt") << QStringLiteral("bookmarks.sqlite: ");
    QTest::newRow("of a newer program") << QStringLiteral("newer") << QStringLiteral("schema 3");
    QTest::newRow("locked by another program") << QStringLiteral("locked") << QStringLiteral("locked");
}

void TestBookmarkStore::unusableDatabaseIsLeftAlone()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bookmarks.sqlite"));
    if (kind == QLatin1String("corrupt")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("SQLite format 3").append(4096, '\x5a'));
    } else {
        BookmarkStore first(path);
        QString error;
        QVERIFY(first.open(&error));
        Bookmark bookmark = mark("gate", kEight, QStringLiteral("Keep me"));
        QVERIFY(first.save(&bookmark, &error));
    }
    if (kind == QLatin1String("newer"))
        runSql(path, {QStringLiteral("PRAGMA user_version = 3")});
    QSqlDatabase locker;
    if (kind == QLatin1String("locked")) {
        locker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        locker.setDatabaseName(path);
        QVERIFY(locker.open());
        QVERIFY(QSqlQuery(locker).exec(QStringLiteral("BEGIN EXCLUSIVE")));
    }
    const QByteArray before = contents(path);

    BookmarkStore store(path);
    QString error;
    QVERIFY(!store.open(&error));
    QVERIFY2(error.contains(path) && error.contains(reason, Qt::CaseInsensitive), qPrintable(error));
    Bookmark bookmark = mark("gate", kEight, QStringLiteral("New"));
    QVERIFY(!store.save(&bookmark, &error));
    QCOMPARE(contents(path), before);

    if (kind == QLatin1String("locked")) {
        QSqlQuery(locker).exec(QStringLiteral("ROLLBACK"));
        locker.close();
        locker = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("locker"));
        // Once the other program lets go, nothing was lost.
        BookmarkStore again(path);
        QVERIFY2(again.open(&error), qPrintable(error));
        QCOMPARE(namesOf(again.find(QString(), &error)), QStringList(QStringLiteral("Keep me")));
    }
}

void TestBookmarkStore::listModel()
{
    BookmarkListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setBookmarks({mark("gate", kEight, QStringLiteral("Van"), QStringLiteral("white"), {QStringLiteral("a"), QStringLiteral("b")}),
                        mark("yard", kEight, QStringLiteral("Fox"), QString(), {}, kEight + 61000)});
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.index(0, BookmarkListModel::TagsColumn).data().toString(), QStringLiteral("a, b"));
    QCOMPARE(model.index(0, BookmarkListModel::NameColumn).data(Qt::ToolTipRole).toString(), QStringLiteral("white"));
    QCOMPARE(model.index(1, BookmarkListModel::TimeColumn).data().toString(),
             QStringLiteral("2026-12-22 08:00:00 - 08:01:01"));
    QCOMPARE(model.bookmark(model.index(1, 0))->channelKey, QByteArray("yard"));
    model.setBookmarks({});
    QCOMPARE(model.rowCount(), 0);
}

QTEST_GUILESS_MAIN(TestBookmarkStore)
#include "tst_bookmarkstore.moc"
