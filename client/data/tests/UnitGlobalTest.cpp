// Setting.ini, the per-user store, the title pieces and the process formats.
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "data/DesCipher.h"
#include "data/FormatSettings.h"
#include "data/IniFile.h"
#include "data/UnitGlobal.h"

namespace {

class SettingFolder : public ::testing::Test {
protected:
    // Only the path matters here; no file by that name is created, but its folder becomes AppPath
    // and Setting.ini is looked up beside it.
    QString exe() const { return dir.filePath("crmdesk"); }
    void write(const QByteArray &text)
    {
        QFile f(dir.filePath("Setting.ini"));
        // ASSERT_TRUE in a void helper returns only from the helper, so a failed open lets the
        // calling test carry on; WriteOnly truncates any earlier content.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray read() const
    {
        QFile f(dir.filePath("Setting.ini"));
        // An unreadable file yields an empty array, so the later comparisons fail instead of
        // crashing.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    std::unique_ptr<TGlobal> make() const
    {
        // Each call builds a new TGlobal that reads both files again, which is how these tests
        // stand in for the next run of the program.
        return std::make_unique<TGlobal>(exe(), dir.filePath("registry.ini"));
    }
    QTemporaryDir dir;
};

} // namespace

// With no Setting.ini, every field takes its built-in value, Proxy is the text "0" rather than a
// number, and AppPath is the executable's folder with a trailing slash.
TEST_F(SettingFolder, MissingFileGivesTheDefaults)
{
    auto g = make();
    EXPECT_EQ(g->ProjectName, "");
    EXPECT_EQ(g->URL, "");
    EXPECT_EQ(g->Proxy, "0");
    EXPECT_EQ(g->RecNo, 1);
    EXPECT_EQ(g->sKey, "vbrtqzelmu");
    EXPECT_EQ(g->ChannelKey, "7E1A9C04B5F3D82C60E9A7B1C4F0D356");
    EXPECT_EQ(g->AppPath, dir.path() + "/");
    EXPECT_EQ(g->RootKey, "Software\\crmdesk\\USER\\");
}

TEST_F(SettingFolder, KeysAreRead)
{
    // Each case is one extra line appended to a fixed [Setting] section, with the RecNo and WisUrl
    // it should produce: a non-number or empty RecNo falls back to 1, and WisUrl loses its
    // surrounding blanks.
    struct Case {
        const char *line;
        int recNo;
        const char *wisUrl;
    } cases[] = {
        {"RecNo=3", 3, ""},
        {"RecNo=abc", 1, ""},
        {"RecNo=", 1, ""},
        {"WisUrl=  http://sms/x.asmx  ", 1, "http://sms/x.asmx"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // The file is rewritten on every pass, so no case sees another's key; the non-ASCII
        // project name checks that the file is read as UTF-8.
        write(QByteArray("[Setting]\nProjectName=客户管理系统\nURL=http://h:1/bin\n") + c.line + "\n");
        auto g = make();
        EXPECT_EQ(g->ProjectName, "客户管理系统");
        EXPECT_EQ(g->URL, "http://h:1/bin");
        EXPECT_EQ(g->RecNo, c.recNo);
        EXPECT_EQ(g->WisUrl, c.wisUrl);
    }
}

TEST_F(SettingFolder, SaveIniTouchesOnlyTheProxyKeysAndSealsThePassword)
{
    // The hand-written comment, the key order, the blank line and the second section must all
    // survive the save untouched.
    const QByteArray before = "; written by hand\n[Setting]\nURL=http://h:1/bin\nProxy=0\n"
                              "RecNo=3\n\n[Other]\nX=1\n";
    write(before);
    auto g = make();
    g->Proxy = "1";
    g->ProxyLogin = "代理";
    g->ProxyPass = "s3cret";
    ASSERT_TRUE(g->SaveIni());
    const QString after = QString::fromUtf8(read());
    // Proxy is replaced where it stands, while the two new keys are appended at the end of
    // [Setting], after RecNo; the password is stored behind a "des:" prefix.
    EXPECT_TRUE(after.startsWith("; written by hand\n[Setting]\nURL=http://h:1/bin\nProxy=1\n"
                                 "RecNo=3\nProxyLogin=代理\nProxyPass=des:"))
        << after.toStdString();
    // The blank line stays before [Other], so the new keys go in ahead of it rather than after it.
    EXPECT_TRUE(after.endsWith("\n\n[Other]\nX=1\n"));
    EXPECT_FALSE(after.contains("s3cret"));
    // A fresh object reads back the plain password, so the prefix is removed on load.
    auto again = make();
    EXPECT_EQ(again->Proxy, "1");
    EXPECT_EQ(again->ProxyLogin, "代理");
    EXPECT_EQ(again->ProxyPass, "s3cret");

    // A password typed into the file by hand is taken as it stands.
    write("[Setting]\nProxyPass=plain\n");
    // Without the prefix the value is used verbatim.
    EXPECT_EQ(make()->ProxyPass, "plain");
}

TEST(IniFileTest, NewSectionAndKeySpelling)
{
    IniFile ini;
    ini.setValue("Setting", "Proxy", "1");
    // Section and key names match without regard to case, and the first spelling is kept when a
    // value is overwritten, so the second call changes the existing line instead of adding one.
    EXPECT_EQ(ini.text(), "[Setting]\nProxy=1\n");
    ini.setValue("setting", "PROXY", "0");
    EXPECT_EQ(ini.text(), "[Setting]\nProxy=0\n");
    EXPECT_EQ(ini.value("SETTING", "proxy").value_or("?"), "0");
}

TEST_F(SettingFolder, RegistryKeysHoldTextValues)
{
    auto g = make();
    TRegistry &reg = *g->Reg;
    const QString key = g->RootKey + "Setting\\";
    // Opening without create fails on a key that does not exist yet; opening with create makes it,
    // and it starts with no values.
    EXPECT_FALSE(reg.OpenKey(key, false));
    ASSERT_TRUE(reg.OpenKey(key, true));
    EXPECT_TRUE(reg.GetValueNames().isEmpty());
    reg.WriteString("History", "admin,张三");
    reg.WriteString("SavePass", "1");
    reg.CloseKey();
    // Another store object on the same file (the next run) reads them back.
    TRegistry other(dir.filePath("registry.ini"));
    ASSERT_TRUE(other.OpenKey(key, false));
    EXPECT_EQ(other.ReadString("History"), "admin,张三");
    EXPECT_EQ(other.ReadString("SavePass"), "1");
    // A value that was never written reads as empty text.
    EXPECT_EQ(other.ReadString("Missing"), "");
    EXPECT_FALSE(other.KeyExists(g->RootKey + "Client\\"));
}

TEST(TitleTest, DefaultTitleAndFileVersion)
{
    // The test expects the name up to its first dot with only the first letter upper case, while a
    // name with no dot comes back unchanged.
    EXPECT_EQ(TGlobal::DefaultTitle("/opt/crm/CrmDesk.bin.x"), "Crmdesk");
    EXPECT_EQ(TGlobal::DefaultTitle("/opt/crm/crmdesk"), "crmdesk");

    QTemporaryDir dir;
    struct Case {
        QByteArray content;
        const char *version;
    } cases[] = {
        {QByteArray(3000, 'x') + FileVersionRecord("1.0.0.1") + QByteArray(10, 'y'), "1.0.0.1"},
        {QByteArray("no record here"), ""},
        {FileVersionRecord("1.2"), ""},
    };
    for (const Case &c : cases) {
        QFile f(dir.filePath("exe"));
        // Truncate matters because the same file is reused and later cases are shorter than the
        // first.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.content);
        f.close();
        EXPECT_EQ(GetFileVersionStr(f.fileName()), c.version);
    }
    EXPECT_EQ(GetFileVersionStr(dir.filePath("missing")), "");
}

TEST(FormatsTest, DatesReadAndWriteInTheProgramFormat)
{
    struct Case {
        const char *text;
        // Dates are year-month-day with dashes; one-digit parts and surrounding blanks are
        // accepted, impossible dates and slashes are not. A bare date also passes as a date-time,
        // and a time passes only as a time, with seconds optional.
        bool date, dateTime, time;
    } cases[] = {
        {"2024-03-05", true, true, false},
        {" 2024-3-5 ", true, true, false},
        {"2024-02-30", false, false, false},
        {"2024-03-05 08:09:10", false, true, false},
        {"2024-03-05 25:00", false, false, false},
        {"08:09:10", false, false, true},
        {"8:09", false, false, true},
        {"   ", false, false, false},
        {"2024/03/05", false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QDate d;
        QDateTime dt;
        QTime t;
        EXPECT_EQ(TryStrToDate(c.text, d), c.date);
        EXPECT_EQ(TryStrToDateTime(c.text, dt), c.dateTime);
        EXPECT_EQ(TryStrToTime(c.text, t), c.time);
    }
    // Midnight prints as the date alone; any other time adds hours, minutes and seconds.
    EXPECT_EQ(DateTimeToStr(QDateTime(QDate(2024, 3, 5), QTime(0, 0))), "2024-03-05");
    EXPECT_EQ(DateTimeToStr(QDateTime(QDate(2024, 3, 5), QTime(8, 9, 10))), "2024-03-05 08:09:10");
}
