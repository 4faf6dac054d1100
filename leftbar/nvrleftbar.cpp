#include "nvrleftbar.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>

NvrLeftBar::NvrLeftBar(QWidget *parent)
    : QWidget(parent)
{
    calendar = new QCalendarWidget;
    recordTypeComboBox = new QComboBox;
    recordTypeComboBox->addItem(tr("All Record"));
    recordTypeComboBox->addItem(tr("Normal Record"));
    recordTypeComboBox->addItem(tr("Alarm Record"));
    refleshRecordBtn = new QPushButton(tr("Search"));
    connect(refleshRecordBtn, SIGNAL(clicked()), this, SLOT(onRefleshRecordBtnClicked()));

    auto *layout = new QVBoxLayout;
    layout->addWidget(calendar);
    layout->addWidget(recordTypeComboBox);
    layout->addWidget(refleshRecordBtn);
    layout->addStretch(1);
    setLayout(layout);
    setMaximumWidth(275);
}

NvrLeftBar::~NvrLeftBar() = default;

void NvrLeftBar::init(ZEL::TabType tab, ZEL::StateType state, void *context)
{
    setTab(tab);
    setState(state);
    playView = static_cast<PlayView *>(context);
}

void NvrLeftBar::unInit(void *)
{
    playView = nullptr;
}

void NvrLeftBar::setNotify(const ZEL::_NOTIFY_PARAM *) {}

void NvrLeftBar::setEvent(const __tagVxEventInfo *, int, int) {}

QDateTime NvrLeftBar::selectedDate() const
{
    const QDate day = calendar->selectedDate();
    return day.isValid() ? day.startOfDay() : QDateTime();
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

void NvrLeftBar::onRefleshRecordBtnClicked()
{
    emit refleshRecordBtnClicked();
}
