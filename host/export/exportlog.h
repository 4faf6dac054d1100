#pragma once

#include <QLoggingCategory>

// Messages of the export, on the category "zel.export".
Q_DECLARE_LOGGING_CATEGORY(lcExport)
