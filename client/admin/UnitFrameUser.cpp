/*
 * Edits users as rows of a grid over vUserInfo. Changes are written to UserInfo through handlers
 * on the dataset rather than through a save button: BeforePost builds an INSERT or an UPDATE, and
 * BeforeDelete sends a DELETE. Department, permission group and search group are edited as names.
 * CDS1, CDS2 and CDS3 load those name lists; the lists feed the column pick lists, and BeforePost
 * turns each name back into a key. A row inserted here gets no ID until the grid is reloaded, so
 * editing it, deleting it and resetting its password are refused until then.
 */
#include "UnitFrameUser.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

#include "data/ClientDataSet.h"
#include "data/ControlsGuard.h"
#include "data/ImportRows.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"
#include "data/UnitTool.h"
#include "import/ClientImport.h"
#include "widgets/GridLib.h"
#include "widgets/GridView.h"
#include "widgets/Slot.h"
#include "widgets/WaitGuard.h"

namespace {

struct NameList {
    // Each list is described by its name field, its id field and the query that loads it; the same
    // name field is used in the list and in the user row.
    const char *nameField; // in the list and in the user row
    const char *idField;   // in the user row
    const char *sql;
};

const NameList kOrgs{"OrgName", "OrgID", "SELECT * FROM xOrg Order By OrgName"};
const NameList kRoles{"RoleName", "RoleID", "SELECT * FROM xRole Order By RoleName"};
const NameList kSearchRoles{"SRoleName", "SRoleID", "SELECT * FROM xSRole Order By SRoleName"};

// The ID of the list row named name; "0" (none) for an empty name or one the list lacks.
QString keyOf(const TClientDataSet &list, const NameList &names, const QString &name)
{
    // For example, with "销售部" stored under ID 3, the result is "3"; an empty name or an unknown
    // one gives "0". An invalid result and a null result are both treated as not found.
    if (name.isEmpty())
        return QStringLiteral("0");
    const QVariant id =
        list.Lookup(QString::fromLatin1(names.nameField), name, QStringLiteral("ID"));
    return id.isValid() && !id.isNull() ? id.toString() : QStringLiteral("0");
}

QString fieldText(const TClientDataSet *ds, const char *field)
{
    return ds->FieldByName(QString::fromLatin1(field))->AsString();
}

// A date column as a statement value: null when empty, else the quoted date.
QString dateValue(const TClientDataSet *ds, const char *field)
{
    const QString t = fieldText(ds, field);
    // An empty text is written as an unquoted null, so the column is stored as NULL and not as an
    // empty string.
    return t.isEmpty() ? QStringLiteral("null") : SqlStr(t);
}

QString passwordDigest(const QString &password)
{
    // Builds a hashbytes expression, so the server computes the digest inside the statement;
    // inserting a user and resetting a password store the same expression.
    return QStringLiteral("hashbytes(") + SqlStr(QStringLiteral("md5")) + u','
           + SqlStr(password) + u')';
}

} // namespace

