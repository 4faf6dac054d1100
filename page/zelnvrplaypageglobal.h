#pragma once

#include <QtGlobal>

#if defined(ZELNVRPLAYPAGE_LIBRARY)
#define ZELNVRPLAYPAGE_EXPORT Q_DECL_EXPORT
#else
#define ZELNVRPLAYPAGE_EXPORT Q_DECL_IMPORT
#endif
