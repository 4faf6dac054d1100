#include "emptyskin.h"
#include "nvrrecorddelegate.h"
#include "nvrrecorddelegatecolors.h"
#include "nvrrecordlist.h"
#include "recordlistmodel.h"
#include "skinmgr.h"
#include "skinstore.h"

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>


namespace {

std::vector<VxRecordElementParam> records(int count, int checkedRow = -1)
{
    std::vector<VxRecordElementParam> result;
    const QDateTime start(QDate(2026, 3, 5), QTime(8, 0, 0));
    for (int i = 0; i < count; ++i) {
        VxRecordElementParam record(QStringLiteral("rec%1.dav").arg(i), start.addSecs(600 * i),
                                    start.addSecs(600 * i + 300), 1, 0);
        record.checked = i == checkedRow;
        result.push_back(record);
    }
    return result;
}

std::vector<bool> ticks(const NvrRecordList &panel)
{
    std::vector<bool> result;
    for (const VxRecordElementParam &record : panel.recordList())
        result.push_back(record.checked);
    return result;
}

// Exposes the standard option set-up, to find where the view puts the check indicator.
class OptionProbe : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::initStyleOption;
};

QRect checkIndicatorRect(QTableView *view, const QModelIndex &index)
{
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.rect = view->visualRect(index);
    OptionProbe().initStyleOption(&option, index);
    return view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
}

} // namespace

class TestNvrRecordList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void titleBar();
    void returnIconFromTheSkin();
    void tableViewSettings();
    void returnButtonEmitsHideOnly();
    void newListDropsTicks();
    void checkIndicatorClickTogglesTick();
    void clickElsewhereSelectsWithoutTicking();
    void longListScrollsWithFixedRows();
    void styleSheetColorsReachTheRows();
    void destructorDeletesTheModel();

private:
    void showPanel(NvrRecordList *panel, int height = 400);
};

void TestNvrRecordList::init()
{
    SkinStore::instance()->setSkinRoot(emptySkin());
}

void TestNvrRecordList::showPanel(NvrRecordList *panel, int height)
{
    panel->resize(280, height);
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel));
}

void TestNvrRecordList::titleBar()
{
    QWidget leftBar;
    NvrRecordList panel(&leftBar);
    QCOMPARE(panel.parentWidget(), &leftBar);

    auto *layout = qobject_cast<QVBoxLayout *>(panel.layout());
    QVERIFY(layout);
    QCOMPARE(layout->spacing(), 0);
    QCOMPARE(layout->contentsMargins(), QMargins());
    QCOMPARE(layout->count(), 2);

    auto *titleFrame = qobject_cast<QFrame *>(layout->itemAt(0)->widget());
    QVERIFY(titleFrame);
    QCOMPARE(titleFrame->objectName(), QStringLiteral("itemTitleFrame"));
    QCOMPARE(titleFrame->parentWidget(), &panel);
    QCOMPARE(titleFrame->minimumHeight(), 31);
    QCOMPARE(titleFrame->maximumHeight(), 31);
    QCOMPARE(titleFrame->frameShape(), QFrame::Panel);
    QCOMPARE(titleFrame->frameShadow(), QFrame::Plain);
    QVERIFY(qobject_cast<QTableView *>(layout->itemAt(1)->widget()));

    auto *titleLayout = qobject_cast<QHBoxLayout *>(titleFrame->layout());
    QVERIFY(titleLayout);
    QCOMPARE(titleLayout->spacing(), 0);
    QCOMPARE(titleLayout->contentsMargins(), QMargins());
    QCOMPARE(titleLayout->count(), 3);
    auto *titleText = qobject_cast<QLabel *>(titleLayout->itemAt(0)->widget());
    QVERIFY(titleText);
    QCOMPARE(titleText->objectName(), QStringLiteral("itemTitleText"));
    QCOMPARE(titleText->text(), QStringLiteral("File List"));
    QVERIFY(titleLayout->itemAt(1)->spacerItem());
    QCOMPARE(titleLayout->stretch(1), 0);

    auto *returnButton = qobject_cast<QPushButton *>(titleLayout->itemAt(2)->widget());
    QVERIFY(returnButton);
    QCOMPARE(returnButton->parentWidget(), titleFrame);
    QVERIFY(returnButton->text().isEmpty());
    QCOMPARE(returnButton->toolTip(), QStringLiteral("Return"));
    QCOMPARE(returnButton->property("buttonType").toString(), QStringLiteral("typeIconBtn"));
    // A skin without close.png: no icon, the tooltip remains.
    QVERIFY(returnButton->icon().isNull());
}