TFrameUser::TFrameUser(QWidget *parent) : TGridFrame(parent, "FrameUser", QStringLiteral("用户管理"))
{
    // The three name lists are owned by the frame. They stay empty until Init loads them.
    CDS1 = new TClientDataSet(QStringLiteral("CDS1"), this);
    CDS2 = new TClientDataSet(QStringLiteral("CDS2"), this);
    CDS3 = new TClientDataSet(QStringLiteral("CDS3"), this);

    addLayoutButtons();
    Button4 = addButton("Button4", QStringLiteral("刷新数据"));
    addLabel(QStringLiteral("默认密码:") + kDefaultUserPassword)->setObjectName(QStringLiteral("Label1"));
    BtnPass = addButton("BtnPass", QStringLiteral("重置密码"));
    addExportButton();
    BtnIn1 = addButton("BtnIn1", QStringLiteral("导入"));
    BtnTpl1 = addButton("BtnTpl1", QStringLiteral("导入模板"));
    Edit1 = addEdit("Edit1", QStringLiteral("姓名或登陆名"));
    BtnSearch = addButton("BtnSearch", QStringLiteral("查询"));
    addStretch();

    connect(Button4, &QPushButton::clicked, this, Slot([this] { Button4Click(); }));
    connect(BtnPass, &QPushButton::clicked, this, Slot([this] { BtnPassClick(); }));
    connect(BtnIn1, &QPushButton::clicked, this, Slot([this] { BtnIn1Click(); }));
    connect(BtnTpl1, &QPushButton::clicked, this, Slot([this] { BtnTpl1Click(); }));
    connect(BtnSearch, &QPushButton::clicked, this, Slot([this] { BtnSearchClick(); }));
    connect(Edit1, &QLineEdit::returnPressed, this, Slot([this] { BtnSearchClick(); }));

    struct Col {
        const char *field, *caption;
        int width;
        TEditorKind editor;
    };
    using K = TEditorKind;
    // Each column as wide as its title with the filter button, and as its usual content
    // (a date, a phone number with its area code, a pinyin login name).
    for (const Col &c : {Col{"ULOGIN", "登陆名", 90, K::Text}, Col{"UNAME", "姓名", 70, K::Text},
                         Col{"Sex", "性别", 52, K::FixedList}, Col{"sLevel", "职务", 80, K::Text},
                         Col{"Born", "生日", 90, K::Date}, Col{"InDate", "入职日期", 90, K::Date},
                         Col{"TEL", "电话", 105, K::Text}, Col{"Phone", "手机", 100, K::Text},
                         Col{"OutDate", "离职日期", 90, K::Date},
                         Col{"IsAdmin", "管理员", 65, K::CheckBox},
                         Col{"IsSearchAll", "查全部", 65, K::CheckBox},
                         Col{"IsSearchOrg", "查部门", 65, K::CheckBox},
                         Col{"IsUse", "启用", 55, K::RadioGroup},
                         Col{"OrgName", "部门", 90, K::FixedList},
                         Col{"RoleName", "权限组", 90, K::FixedList},
                         Col{"SRoleName", "查询组", 90, K::PickList},
                         Col{"sMemo", "备注", 120, K::Text}})
        View1->AddColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.caption), c.width)
            ->SetEditor(c.editor);
    // Sex offers a fixed choice of 男 or 女.
    FindViewColumn(View1, QStringLiteral("Sex"))->Items = {QStringLiteral("男"),
                                                            QStringLiteral("女")};
    TGridColumn *isUse = FindViewColumn(View1, QStringLiteral("IsUse"));
    // IsUse shows 否, 是 and 修改 but stores "0", "1" or "2", which BeforePost writes as they are.
    isUse->Items = {QStringLiteral("否"), QStringLiteral("是"), QStringLiteral("修改")};
    isUse->ItemValues = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")};
    FindViewColumn(View1, QStringLiteral("UNAME"))
        ->SetFooterSummary(TSummaryKind::Count, QStringLiteral("总数 #"));
    // The new-item row is where users are added; CDSNewRecord fills in its defaults.
    View1->SetNewItemRowVisible(true);
    View1->SetNavigatorVisible(true);

    CDS->OnNewRecord = [this](TClientDataSet *ds) { CDSNewRecord(ds); };
    CDS->BeforeEdit = [this](TClientDataSet *ds) { CDSBeforeEdit(ds); };
    CDS->BeforePost = [this](TClientDataSet *ds) { CDSBeforePost(ds); };
    CDS->BeforeDelete = [this](TClientDataSet *ds) { CDSBeforeDelete(ds); };
}

void TFrameUser::Init()
{
    WaitGuard wait(this);
    // The name lists are loaded before the pick lists are filled from them, and the layout is
    // restored before the rows are loaded.
    loadNameLists();
    fillNameColumns();
    RestoreLayout();
    initCDS();
}

void TFrameUser::loadNameLists()
{
    for (auto [list, names] : {std::pair{CDS1, &kOrgs}, std::pair{CDS2, &kRoles},
                               std::pair{CDS3, &kSearchRoles}}) {
        // Each query goes into a temporary dataset, and its rows are copied only when it opened. A
        // failed query therefore leaves the previous list in place.
        TClientDataSet fresh;
        DoGetSql(QString::fromLatin1(names->sql), &fresh);
        if (fresh.Active())
            list->CopyFrom(fresh);
    }
}

void TFrameUser::fillNameColumns()
{
    for (auto [list, names] : {std::pair{CDS1, &kOrgs}, std::pair{CDS2, &kRoles},
                               std::pair{CDS3, &kSearchRoles}}) {
        TGridColumn *column = FindViewColumn(View1, QString::fromLatin1(names->nameField));
        // The items are cleared first, so an inactive list, or one lacking the name field, leaves
        // an empty pick list rather than stale names.
        column->Items.clear();
        const int f = list->FieldIndex(QString::fromLatin1(names->nameField));
        if (list->Active() && f >= 0)
            for (int r = 0; r < list->rowCount(); ++r)
                column->Items << list->displayText(r, f);
    }
}

