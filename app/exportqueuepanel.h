#pragma once

#include <QDockWidget>

class ExportQueue;
class QModelIndex;
class QPushButton;
class QTreeView;

// The window's export queue: each job with its files and their progress; Cancel stops the
// selected job, Retry writes the selected failed file again, and an ended job's row offers
// its folder.
class ExportQueuePanel : public QDockWidget
{
    Q_OBJECT

public:
    explicit ExportQueuePanel(ExportQueue *queue, QWidget *parent = nullptr);

    QTreeView *view() const { return m_view; }
    // The "Open folder" button of an ended job's row; null before it ended.
    QPushButton *openButton(int row) const;

private slots:
    void cancelSelected();
    void retrySelected();
    void updateButtons();
    void onJobAdded(const QModelIndex &parent, int first, int last);
    void onJobEnded(int row);
    void openFolder();

private:
    // The job row of the current index, or -1.
    int currentJob() const;

    ExportQueue *m_queue;
    QTreeView *m_view;
    QPushButton *m_cancel;
    QPushButton *m_retry;
};
