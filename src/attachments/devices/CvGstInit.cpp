/*
 * Returns whether GStreamer started; on failure, error receives GLib's message, or a fallback text
 * when GLib gives none.
 */
#include "CvGstInit.h"

#include <gst/gst.h>

bool CvGstInit(QString* error)
{
    GError* gerror = nullptr;
    const bool started = gst_init_check(nullptr, nullptr, &gerror);
    if (!started && error)
        *error = QString::fromUtf8(gerror ? gerror->message : "unknown error");
    g_clear_error(&gerror);
    return started;
}