void TFrameUser::initCDS()
{
    WaitGuard wait(this);
    ControlsGuard controls{CDS};
    Edit1->setText(Edit1->text().trimmed());
    QString sql = QStringLiteral("SELECT * FROM vUserInfo WHERE 1=1 ");
    if (!Edit1->text().isEmpty()) {
        // Matches the text anywhere in UNAME or ULOGIN; for example "li" finds "zhangli" as well
        // as "lixin".
        const QString like = SqlStr(u'%' + Edit1->text() + u'%');
        sql += QStringLiteral(" AND (UNAME LIKE ") + like + QStringLiteral(" OR ULOGIN    LIKE ")
               + like + u')';
    }
    // So that "刷新数据" after a search lists everyone again.
    Edit1->clear();
    // Newest users come first.
    sql += QStringLiteral("   Order By ID DESC");
    DoGetSql(sql, CDS);
    CDS->First();
}

// ---- the dataset's handlers ---------------------------------------------------------------

void TFrameUser::CDSNewRecord(TClientDataSet *DataSet)
{
    // New users start enabled, with all three rights off, so the INSERT always has values for
    // these four fields.
    DataSet->FieldByName(QStringLiteral("IsUse"))->SetAsInteger(1);
    for (const char *flag : {"IsAdmin", "IsSearchAll", "IsSearchOrg"})
        DataSet->FieldByName(QString::fromLatin1(flag))->SetAsInteger(0);
}

void TFrameUser::CDSBeforeEdit(TClientDataSet *DataSet)
{
    // A row without an ID was inserted here and not reloaded; an UPDATE could not name it by ID.
    if (DataSet->FieldByName(QStringLiteral("ID"))->IsNull())
        ShowMsg(QStringLiteral("新增数据不能编辑，请先刷新"), true);
}

void TFrameUser::CDSBeforePost(TClientDataSet *DataSet)
{
    // A login name is looked up trimmed when its user logs in, so it is stored trimmed; one
    // of blanks only is no login name.
    const QString login = fieldText(DataSet, "ULOGIN").trimmed();
    if (login.isEmpty())
        ShowMsg(QStringLiteral("请输入登陆名"), true);
    if (fieldText(DataSet, "UNAME").isEmpty())
        ShowMsg(QStringLiteral("请输入用户名"), true);

    // The names are turned into keys against the lists as the server holds them now: a name
    // deleted since the lists were loaded stores no key rather than a dangling one.
    loadNameLists();
    // A missing name gives key "0" here, and the row's name is cleared below.
    const QString org = keyOf(*CDS1, kOrgs, fieldText(DataSet, "OrgName"));
    const QString role = keyOf(*CDS2, kRoles, fieldText(DataSet, "RoleName"));
    const QString srole = keyOf(*CDS3, kSearchRoles, fieldText(DataSet, "SRoleName"));

    auto q = [DataSet](const char *field) { return SqlStr(fieldText(DataSet, field)); };
    QString sql;
    // The statement branches on the dataset state: inserted rows get the default password digest,
    // and edited rows are matched by ID. The 18 values must stay in the order of the column list.
    if (DataSet->State() == dsInsert) {
        const QStringList values{SqlStr(login),          q("UNAME"),
                                 passwordDigest(kDefaultUserPassword),
                                 q("Sex"),               q("sLevel"),
                                 dateValue(DataSet, "Born"),
                                 dateValue(DataSet, "InDate"),
                                 q("TEL"),               q("Phone"),
                                 dateValue(DataSet, "OutDate"),
                                 q("sMemo"),             q("IsAdmin"),
                                 q("IsSearchAll"),       q("IsSearchOrg"),
                                 q("IsUse"),             SqlStr(org),
                                 SqlStr(role),           SqlStr(srole)};
        sql = QStringLiteral("INSERT INTO UserInfo(ULOGIN,UNAME,Pwd,Sex,sLevel,Born,InDate,TEL,"
                             "Phone,OutDate,sMemo,IsAdmin,IsSearchAll,IsSearchOrg,IsUse,OrgID,"
                             "RoleID,SRoleID) values(")
              + values.join(u',') + u')';
    } else {
        const QStringList sets{QStringLiteral("UNAME=") + q("UNAME"),
                               QStringLiteral("ULOGIN=") + SqlStr(login),
                               QStringLiteral("Sex=") + q("Sex"),
                               QStringLiteral("sLevel=") + q("sLevel"),
                               QStringLiteral("Born=") + dateValue(DataSet, "Born"),
                               QStringLiteral("InDate=") + dateValue(DataSet, "InDate"),
                               QStringLiteral("TEL=") + q("TEL"),
                               QStringLiteral("Phone=") + q("Phone"),
                               QStringLiteral("OutDate=") + dateValue(DataSet, "OutDate"),
                               QStringLiteral("sMemo=") + q("sMemo"),
                               QStringLiteral("IsAdmin=") + q("IsAdmin"),
                               QStringLiteral("IsSearchAll=") + q("IsSearchAll"),
                               QStringLiteral("IsSearchOrg=") + q("IsSearchOrg"),
                               QStringLiteral("IsUse=") + q("IsUse"),
                               QStringLiteral("OrgID=") + SqlStr(org),
                               QStringLiteral("RoleID=") + SqlStr(role),
                               QStringLiteral("SRoleID=") + SqlStr(srole)};
        sql = QStringLiteral("UPDATE UserInfo SET ") + sets.join(u',')
              + QStringLiteral(" WHERE ID=") + fieldText(DataSet, "ID");
    }
    // The failure message covers duplicate login names and duplicate user names.
    if (DoExecSql(sql) < 0)
        ShowMsg(QStringLiteral("操作失败,登陆名称和姓名不能重复"), true);

    // The row shows what was stored: the login trimmed, quotes gone, angle brackets turned,
    // and no name where no key was stored.
    DataSet->FieldByName(QStringLiteral("ULOGIN"))->SetAsString(SqlStr(login, true));
    // Rewriting the fields through SqlStr with true puts the stored form back into the row.
    for (const char *field : {"UNAME", "Sex", "sLevel", "TEL", "Phone", "sMemo"})
        DataSet->FieldByName(QString::fromLatin1(field))
            ->SetAsString(SqlStr(fieldText(DataSet, field), true));
    for (auto [names, key] : {std::pair{&kOrgs, org}, std::pair{&kRoles, role},
                              std::pair{&kSearchRoles, srole}}) {
        // The row's id fields take the keys just written. A key of "0" also clears the name, so
        // the grid does not show a name the server did not store.
        DataSet->FieldByName(QString::fromLatin1(names->idField))->SetAsString(key);
        if (key == QLatin1String("0"))
            DataSet->FieldByName(QString::fromLatin1(names->nameField))->Clear();
    }
}

