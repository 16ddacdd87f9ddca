#include "CvSaneLibrary.h"

#include <dlfcn.h>

namespace {
QString libraryName;

template <typename T> bool resolve(void* handle, const char* name, T& pointer)
{
    pointer = reinterpret_cast<T>(dlsym(handle, name));
    return pointer != nullptr;
}
} // namespace

TCvSaneLibrary::~TCvSaneLibrary()
{
    Unload();
}

QString TCvSaneLibrary::LibraryName()
{
    return libraryName.isEmpty() ? QStringLiteral("libsane.so.1") : libraryName;
}

void TCvSaneLibrary::SetLibraryName(const QString& name)
{
    libraryName = name;
}

bool TCvSaneLibrary::Load()
{
    if (m_handle)
        return true;
    void* handle = dlopen(LibraryName().toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return false;
    const bool complete = resolve(handle, "sane_init", init) && resolve(handle, "sane_exit", exit) &&
                          resolve(handle, "sane_get_devices", get_devices) && resolve(handle, "sane_open", open) &&
                          resolve(handle, "sane_close", close) &&
                          resolve(handle, "sane_get_option_descriptor", get_option_descriptor) &&
                          resolve(handle, "sane_control_option", control_option) &&
                          resolve(handle, "sane_get_parameters", get_parameters) &&
                          resolve(handle, "sane_start", start) && resolve(handle, "sane_read", read) &&
                          resolve(handle, "sane_cancel", cancel) && resolve(handle, "sane_strstatus", strstatus);
    if (!complete) {
        dlclose(handle);
        return false;
    }
    m_handle = handle;
    return true;
}

void TCvSaneLibrary::Unload()
{
    if (!m_handle)
        return;
    dlclose(m_handle);
    m_handle = nullptr;
}

QString TCvSaneLibrary::StatusText(SANE_Status status) const
{
    if (strstatus)
        return QString::fromLocal8Bit(strstatus(status));
    return QString::number(status);
}
