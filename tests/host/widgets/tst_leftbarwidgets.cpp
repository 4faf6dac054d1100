#include "calendar.h"
#include "calendarday.h"
#include "calendarmarks.h"
#include "cclient.h"
#include "devicetreemodel.h"
#include "exportvideodialog.h"
#include "listitemdelegate.h"
#include "sitetree.h"
#include "treeitemdelegate.h"
#include "videolistmodel.h"
#include "videomodel.h"

#include <QDialogButtonBox>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTableView>
#include <QTreeView>
#include <QScopeGuard>
#include <QtTest>

class TestLeftBarWidgets : public QObject
{
    Q_OBJECT

private slots:
    void calendarDay();
    void calendarMarksToday_data();
    void calendarMarksToday();
    void calendarMarksRecordedDays();
    void delegatesRowHeight();
    void listDelegatePaintsNameAndDevice();
    void dialogNameAndPath();
    void dialogOkNeedsNameAndFolder_data();
    void dialogOkNeedsNameAndFolder();
};

void TestLeftBarWidgets::calendarDay()
{
    Calendar withWeeks(true, nullptr);
    QCOMPARE(withWeeks.verticalHeaderFormat(), QCalendarWidget::ISOWeekNumbers);
    Calendar calendar(false, nullptr);
    QCOMPARE(calendar.verticalHeaderFormat(), QCalendarWidget::NoVerticalHeader);

    calendar.setSelectedDate(QDate(2026, 12, 22));
    QDateTime dt;
    QVERIFY(calendar.GetCurSelDateTime(dt));
    QCOMPARE(dt, QDate(2026, 12, 22).startOfDay());
    QCOMPARE(dt.timeSpec(), Qt::LocalTime);
    QCOMPARE(dt.time(), QTime(0, 0));
}

void TestLeftBarWidgets::calendarMarksToday_data()
{
    QTest::addColumn<QDate>("selected");
    QTest::newRow("today selected") << QDate(2026, 12, 22);
    QTest::newRow("another day of the month") << QDate(2026, 12, 15);
    QTest::newRow("a day of another month, its month shown") << QDate(2026, 11, 3);
}

// Today is framed in its cell whatever day carries the selection.
void TestLeftBarWidgets::calendarMarksToday()
{
    QFETCH(QDate, selected);
    CalendarDay::setToday([] { return QDate(2026, 12, 22); });
    const auto restore = qScopeGuard([] { CalendarDay::setToday(nullptr); });
    Calendar calendar(false, nullptr);
    calendar.setSelectedDate(selected);
    calendar.setCurrentPage(2026, 12);
    calendar.resize(300, 260);
    calendar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&calendar));
    const QImage image = calendar.grab().toImage();
    auto *view = calendar.findChild<QTableView *>();
    QVERIFY(view);

    // The cell of a day of the shown month; the month's own days are the only ones of
    // these numbers in the grid.
    auto cellOf = [&](int day) {
        QAbstractItemModel *model = view->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            for (int column = 0; column < model->columnCount(); ++column) {
                const QModelIndex index = model->index(row, column);
                if (index.data().toString() == QString::number(day))
                    return QRect(view->viewport()->mapTo(&calendar, view->visualRect(index).topLeft()),
                                 view->visualRect(index).size());
            }
        }
        return QRect();
    };
    const QColor mark = calendar.palette().color(QPalette::Highlight);
    auto framed = [&](const QRect &cell) {
        const QPoint edges[] = {{cell.left() + 1, cell.center().y()}, {cell.right() - 1, cell.center().y()},
                                {cell.center().x(), cell.top() + 1}, {cell.center().x(), cell.bottom() - 1}};
        for (const QPoint &edge : edges) {
            if (image.pixelColor(edge) != mark)
                return false;
        }
        return true;
    };
    const QRect today = cellOf(22);
    QVERIFY(!today.isEmpty());
    QVERIFY(framed(today));
    QVERIFY(!framed(cellOf(23)));
}