void TFrameUser::CDSBeforeDelete(TClientDataSet *DataSet)
{
    // There is nothing to delete in an empty dataset, so the server is not contacted.
    if (DataSet->IsEmpty())
        return;
    if (DataSet->FieldByName(QStringLiteral("ID"))->IsNull())
        ShowMsg(QStringLiteral("新增数据不能编辑，请先刷新"), true);
    // The failure message covers a user still referenced elsewhere.
    if (DoExecSql(QStringLiteral("DELETE UserInfo  WHERE ID=") + fieldText(DataSet, "ID")) < 0)
        ShowMsg(QStringLiteral("操作失败,有关联的不能重复"), true);
}

// ---- buttons ------------------------------------------------------------------------------

void TFrameUser::BtnPassClick()
{
    // This acts only on the current row, and it has no effect when the grid is empty.
    if (IsDataSetEmpty(CDS))
        return;
    // A row not yet reloaded has no key to name in the statement.
    if (CDS->FieldByName(QStringLiteral("ID"))->IsNull())
        ShowMsg(QStringLiteral("新增数据不能编辑，请先刷新"), true);
    int result;
    {
        WaitGuard wait(this);
        // Overwrites the current user's Pwd with the digest of kDefaultUserPassword, the password
        // shown in the toolbar.
        result = DoExecSql(QStringLiteral("UPDATE UserInfo SET Pwd= ")
                           + passwordDigest(kDefaultUserPassword) + QStringLiteral(" WHERE ID=")
                           + fieldText(CDS, "ID"));
    }
    ShowMsg(result >= 0 ? QStringLiteral("操作成功") : QStringLiteral("操作失败,有关联的不能重复"));
}

void TFrameUser::BtnTpl1Click()
{
    // The import template is looked for under the application folder; a missing file is reported
    // with its native path.
    const QString path = Global->AppPath + QStringLiteral("模板/用户导入.xls");
    if (!QFileInfo::exists(path))
        ShowMsg(QStringLiteral("找不到导入模板: ") + QDir::toNativeSeparators(path), true);
    if (!Prompts().openUrl(QUrl::fromLocalFile(path)))
        ShowMsg(QStringLiteral("无法打开文件: ") + QDir::toNativeSeparators(path));
}

void TFrameUser::BtnIn1Click()
{
    // The user list is reloaded only when RunClientImport returns true.
    if (RunClientImport(ImportKind::Users, this))
        initCDS();
}
