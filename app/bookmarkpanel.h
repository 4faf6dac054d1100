#pragma once

#include <QDockWidget>

class BookmarkListModel;
class BookmarkStore;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QTableView;

// The bookmarks of the store, found by text; a double-click plays from one, Delete removes it,
// "Export Range..." exports the range of one that has one.
class BookmarkPanel : public QDockWidget
{
    Q_OBJECT

public:
    explicit BookmarkPanel(QWidget *parent = nullptr);

    // Null, or a store that could not be opened: the panel says so (why) and lists nothing.
    void setStore(BookmarkStore *store, const QString &unusableBecause = QString());
    BookmarkStore *store() const { return m_store; }
    QTableView *view() const { return m_view; }

public slots:
    void reload();

signals:
    void playRequested(const QByteArray &channelKey, qint64 startMs);
    void exportRequested(const QByteArray &channelKey, const QString &camera, qint64 startMs, qint64 stopMs);

private slots:
    void onActivated(const QModelIndex &index);
    void removeSelected();
    void exportSelected();
    void updateExport();

private:
    BookmarkStore *m_store = nullptr;
    BookmarkListModel *m_model;
    QLineEdit *m_search;
    QTableView *m_view;
    QLabel *m_status;
    QPushButton *m_export;
};
