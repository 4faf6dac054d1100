#include "nvrleftbar.h"

#include "calendar.h"
#include "cclient.h"
#include "exportmodel.h"
#include "exportvideodialog.h"
#include "listitemdelegate.h"
#include "nvrrecordlist.h"
#include "playview.h"
#include "recordmaplock.h"
#include "recordmgr.h"
#include "skinmgr.h"
#include "treeitemdelegate.h"
#include "videolistmodel.h"
#include "videomodel.h"
#include "videowndinfo.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWhatsThis>

namespace {

QIcon skinIcon(const QString &file)
{
    return QIcon(zelSkinMgr()->getPixmap(QStringLiteral("NvrPlayPage"), file, QSize(), -1, -1));
}

QFrame *createTitleFrame()
{
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("itemTitleFrame"));
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Plain);
    return frame;
}

QLabel *createTitleText(const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("itemTitleText"));
    return label;
}

// What the operator is told when the export model refused: the cause, in words.
QString refusalText(ExportModel::Failure failure, const QString &folder, const QString &detail)
{
    switch (failure) {
    case ExportModel::Failure::DiskFull:
        return QCoreApplication::translate("NvrLeftBar",
                                           "The export was not written: the disk that holds %1 is full.")
            .arg(folder);
    case ExportModel::Failure::NameTooLong:
        return QCoreApplication::translate("NvrLeftBar",
                                           "The export was not written: the name is too long for a file name.");
    case ExportModel::Failure::FolderUnusable:
        return QCoreApplication::translate("NvrLeftBar",
                                           "The export was not written: the folder %1 cannot be created.")
            .arg(folder);
    case ExportModel::Failure::CannotWrite:
        return QCoreApplication::translate("NvrLeftBar",
                                           "The export was not written: the folder %1 cannot be written (%2).")
            .arg(folder, detail);
    default:
        return QString();
    }
}

// The host's name for the camera with key, else the key itself.
QString cameraName(const RecordMgr &mgr, const char *key)
{
    for (const __tagVxChannelParam &channel : mgr.channels()) {
        if (channel.key == key && !channel.name.isEmpty())
            return channel.name;
    }
    return QString::fromUtf8(key);
}

QString defaultExportPath()
{
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(QStringLiteral("C:\\VMS\\Export"));
#else
    // A drive path means nothing here and would become a folder of that literal name.
    return QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation)
                                    + QStringLiteral("/VMS/Export"));
#endif
}

} // namespace

NvrLeftBar::NvrLeftBar(QWidget *parent)
    : QWidget(parent)
    , IClientUiElement()
{
    splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(createCameraListWidget());
    splitter->addWidget(createSearchWidget());

    recordListPanel = new NvrRecordList(this);
    recordListPanel->hide();
    connect(recordListPanel, SIGNAL(hideBtnClicked()), this, SLOT(onRecordListHideBtnClicked()));

    // Both faces share one cell; only one of them is shown at a time.
    auto *layout = new QGridLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->addWidget(splitter, 0, 0);
    layout->addWidget(recordListPanel, 0, 0);
    setLayout(layout);

    setMaximumWidth(275);
}

NvrLeftBar::~NvrLeftBar()
{
    delete videoListModel;
}

