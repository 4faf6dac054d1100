#include "onviflog.h"

Q_LOGGING_CATEGORY(lcOnvif, "zel.onvif")
