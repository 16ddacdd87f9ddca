#include "CvWidgetServices.h"

#include "CvLoginPrompts.h"
#include "CvWidgetPrompts.h"
#include "fmChangePasswordDlg.h"
#include "fmLoginDialog.h"

#include <QCoreApplication>

namespace {
class TCvWidgetLoginPrompts : public TCvLoginPrompts
{
public:
    bool Login(const QString& caption, bool allowChangePassword, QString& userName, QString& password,
               bool& requestChangePassword) override
    {
        return ShowLoginDialog(caption, allowChangePassword, userName, password, requestChangePassword);
    }
    bool ChangePassword(const QString& userName, bool requireOldPassword, const QString& passwordMessage) override
    {
        return ShowChangePasswordDialog(userName, requireOldPassword, passwordMessage);
    }
};

TCvWidgetLoginPrompts widgetLoginPrompts;
} // namespace

void InstallWidgetServices()
{
    TCvWidgetPrompts::Install();
    TCvLoginPrompts::SetInstance(&widgetLoginPrompts);
}

Q_COREAPP_STARTUP_FUNCTION(InstallWidgetServices)

// Kept in every program linking the library (see its CMakeLists.txt), so that the start-up
// function above is linked and runs.
extern "C" void pr_ui_services_anchor() {}
