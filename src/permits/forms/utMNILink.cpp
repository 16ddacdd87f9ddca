/*
 * Opens the name and business index pickers held in companion shared libraries. Each request goes
 * through runPicker, which loads its library if needed and hands it the main window's handle
 * through SetAppHandle. It then calls the library's linked export with the current number, user
 * and program in UTF-8 and reads the chosen number back from a 25-byte buffer. Each library's
 * handle and busy flag live in one file-level record, so a library left loaded serves the next
 * call, and a second request for a picker already open is refused.
 */
#include "utMNILink.h"

#include "CvApplication.h"
#include "CvExceptions.h"
#include "CvLibraryFolder.h"

#include <QFileInfo>

#include <array>
#include <cstdint>
#include <dlfcn.h>

namespace {
// What crosses the boundary: narrow strings in UTF-8, the window handle as an unsigned integer
// wide enough for any platform handle, and a 25-byte buffer for the chosen number.
using TSetAppHandleProc = void (*)(std::uintptr_t);
using TLinkedProc = void (*)(const char* currentNumber, const char* userName, const char* programName, char* result);
constexpr std::size_t kResultBufferSize = 25;

// The state of one library for the life of the program: handle is null while it is unloaded, and
// busy is true only while a call into that library runs.
struct TLinkLibrary
{
    const QString fileName;
    const QString linkedProc;
    void* handle = nullptr;
    bool busy = false;
};

// One record per library, so the name and business pickers guard their calls separately and one
// can be opened while the other is open.
TLinkLibrary mniLibrary{QStringLiteral("libMNILib.so"), QStringLiteral("MasterNameIndex_Linked")};
TLinkLibrary mbiLibrary{QStringLiteral("libMBILib.so"), QStringLiteral("MasterBusinessIndex_Linked")};

QString runPicker(TLinkLibrary& library, const QString& currentNumber, const QString& userName,
                  const QString& programName, bool unload)
{
    QString result;
    // A picker is modal and runs the event loop, so a second request can arrive while it is open.
    if (library.busy)
        return result;
    library.busy = true;
    // Its destructor also runs when loading or a lookup raises, so busy is always cleared for the
    // next request and, with unload, the library is freed even on failure.
    struct TAfterCall
    {
        TLinkLibrary& library;
        bool unload;
        ~TAfterCall()
        {
            if (unload)
                FreeLinkLibrary(library.handle);
            library.busy = false;
        }
    } afterCall{library, unload};

    // Loads only on the first call or after an unloading one; a missing file or a failed load
    // raises here.
    LoadLinkLibrary(library.handle, library.fileName);
    std::array<char, kResultBufferSize> buffer{}; // a library that writes nothing leaves no choice
    SetLinkAppHandle(library.handle, library.fileName);
    const auto linked =
        reinterpret_cast<TLinkedProc>(GetLinkProc(library.handle, library.linkedProc, library.fileName));
    const QByteArray number = currentNumber.toUtf8();
    const QByteArray user = userName.toUtf8();
    const QByteArray program = programName.toUtf8();
    // The three byte arrays are locals, so the pointers passed stay valid for the whole call.
    linked(number.constData(), user.constData(), program.constData(), buffer.data());
    buffer.back() = '\0'; // a library that filled the whole buffer still yields a terminated text
    result = QString::fromUtf8(buffer.data());
    return result;
}
} // namespace

void LoadLinkLibrary(void*& handle, const QString& fileName)
{
    // Already loaded: the same handle serves again and the library is not opened twice.
    if (handle)
        return;
    const QString path = GetLibraryFolder() + fileName;
    if (!QFileInfo(path).isFile())
        throw Exception(QStringLiteral("%1 not found").arg(path));
    // RTLD_NOW makes an unresolved dependency fail here rather than at the first call; RTLD_LOCAL
    // keeps the library's symbols out of lookups made for other libraries.
    handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw Exception(QStringLiteral("Error loading %1").arg(path));
}

void FreeLinkLibrary(void*& handle)
{
    if (handle)
        dlclose(handle);
    handle = nullptr;
}

void* GetLinkProc(void* handle, const QString& procName, const QString& fileName)
{
    // Without a handle no lookup is made, and the same not-found error is raised as for a missing
    // export.
    void* proc = handle ? dlsym(handle, procName.toUtf8().constData()) : nullptr;
    if (!proc)
        throw Exception(QStringLiteral("%1 not found in %2").arg(procName, fileName));
    return proc;
}

WId GetAppWindowHandle()
{
    const auto* mainForm = qobject_cast<const QWidget*>(TCvApplication::MainForm());
    // winId would create a native window for a widget that has none, so the created flag is
    // checked first and such a window yields 0.
    if (mainForm && mainForm->isWindow() && mainForm->testAttribute(Qt::WA_WState_Created))
        return mainForm->winId();
    return 0;
}

void SetLinkAppHandle(void* handle, const QString& fileName)
{
    const auto setAppHandle =
        reinterpret_cast<TSetAppHandleProc>(GetLinkProc(handle, QStringLiteral("SetAppHandle"), fileName));
    setAppHandle(static_cast<std::uintptr_t>(GetAppWindowHandle()));
}

QString LinkMasterNameIndex(const QString& CurrentNumber, const QString& UserName, const QString& ProgramName,
                            bool Unload)
{
    return runPicker(mniLibrary, CurrentNumber, UserName, ProgramName, Unload);
}

QString LinkMasterBusinessIndex(const QString& CurrentNumber, const QString& UserName, const QString& ProgramName,
                                bool Unload)
{
    return runPicker(mbiLibrary, CurrentNumber, UserName, ProgramName, Unload);
}