// Days with recordings carry a bar under their number; the selected one in the selection's
// text colour, so that it shows on the fill.
void TestLeftBarWidgets::calendarMarksRecordedDays()
{
    CalendarDay::setToday([] { return QDate(2026, 12, 1); });
    const auto restore = qScopeGuard([] {
        CalendarDay::setToday(nullptr);
        CalendarMarks::instance()->setMarked(nullptr);
    });
    Calendar calendar(false, nullptr);
    calendar.setSelectedDate(QDate(2026, 12, 15));
    calendar.setCurrentPage(2026, 12);
    calendar.resize(300, 260);
    calendar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&calendar));
    auto *view = calendar.findChild<QTableView *>();
    QVERIFY(view);
    auto cellOf = [&](int day) {
        QAbstractItemModel *model = view->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            for (int column = 0; column < model->columnCount(); ++column) {
                const QModelIndex index = model->index(row, column);
                if (index.data().toString() == QString::number(day))
                    return QRect(view->viewport()->mapTo(&calendar, view->visualRect(index).topLeft()),
                                 view->visualRect(index).size());
            }
        }
        return QRect();
    };
    // Just above the cell's bottom edge, under the number.
    auto underNumber = [&](const QImage &image, int day) {
        const QRect cell = cellOf(day);
        return image.pixelColor(cell.center().x(), cell.bottom() - 3);
    };
    const QColor highlight = calendar.palette().color(QPalette::Highlight);
    const QColor highlightedText = calendar.palette().color(QPalette::HighlightedText);

    QImage image = calendar.grab().toImage();
    QVERIFY(underNumber(image, 22) != highlight);
    QVERIFY(underNumber(image, 15) != highlightedText);

    CalendarMarks::instance()->setMarked([](const QDate &day) { return day.day() == 22 || day.day() == 15; });
    image = calendar.grab().toImage();
    QCOMPARE(underNumber(image, 22), highlight);
    QCOMPARE(underNumber(image, 15), highlightedText);
    QVERIFY(underNumber(image, 16) != highlight);
}

void TestLeftBarWidgets::delegatesRowHeight()
{
    CClient client;
    SiteTree::loadSample(client);
    DeviceTreeModel model;
    QTreeView tree;
    tree.setModel(&model);
    auto *treeDelegate = new TreeItemDelegate(&tree);
    tree.setItemDelegate(treeDelegate);
    tree.expandAll();
    tree.resize(260, 600);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    const QModelIndex device = model.index(0, 0);
    const QModelIndex channel = model.index(0, 0, device);
    QCOMPARE(tree.visualRect(device).height(), int(TreeItemDelegate::RowHeight));
    QCOMPARE(tree.visualRect(channel).height(), int(TreeItemDelegate::RowHeight));

    VideoListModel list(nullptr);
    list.reSetDeviceTreeNode(client.GetDeviceTree());
    QListView view;
    view.setItemDelegate(new ListItemDelegate(&view));
    view.setModel(&list);
    view.resize(260, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.visualRect(list.index(3)).height(), int(ListItemDelegate::RowHeight));
    QCOMPARE(view.visualRect(list.index(3)).top(), 3 * int(ListItemDelegate::RowHeight));
}

void TestLeftBarWidgets::listDelegatePaintsNameAndDevice()
{
    CClient client;
    SiteTree::loadSample(client);
    VideoListModel list(nullptr);
    list.reSetDeviceTreeNode(client.GetDeviceTree());
    QListView view;
    view.setItemDelegate(new ListItemDelegate(&view));
    view.setModel(&list);
    view.resize(260, 200);
    QPalette palette = view.palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    view.setPalette(palette);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    QImage image(view.viewport()->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    view.viewport()->render(&image);
    // Ink in both the upper (name) and the lower (device) band of the first row.
    auto inkIn = [&image](int top, int bottom) {
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    return true;
        return false;
    };
    const int h = ListItemDelegate::RowHeight;
    QVERIFY(inkIn(2, h * 3 / 5));
    QVERIFY(inkIn(h * 3 / 5 + 1, h));
}

void TestLeftBarWidgets::dialogNameAndPath()
{
    ExportVideoDialog dialog(nullptr);
    dialog.setExportName(QStringLiteral("NVR Video Export"));
    dialog.setExportPath(QStringLiteral("/data/export"));
    QCOMPARE(dialog.exportName(), QStringLiteral("NVR Video Export"));
    QCOMPARE(dialog.exportPath(), QStringLiteral("/data/export"));

    auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("exportNameEdit"));
    auto *path = dialog.findChild<QLineEdit *>(QStringLiteral("exportPathEdit"));
    QVERIFY(name && path);
    QVERIFY(dialog.findChild<QPushButton *>(QStringLiteral("exportBrowseBtn")));
    QCOMPARE(path->text(), QStringLiteral("/data/export"));
    name->setText(QStringLiteral("  Night shift "));
    path->setText(QStringLiteral("/data/other"));
    QCOMPARE(dialog.exportName(), QStringLiteral("Night shift"));
    QCOMPARE(dialog.exportPath(), QStringLiteral("/data/other"));

    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
}

void TestLeftBarWidgets::dialogOkNeedsNameAndFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("both") << QStringLiteral("n") << QStringLiteral("/p") << true;
    QTest::newRow("no name") << QString() << QStringLiteral("/p") << false;
    QTest::newRow("blank name") << QStringLiteral("   ") << QStringLiteral("/p") << false;
    QTest::newRow("no folder") << QStringLiteral("n") << QString() << false;
}

void TestLeftBarWidgets::dialogOkNeedsNameAndFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    QFETCH(bool, enabled);
    ExportVideoDialog dialog(nullptr);
    dialog.setExportName(name);
    dialog.setExportPath(path);
    QCOMPARE(dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->isEnabled(), enabled);
}

QTEST_MAIN(TestLeftBarWidgets)
#include "tst_leftbarwidgets.moc"
