#include "nvrleftbar.h"

#include "calendar.h"
#include "exportmodel.h"
#include "exportvideodialog.h"
#include "nvrcamerapanel.h"
#include "nvrrecordlist.h"
#include "pageplatform.h"
#include "pagewidgets.h"
#include "playview.h"
#include "recordmapguard.h"
#include "recordmgr.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWhatsThis>

namespace {

// What the operator is told when the export model refused: the cause, in words.
// Why an export model refused, where it tells: by number (none, nothing to export, folder
// unusable, disk full, name too long, cannot write) and in the system's words.
enum class Refusal { None, NothingToExport, FolderUnusable, DiskFull, NameTooLong, CannotWrite };

QString refusalText(Refusal failure, const QString &folder, const QString &detail)
{
    switch (failure) {
    case Refusal::DiskFull:
        return QCoreApplication::translate("NvrLeftBar",
                                           "The export was not written: the disk that holds %1 is full.")
            .arg(folder);
    case Refusal::NameTooLong:
        return QCoreApplication::translate("NvrLeftBar",
                                           "The export was not written: the name is too long for a file name.");
    case Refusal::FolderUnusable:
        return QCoreApplication::translate("NvrLeftBar",
                                           "The export was not written: the folder %1 cannot be created.")
            .arg(folder);
    case Refusal::CannotWrite:
        return QCoreApplication::translate("NvrLeftBar",
                                           "The export was not written: the folder %1 cannot be written (%2).")
            .arg(folder, detail);
    default:
        return QString();
    }
}

// What a model that names its refusals says of the last one; nothing from one that does not.
QString refusalOf(ExportModel *model, const QString &folder)
{
    QObject *object = dynamic_cast<QObject *>(model);
    int code = 0;
    QString detail;
    if (!object || !QMetaObject::invokeMethod(object, "lastFailureCode", Qt::DirectConnection,
                                              Q_RETURN_ARG(int, code)))
        return QString();
    QMetaObject::invokeMethod(object, "lastFailureDetail", Qt::DirectConnection,
                              Q_RETURN_ARG(QString, detail));
    return refusalText(Refusal(code), folder, detail);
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
    cameraPanel = new NvrCameraPanel(this);
    connect(cameraPanel->searchDeviceButton(), SIGNAL(clicked()), this, SLOT(onSearchDeviceBtnClicked()));
    connect(cameraPanel->searchLineEdit(), SIGNAL(textChanged(const QString &)), this,
            SLOT(onDeviceSearchTextChanged(const QString &)));
    splitter->addWidget(cameraPanel);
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

NvrLeftBar::~NvrLeftBar() = default;

QWidget *NvrLeftBar::createSearchWidget()
{
    auto *widget = new QWidget;
    widget->setMaximumHeight(350);
    auto *layout = new QVBoxLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    QFrame *titleFrame = PageWidgets::titleFrame();
    titleFrame->setFixedHeight(31);
    auto *titleLayout = new QHBoxLayout;
    titleLayout->setSpacing(0);
    titleLayout->setContentsMargins(3, 2, 2, 2);
    titleLayout->addWidget(PageWidgets::titleText(tr("Search")), 0);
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
    recordTypeComboBox->setItemIcon(0, PageWidgets::skinIcon(QStringLiteral("recordtype-all.png")));
    recordTypeComboBox->setItemIcon(1, PageWidgets::skinIcon(QStringLiteral("recordtype-normal.png")));
    recordTypeComboBox->setItemIcon(2, PageWidgets::skinIcon(QStringLiteral("recordtype-alarm.png")));
    typeRow->addWidget(recordTypeComboBox, 0);
    layout->addLayout(typeRow);

    layout->addStretch(0);

    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(10);
    searchRow->setContentsMargins(20, 0, 20, 0);
    refleshRecordBtn = new QPushButton(tr("Search"));
    refleshRecordBtn->setIconSize(QSize(20, 20));
    refleshRecordBtn->setIcon(PageWidgets::skinIcon(QStringLiteral("search.png")));
    refleshRecordBtn->setFixedSize(125, 22);
    searchRow->addWidget(refleshRecordBtn, 0, Qt::AlignLeft);
    layout->addLayout(searchRow);

    layout->addStretch(0);

    QFrame *fileListFrame = PageWidgets::titleFrame();
    fileListFrame->setFixedHeight(31);
    auto *fileListLayout = new QHBoxLayout;
    fileListLayout->setSpacing(0);
    fileListLayout->setContentsMargins(0, 0, 0, 0);
    fileListLayout->addWidget(PageWidgets::titleText(tr("File List")), 0);
    fileListLayout->addStretch(0);
    showRecordListBtn = PageWidgets::iconButton(tr("Show"), PageWidgets::skinIcon(QStringLiteral("show.png")));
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
    case ZEL::NotifyChannelList:
        cameraNames.clear();
        if (const auto *channels = static_cast<const std::vector<__tagVxChannelParam *> *>(notify->param)) {
            for (const __tagVxChannelParam *channel : *channels) {
                if (channel && !channel->name.isEmpty())
                    cameraNames[channel->key] = channel->name;
            }
        }
        break;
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
    const VideoWndInfo *info = PagePlatform::selectedWndInfo(playView);
    if (info && info->channelKey) {
        RecordMgr *mgr = zelRecordMgr(playView);
        const auto name = cameraNames.find(QByteArray(info->channelKey));
        camera = name != cameraNames.end() ? name->second : QString::fromUtf8(info->channelKey);
        const QString key = QString::fromUtf8(info->channelKey);
        const RecordMapGuard lock(mgr);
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
    exportRefusal = refusalOf(model, dialog.exportPath());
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
    cameraPanel->toggleSearchRow();
}

void NvrLeftBar::onDeviceSearchTextChanged(const QString &text)
{
    cameraPanel->showFilter(text);
}
