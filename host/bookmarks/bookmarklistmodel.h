#pragma once

#include "bookmark.h"

#include <QAbstractTableModel>

#include <vector>

// Bookmarks as a table: name, camera, time and tags.
class BookmarkListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { NameColumn, CameraColumn, TimeColumn, TagsColumn, ColumnCount };

    explicit BookmarkListModel(QObject *parent = nullptr);

    void setBookmarks(std::vector<Bookmark> bookmarks);
    const Bookmark *bookmark(const QModelIndex &index) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<Bookmark> m_bookmarks;
};