QWidget *NvrLeftBar::createCameraListWidget()
{
    auto *widget = new QWidget;
    auto *layout = new QVBoxLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    QFrame *titleFrame = createTitleFrame();
    auto *titleLayout = new QGridLayout;
    titleLayout->setSpacing(0);
    titleLayout->setContentsMargins(3, 2, 2, 2);
    titleLayout->addWidget(createTitleText(tr("Cameras")), 0, 0);

    auto *searchDeviceBtn = new QPushButton;
    searchDeviceBtn->setObjectName(QStringLiteral("searchDeviceBtn"));
    searchDeviceBtn->setProperty("buttonType", QStringLiteral("typeIconBtn"));
    searchDeviceBtn->setFixedSize(30, 30);
    searchDeviceBtn->setIconSize(QSize(28, 28));
    // Its picture comes from the style sheet, so screen readers need a name of their own.
    searchDeviceBtn->setAccessibleName(tr("Search Cameras"));
    connect(searchDeviceBtn, SIGNAL(clicked()), this, SLOT(onSearchDeviceBtnClicked()));
    titleLayout->addWidget(searchDeviceBtn, 0, 1);

    searchFrame = new QWidget;
    auto *searchLayout = new QHBoxLayout;
    searchLayout->setSpacing(10);
    searchLayout->setContentsMargins(0, 10, 0, 10);
    auto *searchLabel = new QLabel(tr("Search"));
    searchLabel->setObjectName(QStringLiteral("searchLabel"));
    searchLayout->addWidget(searchLabel, 0, Qt::AlignLeft);
    auto *searchLineEdit = new QLineEdit;
    searchLineEdit->setObjectName(QStringLiteral("searchLineEdit"));
    searchLineEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(searchLineEdit, SIGNAL(textChanged(const QString &)), this,
            SLOT(onDeviceSearchTextChanged(const QString &)));
    searchLayout->addWidget(searchLineEdit, 0);
    searchFrame->setLayout(searchLayout);
    searchFrame->hide();
    titleLayout->addWidget(searchFrame, 1, 0, 1, 2);
    titleFrame->setLayout(titleLayout);
    layout->addWidget(titleFrame, 0);

    deviceTreeView = new QTreeView;
    deviceTreeView->setHeaderHidden(true);
    deviceTreeView->setDragEnabled(true);
    deviceTreeView->setDragDropMode(QAbstractItemView::DragOnly);
    deviceTreeView->setFocusPolicy(Qt::NoFocus);
    deviceTreeView->setFrameStyle(0);
    deviceTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    deviceTreeView->setModel(zelVideoModel());
    deviceTreeView->expandAll();
    QAbstractItemDelegate *defaultDelegate = deviceTreeView->itemDelegate();
    deviceTreeView->setItemDelegate(new TreeItemDelegate(this));
    delete defaultDelegate;

    deviceListView = new QListView;
    deviceListView->hide();
    deviceListView->setDragEnabled(true);
    deviceListView->setDragDropMode(QAbstractItemView::DragOnly);
    deviceListView->setFocusPolicy(Qt::NoFocus);
    deviceListView->setFrameStyle(0);
    deviceListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    defaultDelegate = deviceListView->itemDelegate();
    deviceListView->setItemDelegate(new ListItemDelegate(this));
    delete defaultDelegate;
    videoListModel = new VideoListModel(nullptr);
    if (CClient *client = CClient::GetInstence())
        videoListModel->reSetDeviceTreeNode(client->GetDeviceTree());
    deviceListView->setModel(videoListModel);

    auto *views = new QWidget;
    auto *viewsLayout = new QGridLayout;
    viewsLayout->setSpacing(0);
    viewsLayout->setContentsMargins(0, 0, 0, 0);
    viewsLayout->addWidget(deviceTreeView, 0, 0);
    viewsLayout->addWidget(deviceListView, 0, 0);
    views->setLayout(viewsLayout);
    layout->addWidget(views, 0);

    widget->setLayout(layout);
    return widget;
}