void TestNvrRecordList::returnIconFromTheSkin()
{
    QTemporaryDir skin;
    QVERIFY(skin.isValid());
    QVERIFY(QDir(skin.path()).mkpath(QStringLiteral("NvrPlayPage")));
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(skin.path() + QStringLiteral("/NvrPlayPage/close.png")));
    SkinStore::instance()->setSkinRoot(skin.path());

    NvrRecordList panel(nullptr);
    auto *returnButton = panel.findChild<QPushButton *>();
    QVERIFY(returnButton);
    QVERIFY(!returnButton->icon().isNull());
    QCOMPARE(returnButton->icon().pixmap(16, 16).toImage().pixel(8, 8), qRgb(255, 0, 0));
    SkinStore::instance()->setSkinRoot(QString());
}

void TestNvrRecordList::tableViewSettings()
{
    NvrRecordList panel(nullptr);
    auto *view = panel.findChild<QTableView *>();
    QVERIFY(view);
    QCOMPARE(view->parentWidget(), &panel);
    QVERIFY(view->horizontalHeader()->isHidden());
    QVERIFY(view->verticalHeader()->isHidden());
    QVERIFY(!view->showGrid());
    QCOMPARE(view->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(view->selectionMode(), QTableView().selectionMode());
    QCOMPARE(view->editTriggers(), QAbstractItemView::EditTriggers(QAbstractItemView::NoEditTriggers));
    QCOMPARE(view->focusPolicy(), Qt::NoFocus);
    QCOMPARE(view->frameStyle(), 0);

    auto *model = qobject_cast<RecordListModel *>(view->model());
    QVERIFY(model);
    QVERIFY(!model->parent());
    auto *delegate = qobject_cast<NvrRecordDelegate *>(view->itemDelegate());
    QVERIFY(delegate);
    QCOMPARE(delegate->parent(), &panel);
    // The toolkit's own delegate is gone, not left behind in the view.
    QVERIFY(view->findChildren<QAbstractItemDelegate *>().isEmpty());
    auto *carrier = panel.findChild<NvrRecordDelegateColors *>(QStringLiteral("nvrRecordDelegateColors"));
    QVERIFY(carrier);
    QCOMPARE(carrier->parentWidget(), &panel);

    QCOMPARE(view->verticalHeader()->defaultSectionSize(), 70);
    QCOMPARE(view->columnWidth(0), 25);
    QCOMPARE(view->columnWidth(1), 235);
    // Refills keep the sizes.
    panel.setRecordList(records(3));
    panel.setRecordList(records(2));
    QCOMPARE(view->columnWidth(0), 25);
    QCOMPARE(view->columnWidth(1), 235);
    QCOMPARE(view->rowHeight(1), 70);
}

void TestNvrRecordList::returnButtonEmitsHideOnly()
{
    NvrRecordList panel(nullptr);
    panel.setRecordList(records(3, 1));
    showPanel(&panel);
    QSignalSpy hide(&panel, SIGNAL(hideBtnClicked()));
    auto *returnButton = panel.findChild<QPushButton *>();
    QTest::mouseClick(returnButton, Qt::LeftButton);
    QCOMPARE(hide.count(), 1);
    QTest::mouseClick(returnButton, Qt::LeftButton);
    QCOMPARE(hide.count(), 2);
    // The panel neither hides itself nor touches the list.
    QVERIFY(panel.isVisible());
    QCOMPARE(panel.recordList().size(), size_t(3));
    QCOMPARE(ticks(panel), (std::vector<bool>{false, true, false}));
}

void TestNvrRecordList::newListDropsTicks()
{
    NvrRecordList panel(nullptr);
    auto *view = panel.findChild<QTableView *>();
    const std::vector<VxRecordElementParam> found = records(3, 2);
    panel.setRecordList(found);
    QCOMPARE(view->model()->rowCount(), 3);
    QCOMPARE(ticks(panel), (std::vector<bool>{false, false, true}));

    view->model()->setData(view->model()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    QCOMPARE(ticks(panel), (std::vector<bool>{true, false, true}));
    panel.setRecordList(found);
    QCOMPARE(ticks(panel), (std::vector<bool>{false, false, true}));
    QCOMPARE(panel.recordList()[1].recordName(), QStringLiteral("rec1.dav"));

    panel.setRecordList({});
    QVERIFY(panel.recordList().empty());
    QCOMPARE(view->model()->rowCount(), 0);
}

void TestNvrRecordList::checkIndicatorClickTogglesTick()
{
    NvrRecordList panel(nullptr);
    panel.setRecordList(records(3));
    showPanel(&panel);
    auto *view = panel.findChild<QTableView *>();
    const QModelIndex cell = view->model()->index(1, 0);
    const QRect indicator = checkIndicatorRect(view, cell);
    QVERIFY(view->visualRect(cell).contains(indicator));

    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, indicator.center());
    QCOMPARE(ticks(panel), (std::vector<bool>{false, true, false}));
    QCOMPARE(view->model()->data(cell, Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, indicator.center());
    QCOMPARE(ticks(panel), (std::vector<bool>{false, false, false}));

    // Outside the indicator the check cell does nothing.
    const QPoint corner = view->visualRect(cell).bottomLeft() + QPoint(1, -1);
    QVERIFY(!indicator.contains(corner));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, corner);
    QCOMPARE(ticks(panel), (std::vector<bool>{false, false, false}));
}

void TestNvrRecordList::clickElsewhereSelectsWithoutTicking()
{
    NvrRecordList panel(nullptr);
    panel.setRecordList(records(3, 0));
    showPanel(&panel);
    auto *view = panel.findChild<QTableView *>();
    const QPoint inRecord = view->visualRect(view->model()->index(2, 1)).center();

    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, inRecord);
    QVERIFY(view->selectionModel()->isSelected(view->model()->index(2, 1)));
    QVERIFY(!view->selectionModel()->isSelected(view->model()->index(2, 0)));
    QVERIFY(!view->selectionModel()->isSelected(view->model()->index(0, 1)));
    QCOMPARE(ticks(panel), (std::vector<bool>{true, false, false}));

    // A double click opens no editor and ticks nothing.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, inRecord);
    // Editors would live on the viewport.
    QVERIFY(view->viewport()->findChildren<QWidget *>().isEmpty());
    QCOMPARE(ticks(panel), (std::vector<bool>{true, false, false}));

    // A new list drops the selection with the ticks.
    panel.setRecordList(records(3));
    QVERIFY(!view->selectionModel()->hasSelection());
}

