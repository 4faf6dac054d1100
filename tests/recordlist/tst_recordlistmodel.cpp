#include "recordlistmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

namespace {

VxRecordElementParam makeRecord(const QString &name, int startMinute, int lengthSecs,
                                bool checked = false)
{
    const QDateTime start(QDate(2026, 3, 5), QTime(8, startMinute, 0));
    VxRecordElementParam record(name, start, start.addSecs(lengthSecs), 1, 0);
    record.checked = checked;
    return record;
}

std::vector<VxRecordElementParam> threeRecords()
{
    return {makeRecord("a.dav", 0, 90), makeRecord("b.dav", 10, 60, true),
            makeRecord("c.dav", 20, 30)};
}

std::vector<bool> ticks(const RecordListModel &model)
{
    std::vector<bool> result;
    for (const VxRecordElementParam &record : model.recordList())
        result.push_back(record.checked);
    return result;
}

} // namespace

class TestRecordListModel : public QObject
{
    Q_OBJECT

private slots:
    void passesModelTester();
    void emptyListKeepsTwoColumns();
    void indexPointsAtItsRowsElement();
    void indexOutsideTheListIsInvalid_data();
    void indexOutsideTheListIsInvalid();
    void cellsByColumnAndRole_data();
    void cellsByColumnAndRole();
    void setDataTellsTheViews();
    void setRecordListIsAResetOfCopies();
    void newListDropsTicksAndCarriesCheckedIn();
};

void TestRecordListModel::passesModelTester()
{
    RecordListModel model(nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRecordList(threeRecords());
    QVERIFY(model.setData(model.index(0, 0), Qt::Checked, Qt::CheckStateRole));
    model.setRecordList({});
    model.setRecordList(threeRecords());
}

void TestRecordListModel::emptyListKeepsTwoColumns()
{
    RecordListModel model(nullptr);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 2);
    model.setRecordList(threeRecords());
    model.setRecordList({});
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 2);
    QVERIFY(model.recordList().empty());
}

void TestRecordListModel::indexPointsAtItsRowsElement()
{
    RecordListModel model(nullptr);
    model.setRecordList(threeRecords());
    QCOMPARE(model.rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 2; ++column) {
            const QModelIndex index = model.index(row, column);
            QVERIFY(index.isValid());
            QCOMPARE(index.internalPointer(), static_cast<const void *>(&model.recordList()[size_t(row)]));
        }
    }
    const auto *record = static_cast<const VxRecordElementParam *>(model.index(2, 1).internalPointer());
    QCOMPARE(record->recordName(), QStringLiteral("c.dav"));
    // A flat table: nothing hangs below a cell.
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
    QVERIFY(!model.index(0, 0, model.index(0, 0)).isValid());
}

void TestRecordListModel::indexOutsideTheListIsInvalid_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::newRow("row == rowCount") << 3 << 0;
    QTest::newRow("negative row") << -1 << 0;
    QTest::newRow("column 2") << 0 << 2;
    QTest::newRow("negative column") << 0 << -1;
}

