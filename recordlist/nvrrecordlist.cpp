#include "nvrrecordlist.h"

#include "nvrrecorddelegate.h"
#include "pagewidgets.h"
#include "recordlistmodel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

NvrRecordList::NvrRecordList(QWidget *parent)
    : QWidget(parent)
{
    QWidget *titleFrame = createTitleFrame();
    tableView = new QTableView;
    setupTableView();

    auto *layout = new QVBoxLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(titleFrame);
    layout->addWidget(tableView);
    setLayout(layout);
}

NvrRecordList::~NvrRecordList()
{
    delete recordModel;
}

void NvrRecordList::setRecordList(const std::vector<VxRecordElementParam> &records)
{
    recordModel->setRecordList(records);
}

const std::vector<VxRecordElementParam> &NvrRecordList::recordList() const
{
    return recordModel->recordList();
}

void NvrRecordList::setCameraName(const QString &name)
{
    const QString title = name.isEmpty() ? tr("File List") : tr("File List") + QStringLiteral(" - ") + name;
    titleText->setText(title);
    titleText->setToolTip(name.isEmpty() ? QString() : title);
}

QWidget *NvrRecordList::createTitleFrame()
{
    QFrame *titleFrame = PageWidgets::titleFrame();
    titleFrame->setFixedHeight(31);

    titleText = PageWidgets::titleText(tr("File List"));
    // A long camera name must not widen the left column; the tool tip keeps it whole.
    titleText->setMinimumWidth(1);

    returnButton = PageWidgets::iconButton(tr("Return"), PageWidgets::skinIcon(QStringLiteral("close.png")));
    connect(returnButton, SIGNAL(clicked()), this, SIGNAL(hideBtnClicked()));

    auto *titleLayout = new QHBoxLayout;
    titleLayout->setSpacing(0);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->addWidget(titleText);
    titleLayout->addStretch(0);
    titleLayout->addWidget(returnButton);
    titleFrame->setLayout(titleLayout);
    return titleFrame;
}

void NvrRecordList::setupTableView()
{
    tableView->horizontalHeader()->hide();
    tableView->verticalHeader()->hide();
    tableView->setShowGrid(false);
    tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Ticks come from the delegate's editor event, not from editing.
    tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView->setFocusPolicy(Qt::NoFocus);
    tableView->setFrameStyle(0);

    recordModel = new RecordListModel(nullptr);
    tableView->setModel(recordModel);

    QAbstractItemDelegate *standardDelegate = tableView->itemDelegate();
    tableView->setItemDelegate(new NvrRecordDelegate(this));
    delete standardDelegate;

    tableView->verticalHeader()->setDefaultSectionSize(70);
    // The header's font-based minimum would widen the check column beyond its 25 pixels.
    tableView->horizontalHeader()->setMinimumSectionSize(0);
    tableView->setColumnWidth(0, 25);
    tableView->setColumnWidth(1, 235);
}
