#pragma once

#include <QLoggingCategory>

// The ONVIF client's messages ("zel.onvif"). They name NVRs and actions, never a password,
// digest or nonce.
Q_DECLARE_LOGGING_CATEGORY(lcOnvif)
