#pragma once

#include <QLoggingCategory>

// Messages of the recordings folders, on the category "zel.folders".
Q_DECLARE_LOGGING_CATEGORY(lcFolders)