void TestRecordListModel::indexOutsideTheListIsInvalid()
{
    QFETCH(int, row);
    QFETCH(int, column);
    RecordListModel model(nullptr);
    model.setRecordList(threeRecords());
    const QModelIndex index = model.index(row, column);
    QVERIFY(!index.isValid());
    QVERIFY(!model.data(index, Qt::CheckStateRole).isValid());
    QCOMPARE(model.flags(index), Qt::ItemFlags());
    QVERIFY(!model.setData(index, Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(ticks(model), (std::vector<bool>{false, true, false}));
}

void TestRecordListModel::cellsByColumnAndRole_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expectedData");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("checkedAfter");
    QTest::addColumn<int>("expectedFlags");

    const int checkFlags = int(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    const int recordFlags = int(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    const QVariant none;
    const QVariant unchecked(int(Qt::Unchecked));
    const QVariant checked(int(Qt::Checked));

    // Row 0 starts unticked, row 1 ticked.
    QTest::newRow("check column, Unchecked on unticked: ticks")
        << 0 << 0 << int(Qt::CheckStateRole) << unchecked << unchecked << true << true << checkFlags;
    QTest::newRow("check column, Checked on ticked: unticks")
        << 1 << 0 << int(Qt::CheckStateRole) << checked << checked << true << false << checkFlags;
    QTest::newRow("check column, Checked on unticked: ticks")
        << 0 << 0 << int(Qt::CheckStateRole) << checked << unchecked << true << true << checkFlags;
    QTest::newRow("check column, invalid value still toggles")
        << 1 << 0 << int(Qt::CheckStateRole) << none << checked << true << false << checkFlags;
    QTest::newRow("check column, DisplayRole")
        << 0 << 0 << int(Qt::DisplayRole) << QVariant(QStringLiteral("x")) << none << false << false << checkFlags;
    QTest::newRow("check column, EditRole")
        << 1 << 0 << int(Qt::EditRole) << unchecked << none << false << true << checkFlags;
    QTest::newRow("check column, DecorationRole")
        << 0 << 0 << int(Qt::DecorationRole) << unchecked << none << false << false << checkFlags;
    QTest::newRow("record column, CheckStateRole")
        << 1 << 1 << int(Qt::CheckStateRole) << unchecked << none << false << true << recordFlags;
    QTest::newRow("record column, DisplayRole")
        << 0 << 1 << int(Qt::DisplayRole) << QVariant(QStringLiteral("x")) << none << false << false << recordFlags;
    QTest::newRow("record column, ToolTipRole")
        << 0 << 1 << int(Qt::ToolTipRole) << none << none << false << false << recordFlags;
    QTest::newRow("record column, EditRole")
        << 1 << 1 << int(Qt::EditRole) << checked << none << false << true << recordFlags;
}

void TestRecordListModel::cellsByColumnAndRole()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, role);
    QFETCH(QVariant, value);
    QFETCH(QVariant, expectedData);
    QFETCH(bool, accepted);
    QFETCH(bool, checkedAfter);
    QFETCH(int, expectedFlags);

    RecordListModel model(nullptr);
    model.setRecordList(threeRecords());
    const QModelIndex index = model.index(row, column);

    const QVariant before = model.data(index, role);
    QCOMPARE(before.isValid(), expectedData.isValid());
    if (expectedData.isValid())
        QCOMPARE(before.toInt(), expectedData.toInt());
    QCOMPARE(int(model.flags(index)), expectedFlags);

    QCOMPARE(model.setData(index, value, role), accepted);
    QCOMPARE(model.recordList()[size_t(row)].checked, checkedAfter);
    // The check state always mirrors the element.
    QCOMPARE(model.data(model.index(row, 0), Qt::CheckStateRole).toInt(),
             int(checkedAfter ? Qt::Checked : Qt::Unchecked));
    QVERIFY(!model.data(index, Qt::DisplayRole).isValid());
    // The other rows are untouched.
    QCOMPARE(model.recordList()[2].checked, false);
}

void TestRecordListModel::setDataTellsTheViews()
{
    RecordListModel model(nullptr);
    model.setRecordList(threeRecords());
    QSignalSpy changed(&model, SIGNAL(dataChanged(QModelIndex, QModelIndex, QVector<int>)));
    QVERIFY(model.setData(model.index(2, 0), QVariant(), Qt::CheckStateRole));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(2, 0));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), model.index(2, 0));

    QVERIFY(!model.setData(model.index(2, 1), QVariant(), Qt::CheckStateRole));
    QCOMPARE(changed.count(), 1);
}

void TestRecordListModel::setRecordListIsAResetOfCopies()
{
    RecordListModel model(nullptr);
    QSignalSpy aboutToReset(&model, SIGNAL(modelAboutToBeReset()));
    QSignalSpy reset(&model, SIGNAL(modelReset()));

    std::vector<VxRecordElementParam> source = threeRecords();
    model.setRecordList(source);
    QCOMPARE(aboutToReset.count(), 1);
    QCOMPARE(reset.count(), 1);

    // Order as handed in, never sorted.
    QStringList names;
    for (const VxRecordElementParam &record : model.recordList())
        names << record.recordName();
    QCOMPARE(names, (QStringList{"a.dav", "b.dav", "c.dav"}));

    // The model's ticks and the caller's vector are independent of each other.
    QVERIFY(model.setData(model.index(0, 0), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(source[0].checked, false);
    source[2].checked = true;
    source.clear();
    QCOMPARE(ticks(model), (std::vector<bool>{true, true, false}));
    QCOMPARE(model.recordList()[1].recordName(), QStringLiteral("b.dav"));
}

void TestRecordListModel::newListDropsTicksAndCarriesCheckedIn()
{
    RecordListModel model(nullptr);
    const std::vector<VxRecordElementParam> source = threeRecords();
    model.setRecordList(source);
    // Carried in without any click.
    QCOMPARE(model.data(model.index(1, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));

    QVERIFY(model.setData(model.index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(model.setData(model.index(2, 0), Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(ticks(model), (std::vector<bool>{true, false, true}));

    // The same recordings again: back to the values of the vector.
    model.setRecordList(source);
    QCOMPARE(ticks(model), (std::vector<bool>{false, true, false}));
    QCOMPARE(model.data(model.index(0, 0), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(model.data(model.index(1, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
}

QTEST_GUILESS_MAIN(TestRecordListModel)
#include "tst_recordlistmodel.moc"
