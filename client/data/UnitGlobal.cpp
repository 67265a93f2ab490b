/*
 * Builds the session object: the constructor resolves the executable path, opens the per-user
 * store, derives AppPath and RootKey from them, and only then reads section "Setting" of
 * Setting.ini into the fields. SaveIni writes back the three proxy values alone. It enciphers the
 * password under the same sKey and marker that ReadIni looks for, so a saved password reads back
 * as plain text. InitFormats fixes how the process formats numbers.
 */
#include "data/UnitGlobal.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <clocale>

#include "data/DesCipher.h"
#include "data/IniFile.h"
#include "wire/envelope.h"

// Null until start-up creates the session; ReadRegInt and WriteRegStr check for that before
// touching the store.
TGlobal *Global = nullptr;

namespace {
const QString kSection = QStringLiteral("Setting");
} // namespace

QString ExecutablePath()
{
    // The /proc/self/exe link names the running binary without a QCoreApplication; when it cannot
    // be read, the bare name "crmdesk" is used, and its absolutePath() is then the working
    // directory.
    const QString target = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return target.isEmpty() ? QStringLiteral("crmdesk") : target;
}

QString TGlobal::DefaultTitle(const QString &exePath)
{
    // Example: "/opt/CRMDESK.bin" gives "CRMDESK.bin", cut at the first dot to "CRMDESK", then
    // returned as "Crmdesk".
    QString name = QFileInfo(exePath).fileName();
    int dot = name.indexOf('.');
    if (dot >= 0)
        name.truncate(dot);
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}

TGlobal::TGlobal(const QString &exePath, const QString &registryPath)
    : m_exePath(exePath.isEmpty() ? ExecutablePath() : exePath)
{
    Reg = std::make_unique<TRegistry>(registryPath.isEmpty() ? TRegistry::DefaultPath()
                                                             : registryPath);
    // AppPath keeps a trailing "/" so SettingFile can append the file name directly.
    AppPath = QFileInfo(m_exePath).absolutePath();
    if (!AppPath.endsWith('/'))
        AppPath += '/';
    // UID is still empty here, so every CRM user of one system account shares this root.
    RootKey = QStringLiteral("Software\\") + DefaultTitle(m_exePath) + QStringLiteral("\\USER")
              + UID + QStringLiteral("\\");
    // ReadIni runs last because SettingFile depends on AppPath being set.
    ReadIni();
}

TGlobal::~TGlobal() = default;

void TGlobal::ReadIni()
{
    const IniFile ini = IniFile::load(SettingFile());
    ProjectName = ini.value(kSection, QStringLiteral("ProjectName"), QString());
    URL = ini.value(kSection, QStringLiteral("URL"), QString());
    Proxy = ini.value(kSection, QStringLiteral("Proxy"), QStringLiteral("0"));
    ProxyLogin = ini.value(kSection, QStringLiteral("ProxyLogin"), QString());
    const QString pass = ini.value(kSection, QStringLiteral("ProxyPass"), QString());
    WisUrl = ini.value(kSection, QStringLiteral("WisUrl"), QString()).trimmed();
    bool ok = false;
    // A missing or non-numeric value falls back to 1: " 3 " gives 3, "abc" gives 1.
    const int recNo = ini.value(kSection, QStringLiteral("RecNo"), QString()).trimmed().toInt(&ok);
    RecNo = ok ? recNo : 1;
    ChannelKey = ini.value(kSection, QStringLiteral("ChannelKey"),
                           QString::fromLatin1(wire::kDefaultChannelKey.data(),
                                               qsizetype(wire::kDefaultChannelKey.size())));
    // sKey is read before the password because the deciphering below needs it.
    sKey = ini.value(kSection, QStringLiteral("CipherKey"), QString::fromLatin1(kDefaultCipherKey))
               .toLatin1();
    // A value written by SaveIni is enciphered; one typed by hand is taken as it stands.
    if (pass.startsWith(QLatin1String(kCipherMarker)))
        ProxyPass = QString::fromUtf8(
            DesStr(pass.mid(int(qstrlen(kCipherMarker))).toLatin1(), sKey, false));
    else
        ProxyPass = pass;
}

bool TGlobal::SaveIni()
{
    // The existing file is loaded first so that every other key and section survives the save.
    IniFile ini = IniFile::load(SettingFile());
    ini.setValue(kSection, QStringLiteral("Proxy"), Proxy);
    ini.setValue(kSection, QStringLiteral("ProxyLogin"), ProxyLogin);
    const QByteArray sealed = DesStr(ProxyPass.toUtf8(), sKey, true);
    // An empty cipher result is stored as an empty value, not as a bare marker, so ReadIni takes
    // it as an empty plain password.
    ini.setValue(kSection, QStringLiteral("ProxyPass"),
                 sealed.isEmpty() ? QString() : QLatin1String(kCipherMarker) + QString::fromLatin1(sealed));
    return ini.save(SettingFile());
}

void InitFormats()
{
    // Dates and times are formatted by FormatSettings' constants everywhere; the number
    // formats of the C runtime and of Qt's default locale must not bring a decimal comma.
    std::setlocale(LC_NUMERIC, "C");
    // No group separator, so QLocale().toString(1234567) gives "1234567" and not "1,234,567".
    QLocale zh(QLocale::Chinese, QLocale::China);
    zh.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(zh);
}
