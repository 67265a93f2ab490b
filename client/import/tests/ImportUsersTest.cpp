// The users import of user management through the same call as the client imports, against
// a real qmserver: the statement of each row, rows skipped, the default password, dates that
// are not dates, login names trimmed, passwords with angle brackets and quotes, the required
// columns.
#include <QWidget>

#include "ImportTestSupport.h"
#include "data/ClientDataSet.h"
#include "data/ImportRows.h"
#include "data/Login.h"
#include "import/ClientImport.h"

namespace {

// Logs in as the login dialog does with what the user typed.
LoginResult loginTyped(const QString &name, const QString &password)
{
    TClientDataSet cds;
    return LoginUser(NormalLoginName(name), NormalPassword(password), cds);
}

const QString kInsert = QStringLiteral(
    "INSERT INTO UserInfo(ULOGIN,UNAME,Pwd,Sex,sLevel,Born,InDate,TEL,Phone,OutDate,sMemo) values(");

} // namespace

TEST_F(ImportTest, UsersRowByRow)
{
    exec("INSERT INTO UserInfo(ULOGIN,UNAME,Pwd) values('taken','已有的人',hashbytes('md5','pw'))");
    const QString file = sheet("用户.xlsx",
                               {"登陆名", "姓名", "密码", "性别", "生日", "入职日期", "电话", "备注"},
                               {
                                   {" zz ", "导入用户甲", "", "男", "1990-02-03", "不是日期", "0571-1", "备'注"},
                                   {"yy", "导入用户乙", " a<b>'c ", "", "1990-02-30", "", "", ""},
                                   {"ww", "", "x", "", "", "", "", ""},
                                   {"", "没有登陆名", "", "", "", "", "", ""},
                                   {"TAKEN", "导入用户丙", "", "", "", "", "", ""},
                               });
    m_prompts.fileAnswers.push_back(file);
    m_prompts.confirmAnswers.push_back(1); // save the failed rows
    QWidget window;
    auto *frame = new QWidget(&window);
    EXPECT_TRUE(RunClientImport(ImportKind::Users, frame));

    // The rows without a login name or a name count neither way.
    ASSERT_EQ(m_prompts.shown.size(), 2u);
    EXPECT_TRUE(m_prompts.shown[1].text.startsWith("成功[2],失败[1]\n")) << m_prompts.shown[1].text.toStdString();
    const std::vector<QStringList> requests = takeRequests();
    ASSERT_FALSE(requests.empty());
    const QStringList sent = requests[0];
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0], kInsert + "'zz','导入用户甲',hashbytes('md5','807219'),'男','','1990-02-03',"
                                 "null,'0571-1','',null,'备注')");
    EXPECT_EQ(sent[1], kInsert + "'yy','导入用户乙',hashbytes('md5','a《b》c'),'','',null,null,'','',"
                                 "null,'')");

    // Imported users get the table's defaults: enabled, no department, role or search role.
    EXPECT_EQ(value("SELECT IsUse FROM UserInfo WHERE ULOGIN='zz'"), "1");
    EXPECT_EQ(value("SELECT OrgID+RoleID+SRoleID+IsAdmin FROM UserInfo WHERE ULOGIN='zz'"), "0");
    EXPECT_EQ(value("SELECT COUNT(*) FROM UserInfo WHERE ULOGIN='yy' AND Born IS NULL"), "1");
    EXPECT_EQ(value("SELECT COUNT(*) FROM UserInfo WHERE ULOGIN='ww' OR UNAME='没有登陆名'"), "0");

    const std::vector<QStringList> failed = ReadBack(path("用户-失败.xlsx"));
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[1].first(), "TAKEN");
    EXPECT_EQ(failed[1].last(), "登陆名称或姓名重复");

    // The default password, and the password as its user types it.
    EXPECT_EQ(loginTyped(" ZZ ", "807219"), LoginResult::Ok);
    EXPECT_EQ(loginTyped("yy", "a<b>'c"), LoginResult::Ok);
    EXPECT_EQ(loginTyped("yy", "a<b>c"), LoginResult::Ok);
    EXPECT_EQ(loginTyped("yy", "ab"), LoginResult::Refused);
}

TEST_F(ImportTest, UsersNeedTheLoginAndNameColumns)
{
    struct Case {
        QStringList captions;
        const char *message;
    };
    for (const Case &c : {Case{{"姓名", "密码"}, "登陆名列不存在"}, Case{{"登陆名", "密码"}, "姓名列不存在"},
                          Case{{"密码"}, "登陆名列不存在"}}) {
        m_prompts.clear();
        m_prompts.fileAnswers.push_back(sheet("缺列.xls", c.captions, {{"a", "b"}}));
        QWidget frame;
        EXPECT_FALSE(RunClientImport(ImportKind::Users, &frame));
        ASSERT_EQ(m_prompts.messages(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_TRUE(takeRequests().empty());
    }
}
