#include "bookmarklistmodel.h"

#include <QDateTime>

BookmarkListModel::BookmarkListModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void BookmarkListModel::setBookmarks(std::vector<Bookmark> bookmarks)
{
    beginResetModel();
    m_bookmarks = std::move(bookmarks);
    endResetModel();
}

const Bookmark *BookmarkListModel::bookmark(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this || index.row() >= int(m_bookmarks.size()))
        return nullptr;
    return &m_bookmarks[size_t(index.row())];
}

int BookmarkListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_bookmarks.size());
}

int BookmarkListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant BookmarkListModel::data(const QModelIndex &index, int role) const
{
    const Bookmark *mark = bookmark(index);
    if (!mark || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return QVariant();
    switch (index.column()) {
    case NameColumn:
        return role == Qt::ToolTipRole && !mark->description.isEmpty() ? mark->description : mark->name;
    case CameraColumn:
        return mark->camera;
    case TimeColumn: {
        const QString start = QDateTime::fromMSecsSinceEpoch(mark->startMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (mark->stopMs <= mark->startMs)
            return start;
        return start + QStringLiteral(" - ")
            + QDateTime::fromMSecsSinceEpoch(mark->stopMs).toString(QStringLiteral("HH:mm:ss"));
    }
    case TagsColumn:
        return mark->tags.join(QStringLiteral(", "));
    default:
        return QVariant();
    }
}

QVariant BookmarkListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case NameColumn:
        return tr("Name");
    case CameraColumn:
        return tr("Camera");
    case TimeColumn:
        return tr("Time");
    case TagsColumn:
        return tr("Tags");
    default:
        return QVariant();
    }
}
