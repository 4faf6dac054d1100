#include "exportlog.h"

Q_LOGGING_CATEGORY(lcExport, "zel.export")
