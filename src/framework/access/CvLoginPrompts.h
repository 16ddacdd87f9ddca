#pragma once

#include <QString>

// The login windows as the server access module asks for them. The windows layer installs the
// real ones; until then a login by dialog is refused as if cancelled.
class TCvLoginPrompts
{
public:
    virtual ~TCvLoginPrompts() = default;

    // True only when Login was chosen; the texts typed and the check box come back in every case.
    virtual bool Login(const QString& caption, bool allowChangePassword, QString& userName, QString& password,
                       bool& requestChangePassword) = 0;
    // True when the password was changed.
    virtual bool ChangePassword(const QString& userName, bool requireOldPassword, const QString& passwordMessage) = 0;

    // Null while none is installed. Takes no ownership.
    static TCvLoginPrompts* Instance();
    static void SetInstance(TCvLoginPrompts* prompts);
};
