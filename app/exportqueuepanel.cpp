/*
 * Shows the export queue as a tree of jobs with their files and passes Cancel and Retry on to the
 * queue for the current row. The queue is itself the model, so its row and data signals drive the
 * panel: a new job is expanded and made current, a change refreshes the two buttons, and an ended
 * job gets a folder button in its row. The panel keeps no job state of its own; it asks the queue
 * each time.
 */
#include "exportqueuepanel.h"

#include "exportqueue.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Carries the job's row on its folder button, since one slot serves the buttons of all jobs. The
// row is stored once, so it holds as long as jobs keep their rows.
const char *const kRowProperty = "queueRow";

} // namespace

ExportQueuePanel::ExportQueuePanel(ExportQueue *queue, QWidget *parent)
    : QDockWidget(tr("Export Queue"), parent)
    , m_queue(queue)
    , m_view(new QTreeView)
    , m_cancel(new QPushButton(tr("Cancel")))
    , m_retry(new QPushButton(tr("Retry")))
{
    setObjectName(QStringLiteral("exportQueuePanel"));
    m_view->setObjectName(QStringLiteral("queueView"));
    m_view->setModel(m_queue);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->header()->setSectionResizeMode(ExportQueue::NameColumn, QHeaderView::ResizeToContents);
    m_view->header()->setSectionResizeMode(ExportQueue::StatusColumn, QHeaderView::Stretch);
    m_view->header()->setSectionResizeMode(ExportQueue::OpenColumn, QHeaderView::ResizeToContents);
    m_view->header()->setStretchLastSection(false);
    m_cancel->setObjectName(QStringLiteral("queueCancel"));
    m_cancel->setToolTip(tr("Stop the selected export; the file being written is removed"));
    m_retry->setObjectName(QStringLiteral("queueRetry"));
    m_retry->setToolTip(tr("Write the selected file that failed again, beside what is in its folder"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_retry);
    buttons->addStretch();
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_view);
    layout->addLayout(buttons);
    setWidget(content);

    connect(m_cancel, SIGNAL(clicked()), this, SLOT(cancelSelected()));
    connect(m_retry, SIGNAL(clicked()), this, SLOT(retrySelected()));
    // The selection model used here exists only since setModel() above.
    connect(m_view->selectionModel(), SIGNAL(currentChanged(QModelIndex,QModelIndex)), this, SLOT(updateButtons()));
    connect(m_queue, SIGNAL(dataChanged(QModelIndex,QModelIndex)), this, SLOT(updateButtons()));
    connect(m_queue, SIGNAL(rowsInserted(QModelIndex,int,int)), this, SLOT(onJobAdded(QModelIndex,int,int)));
    connect(m_queue, SIGNAL(jobEnded(int)), this, SLOT(onJobEnded(int)));
    updateButtons();
}

QPushButton *ExportQueuePanel::openButton(int row) const
{
    return qobject_cast<QPushButton *>(m_view->indexWidget(m_queue->index(row, ExportQueue::OpenColumn)));
}

int ExportQueuePanel::currentJob() const
{
    const QModelIndex current = m_view->currentIndex();
    if (!current.isValid())
        return -1;
    // A file's row lies under its job, so the parent's row is the job: the third file of the job
    // in row 1 gives 1, as does that job's own row.
    return current.parent().isValid() ? current.parent().row() : current.row();
}

void ExportQueuePanel::cancelSelected()
{
    m_queue->cancel(currentJob());
}

void ExportQueuePanel::retrySelected()
{
    const QModelIndex current = m_view->currentIndex();
    // The current index may lie in any column, while the queue is asked with column 0; sibling()
    // keeps the row and its parent.
    m_queue->retry(current.sibling(current.row(), 0));
}

void ExportQueuePanel::updateButtons()
{
    const QModelIndex current = m_view->currentIndex();
    // With nothing current the queue is asked about job -1, so canCancel() has to accept that
    // value.
    m_cancel->setEnabled(m_queue->canCancel(currentJob()));
    m_retry->setEnabled(current.isValid() && m_queue->canRetry(current.sibling(current.row(), 0)));
}

// A new job is shown open, with its files, and becomes the current one.
void ExportQueuePanel::onJobAdded(const QModelIndex &parent, int first, int last)
{
    // Rows with a parent are files put under a job, not new jobs.
    if (parent.isValid())
        return;
    for (int row = first; row <= last; ++row)
        m_view->expand(m_queue->index(row, 0));
    // Of several jobs added at once the last becomes current. The change of the current row also
    // refreshes the buttons.
    m_view->setCurrentIndex(m_queue->index(last, 0));
}

void ExportQueuePanel::onJobEnded(int row)
{
    // A job that ends again keeps the button it has.
    if (!openButton(row)) {
        auto *open = new QPushButton(tr("Open folder"));
        open->setObjectName(QStringLiteral("queueOpenFolder"));
        open->setToolTip(m_queue->folder(row));
        open->setProperty(kRowProperty, row);
        connect(open, SIGNAL(clicked()), this, SLOT(openFolder()));
        // The view takes ownership of the button, so nothing here deletes it.
        m_view->setIndexWidget(m_queue->index(row, ExportQueue::OpenColumn), open);
    }
    updateButtons();
}

void ExportQueuePanel::openFolder()
{
    // sender() is null when the slot is called directly and not by a signal; then no row is known.
    const QObject *button = sender();
    if (!button)
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_queue->folder(button->property(kRowProperty).toInt())));
}
