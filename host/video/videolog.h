#pragma once

#include <QLoggingCategory>

// Messages of the video part: pipelines, replays and exports.
Q_DECLARE_LOGGING_CATEGORY(lcVideo)
