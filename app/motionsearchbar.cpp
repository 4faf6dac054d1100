/*
 * Collects the sensitivity and time span for a motion search and passes on the wish to start,
 * clear or cancel as signals. It starts nothing itself: whoever receives startRequested reads the
 * choices back through sensitivity() and span(). The whole-day box decides whether the two time
 * fields count.
 */
#include "motionsearchbar.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QTimeEdit>

MotionSearchBar::MotionSearchBar(QWidget *parent)
    : QToolBar(tr("Motion search"), parent)
    , m_hint(new QLabel)
    , m_sensitivity(new QComboBox)
    , m_wholeDay(new QCheckBox(tr("Whole day")))
    , m_from(new QTimeEdit(QTime(0, 0)))
    , m_to(new QTimeEdit(QTime(23, 59, 59)))
{
    setObjectName(QStringLiteral("motionSearchBar"));
    setMovable(false);
    addWidget(m_hint);
    addSeparator();
    addWidget(new QLabel(tr("Sensitivity")));
    m_sensitivity->setObjectName(QStringLiteral("motionSensitivity"));
    m_sensitivity->addItems({tr("Low"), tr("Medium"), tr("High")});
    // Medium. The index is also the value sensitivity() returns, so the order of the items above
    // must not change on its own.
    m_sensitivity->setCurrentIndex(1);
    addWidget(m_sensitivity);
    m_wholeDay->setObjectName(QStringLiteral("motionWholeDay"));
    m_wholeDay->setChecked(true);
    addWidget(m_wholeDay);
    addWidget(new QLabel(tr("From")));
    m_from->setObjectName(QStringLiteral("motionFrom"));
    m_from->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    addWidget(m_from);
    addWidget(new QLabel(tr("To")));
    m_to->setObjectName(QStringLiteral("motionTo"));
    m_to->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    addWidget(m_to);
    // The box was ticked before its signal is connected below, so the time fields have to be
    // disabled by hand once.
    onWholeDayToggled(true);
    addSeparator();
    QAction *start = addAction(tr("Search"));
    start->setObjectName(QStringLiteral("motionStart"));
    QAction *clear = addAction(tr("Clear"));
    clear->setObjectName(QStringLiteral("motionClear"));
    clear->setToolTip(tr("Remove the rectangles drawn"));
    QAction *cancel = addAction(tr("Cancel"));
    cancel->setObjectName(QStringLiteral("motionCancelMode"));
    cancel->setToolTip(tr("Leave the motion search (Esc)"));
    connect(start, SIGNAL(triggered()), this, SIGNAL(startRequested()));
    connect(clear, SIGNAL(triggered()), this, SIGNAL(clearRequested()));
    connect(cancel, SIGNAL(triggered()), this, SIGNAL(cancelRequested()));
    connect(m_wholeDay, SIGNAL(toggled(bool)), this, SLOT(onWholeDayToggled(bool)));
}

// The count picks the text: at 0 the hint explains how to draw and that the whole picture is used
// otherwise, and from 1 on it shows the number.
void MotionSearchBar::setCamera(const QString &camera, int regions)
{
    m_hint->setText(regions == 0 ? tr("%1: drag rectangles on the picture (none: the whole picture)").arg(camera)
                                 : tr("%1: rectangles drawn: %2").arg(camera).arg(regions));
}

int MotionSearchBar::sensitivity() const
{
    return m_sensitivity->currentIndex();
}

// Both outputs are written even when the result is false. A whole day runs to the start of the
// next one, so it follows days of 23 or 25 hours where the clocks change. With the box off,
// 10:00:00 to 09:00:00 fails, and so do two equal times; a span cannot cross midnight.
bool MotionSearchBar::span(const QDate &day, QDateTime *from, QDateTime *to) const
{
    if (m_wholeDay->isChecked()) {
        *from = day.startOfDay();
        *to = day.addDays(1).startOfDay();
    } else {
        *from = QDateTime(day, m_from->time());
        *to = QDateTime(day, m_to->time());
    }
    return from->isValid() && to->isValid() && *from < *to;
}

// The fields are only disabled and keep their times, which count again once the box is unticked.
void MotionSearchBar::onWholeDayToggled(bool wholeDay)
{
    m_from->setEnabled(!wholeDay);
    m_to->setEnabled(!wholeDay);
}
