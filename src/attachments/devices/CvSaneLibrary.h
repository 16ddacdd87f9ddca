#pragma once

#include <sane/sane.h>

#include <QString>

// The SANE library, loaded at run time so that the program starts on a computer without it. Only
// the header's types are compiled in; every call goes through the pointers resolved here.
class TCvSaneLibrary
{
public:
    TCvSaneLibrary() = default;
    ~TCvSaneLibrary();
    TCvSaneLibrary(const TCvSaneLibrary&) = delete;
    TCvSaneLibrary& operator=(const TCvSaneLibrary&) = delete;

    // True when the library and all its entry points were found.
    bool Load();
    void Unload();
    bool Loaded() const { return m_handle != nullptr; }

    // The file loaded; tests name one that does not exist to stand for a computer without SANE.
    static QString LibraryName();
    static void SetLibraryName(const QString& name); // empty: "libsane.so.1"

    // A status as SANE describes it, or its number when the library is not loaded.
    QString StatusText(SANE_Status status) const;

    SANE_Status (*init)(SANE_Int*, SANE_Auth_Callback) = nullptr;
    void (*exit)() = nullptr;
    SANE_Status (*get_devices)(const SANE_Device***, SANE_Bool) = nullptr;
    SANE_Status (*open)(SANE_String_Const, SANE_Handle*) = nullptr;
    void (*close)(SANE_Handle) = nullptr;
    const SANE_Option_Descriptor* (*get_option_descriptor)(SANE_Handle, SANE_Int) = nullptr;
    SANE_Status (*control_option)(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*) = nullptr;
    SANE_Status (*get_parameters)(SANE_Handle, SANE_Parameters*) = nullptr;
    SANE_Status (*start)(SANE_Handle) = nullptr;
    SANE_Status (*read)(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*) = nullptr;
    void (*cancel)(SANE_Handle) = nullptr;
    SANE_String_Const (*strstatus)(SANE_Status) = nullptr;

private:
    void* m_handle = nullptr;
};