QWidget *NvrLeftBar::createSearchWidget()
{
    auto *widget = new QWidget;
    widget->setMaximumHeight(350);
    auto *layout = new QVBoxLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    QFrame *titleFrame = createTitleFrame();
    titleFrame->setFixedHeight(31);
    auto *titleLayout = new QHBoxLayout;
    titleLayout->setSpacing(0);
    titleLayout->setContentsMargins(3, 2, 2, 2);
    titleLayout->addWidget(createTitleText(tr("Search")), 0);
    titleFrame->setLayout(titleLayout);
    layout->addWidget(titleFrame);

    auto *calendarFrame = new QFrame;
    calendarFrame->setObjectName(QStringLiteral("calendarFrame"));
    calendarFrame->setFrameShape(QFrame::Panel);
    calendarFrame->setFrameShadow(QFrame::Plain);
    auto *calendarLayout = new QHBoxLayout;
    calendarLayout->setSpacing(0);
    calendarLayout->setContentsMargins(0, 5, 0, 0);
    calendar = new Calendar(false, calendarFrame);
    calendar->setFixedWidth(270);
    calendarLayout->addWidget(calendar, 0);
    calendarFrame->setLayout(calendarLayout);
    layout->addWidget(calendarFrame);

    layout->addStretch(0);

    auto *typeRow = new QHBoxLayout;
    typeRow->setSpacing(10);
    typeRow->setContentsMargins(20, 0, 20, 0);
    typeRow->addWidget(new QLabel(tr("Record Type:")), 0);
    recordTypeComboBox = new QComboBox;
    recordTypeComboBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    recordTypeComboBox->setEditable(false);
    recordTypeComboBox->setFocusPolicy(Qt::NoFocus);
    recordTypeComboBox->addItems(QStringList{tr("All Record"), tr("Normal Record"), tr("Alarm Record")});
    recordTypeComboBox->setCurrentIndex(0);
    recordTypeComboBox->setIconSize(QSize(40, 18));
    recordTypeComboBox->setItemIcon(0, skinIcon(QStringLiteral("recordtype-all.png")));
    recordTypeComboBox->setItemIcon(1, skinIcon(QStringLiteral("recordtype-normal.png")));
    recordTypeComboBox->setItemIcon(2, skinIcon(QStringLiteral("recordtype-alarm.png")));
    typeRow->addWidget(recordTypeComboBox, 0);
    layout->addLayout(typeRow);

    layout->addStretch(0);

    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(10);
    searchRow->setContentsMargins(20, 0, 20, 0);
    refleshRecordBtn = new QPushButton(tr("Search"));
    refleshRecordBtn->setIconSize(QSize(20, 20));
    refleshRecordBtn->setIcon(skinIcon(QStringLiteral("search.png")));
    refleshRecordBtn->setFixedSize(125, 22);
    searchRow->addWidget(refleshRecordBtn, 0, Qt::AlignLeft);
    layout->addLayout(searchRow);

    layout->addStretch(0);

    QFrame *fileListFrame = createTitleFrame();
    fileListFrame->setFixedHeight(31);
    auto *fileListLayout = new QHBoxLayout;
    fileListLayout->setSpacing(0);
    fileListLayout->setContentsMargins(0, 0, 0, 0);
    fileListLayout->addWidget(createTitleText(tr("File List")), 0);
    fileListLayout->addStretch(0);
    showRecordListBtn = new QPushButton;
    showRecordListBtn->setProperty("buttonType", QStringLiteral("typeIconBtn"));
    showRecordListBtn->setToolTip(tr("Show"));
    showRecordListBtn->setAccessibleName(showRecordListBtn->toolTip());
    showRecordListBtn->setIcon(skinIcon(QStringLiteral("show.png")));
    fileListLayout->addWidget(showRecordListBtn, 0);
    fileListFrame->setLayout(fileListLayout);
    layout->addWidget(fileListFrame);

    widget->setLayout(layout);

    connect(refleshRecordBtn, SIGNAL(clicked()), this, SLOT(onRefleshRecordBtnClicked()));
    connect(showRecordListBtn, SIGNAL(clicked()), this, SLOT(onShowRecordListBtnClicked()));
    return widget;
}

void NvrLeftBar::init(ZEL::TabType tab, ZEL::StateType state, void *context)
{
    IClientUiElement::setTab(tab);
    IClientUiElement::setState(state);
    playView = static_cast<PlayView *>(context);
}

void NvrLeftBar::unInit(void *)
{
    playView = nullptr;
}

