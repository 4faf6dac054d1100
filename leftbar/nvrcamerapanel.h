#pragma once

#include <QPersistentModelIndex>
#include <QWidget>

class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QTreeView;
class VideoListModel;

// The upper pane of the left bar: the "Cameras" title bar with its search row, and the
// client's cameras as a tree or, while a search text is entered, as a filtered flat list.
// Both views are drag sources only. Where the tree's model offers canReconnect(QModelIndex)
// and reconnect(QModelIndex), a device that failed has "Connect again" in its context menu.
class NvrCameraPanel : public QWidget
{
    Q_OBJECT

public:
    // delegateParent owns the views' item delegates.
    explicit NvrCameraPanel(QObject *delegateParent);
    ~NvrCameraPanel() override;

    QPushButton *searchDeviceButton() const { return searchDeviceBtn; }
    QLineEdit *searchLineEdit() const { return lineEdit; }

    // Shows the search row if it is hidden and hides it if it is shown; the text stays.
    void toggleSearchRow();
    // An empty text shows the tree; any other shows the flat list filtered by it.
    void showFilter(const QString &text);

private slots:
    void onTreeContextMenuRequested(const QPoint &pos);
    void onReconnectTriggered();
    // The client's tree was replaced: the views show the new one, every device open.
    void onDeviceTreeReset();

private:
    QWidget *createTitleFrame();
    void setupTreeView(QObject *delegateParent);
    void setupListView(QObject *delegateParent);

    QPushButton *searchDeviceBtn = nullptr;
    QLineEdit *lineEdit = nullptr;
    QWidget *searchFrame = nullptr;
    QTreeView *deviceTreeView = nullptr;
    QListView *deviceListView = nullptr;
    VideoListModel *videoListModel = nullptr; // no parent; deleted with the panel
    QMenu *deviceMenu = nullptr;
    QPersistentModelIndex menuIndex; // the device the menu was opened on
};
