#pragma once

#include "exportqueue.h"
#include "rangeexport.h"

#include <memory>
#include <vector>

// A range export as a job of the export queue: a file per camera the range plans, and its
// signed manifest of the files written once they are, also after a cancel or a retry.
class RangeExportJob
{
public:
    // The cameras range refuses are in range->refused() afterwards.
    static ExportQueue::Job of(const std::shared_ptr<RangeExport> &range, const std::vector<RangeExport::Camera> &cameras,
                               const QString &folder, const QString &keyFolder);
};
