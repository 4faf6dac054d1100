/*
 * Saves the ticks of the file list just before the model is reset and sets them again just after,
 * filed under the camera the list was showing. The two reset signals bracket each refill: the
 * first reads the old rows, the second matches the new ones by their key. A search of another day
 * empties the saved ticks.
 */
#include "filelistticks.h"

#include "playview.h"
#include "recordlistmodel.h"
#include "videowndrecord.h"

#include <QDateTime>

FileListTicks::FileListTicks(RecordListModel *model, PlayView *view, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_view(view)
{
    connect(m_model, SIGNAL(modelAboutToBeReset()), this, SLOT(onAboutToBeReset()));
    connect(m_model, SIGNAL(modelReset()), this, SLOT(onReset()));
}

void FileListTicks::tickAll()
{
    const std::vector<VxRecordElementParam> &records = m_model->recordList();
    for (size_t row = 0; row < records.size(); ++row) {
        // The list's tick turns on a click: only the ones off are clicked.
        if (!records[row].checked)
            m_model->setData(m_model->index(int(row), 0), Qt::Checked, Qt::CheckStateRole);
    }
}

void FileListTicks::onRecordsSearched(const QDateTime *start, const QDateTime *)
{
    // No start gives an invalid date, which counts as another day unless the last one was invalid
    // too.
    const QDate day = start ? start->date() : QDate();
    if (day == m_day)
        return;
    m_day = day;
    m_ticked.clear();
    // The list still shows the old day until its next reset; without this flag that reset would
    // save the old ticks again.
    m_stale = true;
}

void FileListTicks::onAboutToBeReset()
{
    if (m_stale || m_listed.isEmpty())
        return;
    std::set<Key> &ticked = m_ticked[m_listed];
    // Filled from nothing, so that a tick taken off since does not come back.
    ticked.clear();
    for (const VxRecordElementParam &record : m_model->recordList()) {
        if (record.checked)
            ticked.insert(keyOf(record));
    }
}

void FileListTicks::onReset()
{
    m_stale = false;
    // Remembered for the next save, because by then another window may already be selected.
    m_listed = selectedCamera();
    const auto found = m_ticked.find(m_listed);
    if (found == m_ticked.end() || found->second.empty())
        return;
    const std::vector<VxRecordElementParam> &records = m_model->recordList();
    for (size_t row = 0; row < records.size(); ++row) {
        // Setting a row that is already ticked would turn it off.
        if (!records[row].checked && found->second.count(keyOf(records[row])))
            m_model->setData(m_model->index(int(row), 0), Qt::Checked, Qt::CheckStateRole);
    }
}

FileListTicks::Key FileListTicks::keyOf(const VxRecordElementParam &record)
{
    return Key(record.recordName(), record.startSecs, record.stopSecs, record.recordType);
}

QString FileListTicks::selectedCamera() const
{
    const VideoWndInfo *info = videoWndInfo(m_view, m_view->getSelectedWndIndex());
    return info && info->channelKey ? QString::fromUtf8(info->channelKey) : QString();
}
