#pragma once
// The login as the login dialog makes it, for the dialog and for the window-less import.

#include <QString>

class TClientDataSet;

// The login name as it is looked up: trimmed, in lower case, without single quotes.
QString NormalLoginName(const QString &text);
// The password as it is typed in: trimmed, without single quotes.
QString NormalPassword(const QString &text);

enum class LoginResult {
    Ok,           // Global holds the user, the reference data are loaded
    NoConnection, // the call failed ("连接错误,请重试")
    Refused,      // no such user, a wrong password or a disabled account ("账号密码错误")
};

// PP_Login into CDS with the name and the password as given, the password compared in the
// literal form the password statements store ("<" and ">" as "《" and "》"); on success the
// user's row goes into Global (PASS as given) and the data module loads the reference data.
LoginResult LoginUser(const QString &login, const QString &password, TClientDataSet &CDS);
