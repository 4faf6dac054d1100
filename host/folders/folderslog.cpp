#include "folderslog.h"

Q_LOGGING_CATEGORY(lcFolders, "zel.folders")
