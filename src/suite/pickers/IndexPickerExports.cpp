// The two entry points of a picker library. Built once per library: PR_PICKER_BUSINESSES makes
// the business index picker, otherwise it is the name index picker.
#include "CvWidgetServices.h"
#include "IndexPickerLibrary.h"

#ifdef PR_PICKER_BUSINESSES
#define PR_PICKER_PROC MasterBusinessIndex_Linked
constexpr TIndexKind kKind = TIndexKind::Businesses;
#else
#define PR_PICKER_PROC MasterNameIndex_Linked
constexpr TIndexKind kKind = TIndexKind::Names;
#endif
#define PR_STRINGIFY(name) #name
#define PR_NAME_OF(name) PR_STRINGIFY(name)

namespace {
TIndexPickerLibrary& library()
{
    static TIndexPickerLibrary instance(
        kKind, kKind == TIndexKind::Names ? QStringLiteral("MNILib") : QStringLiteral("MBILib"),
        QStringLiteral(PR_NAME_OF(PR_PICKER_PROC)));
    // The library has its own copy of the prompts: in a windowed program they are message boxes.
    static const bool uiServices = (InstallUiServices(), true);
    (void)uiServices;
    return instance;
}
} // namespace

PR_PICKER_EXPORT void SetAppHandle(std::uintptr_t handle)
{
    library().SetAppHandle(handle);
}

PR_PICKER_EXPORT void PR_PICKER_PROC(const char* currentNumber, const char* userName, const char* programName,
                                     char* result)
{
    library().Pick(currentNumber, userName, programName, result);
}
