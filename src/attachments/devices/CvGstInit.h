#pragma once

#include <QString>

// Starts GStreamer once; false, with the reason in error when given, when it cannot start.
bool CvGstInit(QString* error = nullptr);
