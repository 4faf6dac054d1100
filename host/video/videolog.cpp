#include "videolog.h"

Q_LOGGING_CATEGORY(lcVideo, "zel.video")
