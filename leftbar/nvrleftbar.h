#pragma once

#include "iclientuielement.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include <map>

class Calendar;
class NvrCameraPanel;
class NvrRecordList;
class PlayView;
class QComboBox;
class QPushButton;
class QSplitter;

// The left column of the playback page: the camera tree (or, while a search text is
// entered, the filtered camera list) above the record search panel, or in their place
// the file list of the selected window's recordings, from which the export is made.
class NvrLeftBar : public QWidget, public IClientUiElement
{
    Q_OBJECT
    Q_INTERFACES(IClientUiElement)

public:
    explicit NvrLeftBar(QWidget *parent);
    ~NvrLeftBar() override;

    void init(ZEL::TabType tab, ZEL::StateType state, void *context) override;
    void unInit(void *context) override;
    void setNotify(const ZEL::_NOTIFY_PARAM *notify) override;
    void setEvent(const __tagVxEventInfo *event, int, int) override;

    QDateTime selectedDate() const;
    __enumVxRecordMode selectedRecordMode() const;

    // Fills the file list, while it is shown, with the selected window's recordings.
    void updateRecordList();
    // Exports the ticked recordings of the shown file list; false when there was nothing
    // to export or the export model refused (then the export notification tells the
    // operator why).
    bool exportVideo();

signals:
    void refleshRecordBtnClicked();
    void showRecordListBtnClicked();

protected slots:
    void onRefleshRecordBtnClicked();
    void onShowRecordListBtnClicked();
    void onRecordListHideBtnClicked();
    void onSearchDeviceBtnClicked();
    void onDeviceSearchTextChanged(const QString &text);

private:
    QWidget *createSearchWidget();

    NvrCameraPanel *cameraPanel = nullptr;
    Calendar *calendar = nullptr;
    QComboBox *recordTypeComboBox = nullptr;
    QPushButton *refleshRecordBtn = nullptr;
    QPushButton *showRecordListBtn = nullptr;
    QSplitter *splitter = nullptr;
    NvrRecordList *recordListPanel = nullptr;
    PlayView *playView = nullptr;
    QString exportRefusal;
    // The host's camera names from its last channel list, for the file list's title.
    std::map<QByteArray, QString> cameraNames;
};
