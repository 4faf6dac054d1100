/*
 * Presents one motion search at a time in a dock: a status line, a progress bar with a cancel
 * button, and a table of hits. A search is opened with beginSearch, fed through addHit and
 * setProgress, and closed with searchEnded. The window number and channel key given at the start
 * are kept, so that a double-click on a hit can ask for playback of the right channel. The dock
 * runs nothing itself; cancelling and playing leave it as signals.
 */
#include "motionpanel.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Before the hit: the moment that leads up to the motion.
const qint64 kPlayBeforeMs = 1000;
// The box a picture is fitted into with its proportions kept, so a 640x480 picture becomes 60x45.
const QSize kThumbnailSize(80, 45);

} // namespace

MotionPanel::MotionPanel(QWidget *parent)
    : QDockWidget(tr("Motion"), parent)
    , m_status(new QLabel)
    , m_progress(new QProgressBar)
    , m_cancel(new QPushButton(tr("Cancel")))
    , m_hits(new QTableWidget(0, 4))
{
    setObjectName(QStringLiteral("motionPanel"));
    m_status->setWordWrap(true);
    m_status->setObjectName(QStringLiteral("motionStatus"));
    m_cancel->setObjectName(QStringLiteral("motionCancelSearch"));
    m_cancel->setEnabled(false);
    m_hits->setObjectName(QStringLiteral("motionHits"));
    m_hits->setHorizontalHeaderLabels({tr("Start"), tr("Duration"), tr("Peak"), tr("Picture")});
    m_hits->setIconSize(kThumbnailSize);
    // Rows grow to the height of their thumbnail. The vertical header does this sizing even though
    // it is hidden below.
    m_hits->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_hits->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Keeps a double-click free for playback, as it would otherwise open a cell editor.
    m_hits->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_hits->verticalHeader()->hide();
    m_hits->horizontalHeader()->setStretchLastSection(true);

    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_status);
    auto *progressRow = new QHBoxLayout;
    progressRow->addWidget(m_progress);
    progressRow->addWidget(m_cancel);
    layout->addLayout(progressRow);
    layout->addWidget(m_hits);
    setWidget(content);

    connect(m_hits, SIGNAL(doubleClicked(QModelIndex)), this, SLOT(onActivated(QModelIndex)));
    connect(m_cancel, SIGNAL(clicked()), this, SIGNAL(cancelRequested()));
}

QString MotionPanel::status() const
{
    return m_status->text();
}

void MotionPanel::beginSearch(int wnd, const QByteArray &channelKey, const QString &what, int clips)
{
    m_wnd = wnd;
    m_channelKey = channelKey;
    m_what = what;
    m_hits->setRowCount(0);
    // At least 1, since a range of 0 to 0 turns a QProgressBar into an endless busy indicator.
    // With no clips the bar just stands at 0 of 1.
    m_progress->setRange(0, qMax(1, clips));
    m_progress->setValue(0);
    m_cancel->setEnabled(clips > 0);
    m_status->setText(clips > 0 ? tr("%1: clips to search: %2").arg(what).arg(clips)
                                : tr("%1: no recording to search").arg(what));
}

void MotionPanel::addHit(qint64 startMs, qint64 endMs, double peak, const QImage &peakPicture)
{
    const int row = m_hits->rowCount();
    m_hits->insertRow(row);
    auto *start = new QTableWidgetItem(QLocale().toString(QDateTime::fromMSecsSinceEpoch(startMs), QStringLiteral("HH:mm:ss.zzz")));
    // The visible text has lost the date, so the exact start is stored beside it for onActivated
    // to read back.
    start->setData(Qt::UserRole, startMs);
    m_hits->setItem(row, 0, start);
    m_hits->setItem(row, 1, new QTableWidgetItem(tr("%1 s").arg(QLocale().toString((endMs - startMs) / 1000.0, 'f', 1))));
    m_hits->setItem(row, 2, new QTableWidgetItem(tr("%1 %").arg(qRound(peak * 100))));
    auto *picture = new QTableWidgetItem;
    // Without a picture the cell stays empty, but the row is still added.
    if (!peakPicture.isNull())
        picture->setData(Qt::DecorationRole, QPixmap::fromImage(peakPicture.scaled(kThumbnailSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    m_hits->setItem(row, 3, picture);
}

void MotionPanel::setProgress(int searched, int total)
{
    m_progress->setRange(0, qMax(1, total));
    m_progress->setValue(searched);
    m_status->setText(tr("%1: clips searched: %2 of %3").arg(m_what).arg(searched).arg(total));
}

void MotionPanel::searchEnded(bool cancelled, const QStringList &skipped)
{
    m_cancel->setEnabled(false);
    QString text = cancelled ? tr("%1: cancelled; hits so far: %2").arg(m_what).arg(m_hits->rowCount())
                             : tr("%1: done; hits: %2").arg(m_what).arg(m_hits->rowCount());
    // A cancelled search leaves the bar where it stopped, while a finished one fills it whatever
    // the last progress report said.
    if (!cancelled)
        m_progress->setValue(m_progress->maximum());
    if (!skipped.isEmpty())
        text += QLatin1Char('\n') + tr("Not searched: %1").arg(skipped.join(QStringLiteral("; ")));
    m_status->setText(text);
}

// Any column will do, because the start is always taken from column 0 of the clicked row. A hit at
// 10000 ms asks for playback from 9000 ms.
void MotionPanel::onActivated(const QModelIndex &index)
{
    const QTableWidgetItem *start = m_hits->item(index.row(), 0);
    if (start)
        emit playRequested(m_wnd, m_channelKey, start->data(Qt::UserRole).toLongLong() - kPlayBeforeMs);
}
