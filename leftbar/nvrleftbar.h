#pragma once

#include "iclientuielement.h"

#include <QDateTime>
#include <QWidget>

class PlayView;
class QCalendarWidget;
class QComboBox;
class QPushButton;

// The left column: the record search panel (day, record type, search).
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

signals:
    void refleshRecordBtnClicked();
    void showRecordListBtnClicked();

protected slots:
    void onRefleshRecordBtnClicked();

private:
    QCalendarWidget *calendar = nullptr;
    QComboBox *recordTypeComboBox = nullptr;
    QPushButton *refleshRecordBtn = nullptr;
    PlayView *playView = nullptr;
};
