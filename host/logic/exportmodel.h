#pragma once

#include "vxrecordelementparam.h"

#include <QString>

#include <vector>

// Turns recordings into export tasks: one task list (JSON) per export in the destination
// folder, which the client's exporter works through.
class ExportModel
{
public:
    // False, with nothing written, for no records, an empty name, or a folder that cannot
    // be created or written. The name only names the file: it cannot place it elsewhere.
    bool createExportTasks(const std::vector<VxRecordElementParam> &records, const QString &name,
                           const QString &path);

    // The file name a task list called name gets: separators, ".." and characters that
    // file systems refuse become "_".
    static QString taskFileBaseName(const QString &name);

    // Path of the task list the last successful call wrote.
    QString lastTaskFile() const { return m_lastTaskFile; }

private:
    QString m_lastTaskFile;
};

ExportModel *zelExportModel();
