#pragma once

#include "vxrecordelementparam.h"

#include <QString>

#include <vector>

// Turns recordings into export tasks in a destination folder.
class ExportModel
{
public:
    virtual ~ExportModel();

    // True if export tasks were created.
    virtual bool createExportTasks(const std::vector<VxRecordElementParam> &records,
                                   const QString &name, const QString &path) = 0;
};

ExportModel *zelExportModel();
