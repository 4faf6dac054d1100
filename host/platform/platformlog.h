#pragma once

#include <QLoggingCategory>

// Messages of the search manager and the playback controller, on the category "zel.platform".
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
