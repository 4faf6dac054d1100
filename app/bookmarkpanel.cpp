/*
 * Lists the bookmarks that match the search text and turns actions on the current row into
 * requests. reload() is the one place that fills the model; a new store, a change of the search
 * text and a removal lead there. Playing and exporting are not done here but emitted as signals
 * with the camera's key and times. The status line stays hidden until there is a reason or an
 * error to show.
 */
#include "bookmarkpanel.h"

#include "bookmarklistmodel.h"
#include "bookmarkstore.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

BookmarkPanel::BookmarkPanel(QWidget *parent)
    : QDockWidget(tr("Bookmarks"), parent)
    , m_model(new BookmarkListModel(this))
    , m_search(new QLineEdit)
    , m_view(new QTableView)
    , m_status(new QLabel)
    , m_export(new QPushButton(tr("Export Range...")))
{
    setObjectName(QStringLiteral("bookmarkPanel"));
    m_search->setObjectName(QStringLiteral("bookmarkSearch"));
    m_search->setPlaceholderText(tr("Search names, descriptions and tags"));
    m_search->setClearButtonEnabled(true);
    // The model has to be set before the connections below, because setModel() gives the view the
    // selection model they use.
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_status->setWordWrap(true);
    m_status->hide();

    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_search);
    layout->addWidget(m_status);
    layout->addWidget(m_view);
    m_export->setObjectName(QStringLiteral("bookmarkExport"));
    m_export->setToolTip(tr("Export the selected bookmark's range of its camera"));
    m_export->setEnabled(false);
    layout->addWidget(m_export);
    setWidget(content);

    connect(m_search, SIGNAL(textChanged(QString)), this, SLOT(reload()));
    connect(m_view, SIGNAL(doubleClicked(QModelIndex)), this, SLOT(onActivated(QModelIndex)));
    auto *remove = new QShortcut(QKeySequence::Delete, m_view);
    // Limited to the table's own focus, so that Delete in the search field still edits the text.
    remove->setContext(Qt::WidgetShortcut);
    connect(remove, SIGNAL(activated()), this, SLOT(removeSelected()));
    connect(m_export, SIGNAL(clicked()), this, SLOT(exportSelected()));
    connect(m_view->selectionModel(), SIGNAL(currentChanged(QModelIndex,QModelIndex)), this, SLOT(updateExport()));
    // A reset drops the current row without a currentChanged signal, so the button has to follow
    // the reset as well.
    connect(m_model, SIGNAL(modelReset()), this, SLOT(updateExport()));
}

void BookmarkPanel::setStore(BookmarkStore *store, const QString &unusableBecause)
{
    m_store = store;
    // The reason is written before reload(), so that an error of the search can replace it.
    m_status->setText(unusableBecause);
    m_status->setVisible(!unusableBecause.isEmpty());
    reload();
}

void BookmarkPanel::reload()
{
    QString error;
    // A store that is null or not open gives an empty list and leaves the status text alone.
    m_model->setBookmarks(m_store && m_store->isOpen() ? m_store->find(m_search->text(), &error)
                                                       : std::vector<Bookmark>());
    if (!error.isEmpty()) {
        m_status->setText(error);
        m_status->show();
    }
}

void BookmarkPanel::onActivated(const QModelIndex &index)
{
    if (const Bookmark *bookmark = m_model->bookmark(index))
        emit playRequested(bookmark->channelKey, bookmark->startMs);
}

void BookmarkPanel::removeSelected()
{
    const Bookmark *bookmark = m_model->bookmark(m_view->currentIndex());
    if (!bookmark || !m_store)
        return;
    QString error;
    // The id is read before reload() fills the model anew, as the bookmark pointer comes from that
    // model.
    if (!m_store->remove(bookmark->id, &error)) {
        m_status->setText(error);
        m_status->show();
    }
    // Done after a failure too, so that the list shows what the store holds.
    reload();
}

void BookmarkPanel::exportSelected()
{
    const Bookmark *bookmark = m_model->bookmark(m_view->currentIndex());
    if (bookmark && bookmark->stopMs > bookmark->startMs)
        emit exportRequested(bookmark->channelKey, bookmark->camera, bookmark->startMs, bookmark->stopMs);
}

void BookmarkPanel::updateExport()
{
    const Bookmark *bookmark = m_model->bookmark(m_view->currentIndex());
    // The same test as in exportSelected(): equal start and stop mean a moment, which has no range
    // to export.
    m_export->setEnabled(bookmark && bookmark->stopMs > bookmark->startMs);
}