void NvrLeftBar::setNotify(const ZEL::_NOTIFY_PARAM *notify)
{
    if (!notify)
        return;
    switch (notify->code) {
    case ZEL::NotifySelectedChannel:
        updateRecordList();
        break;
    case ZEL::NotifyExport:
        if (!exportVideo()) {
            // A refused export says why; otherwise there was nothing to export.
            QWhatsThis::showText(QPoint(),
                                 !exportRefusal.isEmpty() ? exportRefusal
                                     : tr("Select the files you want to export in left bar,then you can export."),
                                 static_cast<QWidget *>(notify->param));
        }
        break;
    default:
        break;
    }
}

void NvrLeftBar::setEvent(const __tagVxEventInfo *, int, int) {}

QDateTime NvrLeftBar::selectedDate() const
{
    QDateTime date;
    calendar->GetCurSelDateTime(date);
    return date;
}

__enumVxRecordMode NvrLeftBar::selectedRecordMode() const
{
    switch (recordTypeComboBox->currentIndex()) {
    case 1:
        return VxRecordNormal;
    case 2:
        return VxRecordAlarm;
    default:
        return VxRecordAll;
    }
}

void NvrLeftBar::updateRecordList()
{
    // Hidden, or no play view to ask (before init, after unInit): keep what is there.
    if (!recordListPanel->isVisible() || !playView)
        return;

    std::vector<VxRecordElementParam> records;
    QString camera;
    const VideoWndInfo *info = selectedVideoWndInfo(playView);
    if (info && info->channelKey) {
        RecordMgr *mgr = zelRecordMgr(playView);
        camera = cameraName(*mgr, info->channelKey);
        const QString key = QString::fromUtf8(info->channelKey);
        const RecordMapLock lock(mgr);
        const auto it = mgr->recordMap.find(key);
        if (it != mgr->recordMap.end())
            records = it->second;
    }
    recordListPanel->setRecordList(records);
    recordListPanel->setCameraName(camera);
}

bool NvrLeftBar::exportVideo()
{
    exportRefusal.clear();
    if (!recordListPanel->isVisible())
        return false;

    std::vector<VxRecordElementParam> selection;
    for (const VxRecordElementParam &record : recordListPanel->recordList()) {
        if (record.checked)
            selection.push_back(record);
    }
    if (selection.empty())
        return false;

    ExportVideoDialog dialog(this);
    dialog.setWindowTitle(tr("Export Video"));
    dialog.setExportName(tr("NVR Video Export"));
    // Read only: the folder chosen in the dialog is not stored back.
    const QSettings settings(QCoreApplication::applicationDirPath() + QStringLiteral("/params.ini"),
                             QSettings::IniFormat);
    dialog.setExportPath(
        settings.value(QStringLiteral("normal/exportVideoPath"), defaultExportPath()).toString());
    if (dialog.exec() != QDialog::Accepted)
        return true;

    ExportModel *model = zelExportModel();
    if (model->createExportTasks(selection, dialog.exportName(), dialog.exportPath()))
        return true;
    exportRefusal = refusalText(model->lastFailure(), dialog.exportPath(), model->lastFailureDetail());
    return false;
}

void NvrLeftBar::onRefleshRecordBtnClicked()
{
    emit refleshRecordBtnClicked();
}

void NvrLeftBar::onShowRecordListBtnClicked()
{
    splitter->hide();
    recordListPanel->show();
    updateRecordList();
    emit showRecordListBtnClicked();
}

void NvrLeftBar::onRecordListHideBtnClicked()
{
    splitter->show();
    recordListPanel->hide();
}

void NvrLeftBar::onSearchDeviceBtnClicked()
{
    // isHidden, not isVisible: the row's own state, whether or not the bar is on screen.
    searchFrame->setVisible(searchFrame->isHidden());
}

void NvrLeftBar::onDeviceSearchTextChanged(const QString &text)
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
