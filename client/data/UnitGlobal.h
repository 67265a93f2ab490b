#pragma once
// The session object: settings from Setting.ini beside the executable, the identity and flags
// of the logged-in user, the per-user store and its root key, the key of the saved-password
// cipher. One instance, Global, created first at start-up and read and written directly by
// every screen.

#include <QByteArray>
#include <QString>

#include <memory>

#include "data/FileVersion.h"
#include "data/RegistryStore.h"

class TGlobal {
public:
    // exePath: the executable whose folder holds Setting.ini and whose name gives the default
    // title; empty means the running executable. registryPath: the per-user store; empty
    // means TRegistry::DefaultPath().
    explicit TGlobal(const QString &exePath = {}, const QString &registryPath = {});
    virtual ~TGlobal();
    TGlobal(const TGlobal &) = delete;
    TGlobal &operator=(const TGlobal &) = delete;

    // Writes Proxy, ProxyLogin and ProxyPass into section "Setting" of Setting.ini and leaves
    // every other line of the file as it is. ProxyPass is stored enciphered ("des:" + DesStr
    // under sKey); false when the file cannot be written.
    bool SaveIni();

    QString ProjectName;
    QString AppPath; // ends in "/"
    QString RootKey; // "Software\" + default title + "\USER\"
    QString UID;
    QString ULOGIN;
    QString UNAME;
    QString PASS;
    QString OrgID;
    QString SRoleID;
    QString RoleID;
    QString URL;
    QString Proxy;
    QString ProxyLogin;
    QString ProxyPass;
    QString WisUrl;
    std::unique_ptr<TRegistry> Reg;
    QByteArray sKey; // setting "CipherKey", by default "vbrtqzelmu"
    int RecNo = 1;
    int IsAdmin = 0;
    int IsSearchAll = 0;
    int IsSearchOrg = 0;
    int IsUse = 0;
    QString WSULOGIN;
    QString WSPASS;
    QString MAXREC;

    // Beside the session fields: the channel key of the service (setting "ChannelKey") and
    // the application title (ProjectName + "[" + file version + "]"), set at start-up.
    QString ChannelKey;
    QString Title;

    QString SettingFile() const { return AppPath + QStringLiteral("Setting.ini"); }
    // The executable's file name up to its first ".", first character unchanged, the rest
    // in lower case.
    static QString DefaultTitle(const QString &exePath);

private:
    void ReadIni();
    QString m_exePath;
};

// The one instance; created at start-up, freed at the end (or on a cancelled login).
extern TGlobal *Global;

// Default of the "CipherKey" setting.
inline constexpr const char *kDefaultCipherKey = "vbrtqzelmu";
// Marks an enciphered value in Setting.ini.
inline constexpr const char *kCipherMarker = "des:";

// Makes the process agree with the program's date, time and number formats (see
// FormatSettings.h). Run first at start-up.
void InitFormats();

// The running executable's path without needing a QCoreApplication.
QString ExecutablePath();