void TestNvrRecordList::longListScrollsWithFixedRows()
{
    NvrRecordList panel(nullptr);
    panel.setRecordList(records(12));
    showPanel(&panel, 300);
    auto *view = panel.findChild<QTableView *>();
    QTRY_VERIFY(view->verticalScrollBar()->isVisible());
    QVERIFY(view->verticalScrollBar()->maximum() > 0);
    for (int row = 0; row < 12; ++row)
        QCOMPARE(view->rowHeight(row), 70);
    QCOMPARE(view->rowViewportPosition(3) - view->rowViewportPosition(0), 210);
}

void TestNvrRecordList::styleSheetColorsReachTheRows()
{
    NvrRecordList panel(nullptr);
    panel.setStyleSheet(QStringLiteral("NvrRecordDelegateColors { qproperty-itemBkColor: #204080;"
                                       " qproperty-itemSelectedBkColor: #802020;"
                                       " qproperty-textColor: #f0f030;"
                                       " qproperty-selectTextColor: #30f0f0;"
                                       " qproperty-itemBorderColor: #10c010; }"));
    panel.setRecordList(records(2));
    showPanel(&panel);
    auto *view = panel.findChild<QTableView *>();

    const QRect first = view->visualRect(view->model()->index(0, 1));
    const QRect second = view->visualRect(view->model()->index(1, 1));
    QCOMPARE(first.size(), QSize(235, 70));
    QImage shot = view->viewport()->grab().toImage();
    QCOMPARE(shot.pixel(first.topLeft() + QPoint(2, 2)), qRgb(0x10, 0xc0, 0x10));
    QCOMPARE(shot.pixel(first.topLeft() + QPoint(4, 60)), qRgb(0x20, 0x40, 0x80));
    QCOMPARE(shot.pixel(second.topLeft() + QPoint(4, 60)), qRgb(0x20, 0x40, 0x80));

    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    shot = view->viewport()->grab().toImage();
    QCOMPARE(shot.pixel(first.topLeft() + QPoint(4, 60)), qRgb(0x20, 0x40, 0x80));
    QCOMPARE(shot.pixel(second.topLeft() + QPoint(4, 60)), qRgb(0x80, 0x20, 0x20));
    QCOMPARE(shot.pixel(second.topLeft() + QPoint(2, 2)), qRgb(0x10, 0xc0, 0x10));
}

void TestNvrRecordList::destructorDeletesTheModel()
{
    auto *panel = new NvrRecordList(nullptr);
    panel->setRecordList(records(2));
    QPointer<QAbstractItemModel> model = panel->findChild<QTableView *>()->model();
    QVERIFY(model);
    delete panel;
    QVERIFY(model.isNull());
}

QTEST_MAIN(TestNvrRecordList)
#include "tst_nvrrecordlist.moc"
