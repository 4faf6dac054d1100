#include "nvrcamerapanel.h"

#include "cclient.h"
#include "listitemdelegate.h"
#include "pagewidgets.h"
#include "treeitemdelegate.h"
#include "videolistmodel.h"
#include "videomodel.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Whether the model is one that can start a device again.
bool offersReconnect(const QAbstractItemModel *model)
{
    const QMetaObject *meta = model ? model->metaObject() : nullptr;
    return meta && meta->indexOfMethod("canReconnect(QModelIndex)") >= 0
        && meta->indexOfMethod("reconnect(QModelIndex)") >= 0;
}

// Swaps a view's default delegate for the client's own.
void replaceDelegate(QAbstractItemView *view, QAbstractItemDelegate *delegate)
{
    QAbstractItemDelegate *defaultDelegate = view->itemDelegate();
    view->setItemDelegate(delegate);
    delete defaultDelegate;
}

} // namespace

// The panel's texts are translated as the left bar's, whose part it is.
NvrCameraPanel::NvrCameraPanel(QObject *delegateParent)
{
    auto *layout = new QVBoxLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(createTitleFrame(), 0);

    setupTreeView(delegateParent);
    setupListView(delegateParent);
    auto *views = new QWidget;
    auto *viewsLayout = new QGridLayout;
    viewsLayout->setSpacing(0);
    viewsLayout->setContentsMargins(0, 0, 0, 0);
    viewsLayout->addWidget(deviceTreeView, 0, 0);
    viewsLayout->addWidget(deviceListView, 0, 0);
    views->setLayout(viewsLayout);
    layout->addWidget(views, 0);

    setLayout(layout);
}

NvrCameraPanel::~NvrCameraPanel()
{
    delete videoListModel;
}

QWidget *NvrCameraPanel::createTitleFrame()
{
    QFrame *titleFrame = PageWidgets::titleFrame();
    auto *titleLayout = new QGridLayout;
    titleLayout->setSpacing(0);
    titleLayout->setContentsMargins(3, 2, 2, 2);
    titleLayout->addWidget(PageWidgets::titleText(QCoreApplication::translate("NvrLeftBar", "Cameras")), 0, 0);

    searchDeviceBtn = new QPushButton;
    searchDeviceBtn->setObjectName(QStringLiteral("searchDeviceBtn"));
    searchDeviceBtn->setProperty("buttonType", QStringLiteral("typeIconBtn"));
    searchDeviceBtn->setFixedSize(30, 30);
    searchDeviceBtn->setIconSize(QSize(28, 28));
    // Its picture comes from the style sheet, so screen readers need a name of their own.
    searchDeviceBtn->setAccessibleName(QCoreApplication::translate("NvrLeftBar", "Search Cameras"));
    titleLayout->addWidget(searchDeviceBtn, 0, 1);

    searchFrame = new QWidget;
    auto *searchLayout = new QHBoxLayout;
    searchLayout->setSpacing(10);
    searchLayout->setContentsMargins(0, 10, 0, 10);
    auto *searchLabel = new QLabel(QCoreApplication::translate("NvrLeftBar", "Search"));
    searchLabel->setObjectName(QStringLiteral("searchLabel"));
    searchLayout->addWidget(searchLabel, 0, Qt::AlignLeft);
    lineEdit = new QLineEdit;
    lineEdit->setObjectName(QStringLiteral("searchLineEdit"));
    lineEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    searchLayout->addWidget(lineEdit, 0);
    searchFrame->setLayout(searchLayout);
    searchFrame->hide();
    titleLayout->addWidget(searchFrame, 1, 0, 1, 2);
    titleFrame->setLayout(titleLayout);
    return titleFrame;
}

void NvrCameraPanel::setupTreeView(QObject *delegateParent)
{
    deviceTreeView = new QTreeView;
    deviceTreeView->setHeaderHidden(true);
    deviceTreeView->setDragEnabled(true);
    deviceTreeView->setDragDropMode(QAbstractItemView::DragOnly);
    deviceTreeView->setFocusPolicy(Qt::NoFocus);
    deviceTreeView->setFrameStyle(0);
    deviceTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    deviceTreeView->setModel(zelVideoModel());
    deviceTreeView->expandAll();
    replaceDelegate(deviceTreeView, new TreeItemDelegate(delegateParent));
    connect(deviceTreeView->model(), SIGNAL(modelReset()), this, SLOT(onDeviceTreeReset()));
    deviceTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(deviceTreeView, SIGNAL(customContextMenuRequested(QPoint)), this,
            SLOT(onTreeContextMenuRequested(QPoint)));
    deviceMenu = new QMenu(deviceTreeView);
    QAction *reconnectAction = deviceMenu->addAction(QCoreApplication::translate("NvrLeftBar", "Connect again"));
    reconnectAction->setObjectName(QStringLiteral("reconnectAction"));
    connect(reconnectAction, SIGNAL(triggered()), this, SLOT(onReconnectTriggered()));
}

void NvrCameraPanel::setupListView(QObject *delegateParent)
{
    deviceListView = new QListView;
    deviceListView->hide();
    deviceListView->setDragEnabled(true);
    deviceListView->setDragDropMode(QAbstractItemView::DragOnly);
    deviceListView->setFocusPolicy(Qt::NoFocus);
    deviceListView->setFrameStyle(0);
    deviceListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    replaceDelegate(deviceListView, new ListItemDelegate(delegateParent));
    videoListModel = new VideoListModel(nullptr);
    if (CClient *client = CClient::GetInstence())
        videoListModel->reSetDeviceTreeNode(client->GetDeviceTree());
    deviceListView->setModel(videoListModel);
}

void NvrCameraPanel::onTreeContextMenuRequested(const QPoint &pos)
{
    QAbstractItemModel *model = deviceTreeView->model();
    const QModelIndex index = deviceTreeView->indexAt(pos);
    bool can = false;
    if (!index.isValid() || !offersReconnect(model)
        || !QMetaObject::invokeMethod(model, "canReconnect", Qt::DirectConnection, Q_RETURN_ARG(bool, can),
                                      Q_ARG(QModelIndex, index))
        || !can)
        return;
    menuIndex = index;
    deviceMenu->popup(deviceTreeView->viewport()->mapToGlobal(pos));
}

void NvrCameraPanel::onReconnectTriggered()
{
    // The tree may have been replaced while the menu was open.
    QAbstractItemModel *model = deviceTreeView->model();
    if (!menuIndex.isValid() || menuIndex.model() != model)
        return;
    QMetaObject::invokeMethod(model, "reconnect", Qt::DirectConnection, Q_ARG(QModelIndex, QModelIndex(menuIndex)));
}

void NvrCameraPanel::onDeviceTreeReset()
{
    deviceTreeView->expandAll();
    CClient *client = CClient::GetInstence();
    videoListModel->reSetDeviceTreeNode(client ? client->GetDeviceTree() : nullptr);
}

void NvrCameraPanel::toggleSearchRow()
{
    // isHidden, not isVisible: the row's own state, whether or not the bar is on screen.
    searchFrame->setVisible(searchFrame->isHidden());
}

void NvrCameraPanel::showFilter(const QString &text)
{
    if (text.isEmpty()) {
        deviceTreeView->show();
        deviceListView->hide();
        return;
    }
    deviceTreeView->hide();
    deviceListView->show();
    videoListModel->setFilter(text);
}
