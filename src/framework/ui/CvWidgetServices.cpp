/*
 * Puts the windowed prompts and the login and password dialogs in place of the defaults. The login
 * prompts object below only forwards to ShowLoginDialog and ShowChangePasswordDialog. Both
 * installed objects are static, so they live as long as the program.
 */
#include "CvWidgetServices.h"

#include "CvLoginPrompts.h"
#include "CvWidgetPrompts.h"
#include "fmChangePasswordDlg.h"
#include "fmLoginDialog.h"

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

void InstallUiServices()
{
    TCvWidgetPrompts::Install();
    TCvLoginPrompts::SetInstance(&widgetLoginPrompts);
}
