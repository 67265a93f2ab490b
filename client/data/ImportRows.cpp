// One row of each import. Statements are composed as the record screens compose theirs:
// every cell through SqlStr, a date only when IsValueOf accepts it, otherwise the
// substitute (GetDate() or null) unquoted.

#include "data/ImportRows.h"

#include <QVariant>

#include "data/ImportTable.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"
#include "data/UnitTool.h"

namespace {

const QString kClientName = QStringLiteral("客户名称");

QStringList customFields()
{
    QStringList f;
    for (int i = 1; i <= 10; ++i)
        f << QStringLiteral("FLD%1").arg(i);
    return f;
}

// What became of one row.
struct Outcome {
    enum Kind { Skipped, Stored, Failed } kind;
    QString reason;
    static Outcome skipped() { return {Skipped, {}}; }
    static Outcome stored() { return {Stored, {}}; }
    static Outcome failed(QString why) { return {Failed, std::move(why)}; }
};

class Row {
public:
    explicit Row(const TImportTable &t) : m_t(t) {}
    QString operator()(const QString &caption) const { return ImportFieldStr(m_t, caption, {}); }
    // q of each cell, each followed by ",".
    QString quoted(const QStringList &captions) const
    {
        QString s;
        for (const QString &c : captions)
            s += SqlStr((*this)(c)) + u',';
        return s;
    }
    // q(cell) when the cell is of the kind IsValueOf checks, else the substitute.
    QString valueOr(const QString &caption, int kind, const QString &substitute) const
    {
        const QString v = (*this)(caption);
        return IsValueOf(v, kind) ? SqlStr(v) : substitute;
    }

private:
    const TImportTable &m_t;
};

bool isAdmin() { return Global->IsAdmin == 1; }

// The whole number a lookup answered, if it answered one.
std::optional<QString> idOf(const QVariant &v)
{
    const QString s = v.toString();
    if (!v.isValid() || !IsValueOf(s, 1))
        return std::nullopt;
    return s;
}

// The client of a detail row; users who are not administrators find only their own.
std::optional<QString> findClient(const QString &name)
{
    QString sql = QStringLiteral("SELECT TOP 1 ID FROM Client WHERE ClientName=") + SqlStr(name);
    if (!isAdmin())
        sql += QStringLiteral(" AND UUID=") + Global->UID;
    return idOf(DoGetValue(sql));
}

QString clientNotFound()
{
    return isAdmin() ? QStringLiteral("客户不存在") : QStringLiteral("客户不存在或不属于本人");
}

// Sends the statement; a refusal is explained by the duplicate check when that finds a
// row, else by the server's own message.
Outcome exec(const QString &sql, const QString &duplicateCheck = {},
             const QString &duplicateReason = {})
{
    QString error;
    if (DoExecSql(sql, error) >= 0)
        return Outcome::stored();
    if (!duplicateCheck.isEmpty() && idOf(DoGetValue(duplicateCheck)))
        return Outcome::failed(duplicateReason);
    return Outcome::failed(error.isEmpty() ? QStringLiteral("操作失败") : error);
}

Outcome importClient(const Row &row)
{
    const QString name = row(kClientName);
    if (name.isEmpty())
        return Outcome::skipped();
    QString owner = Global->UID;
    const QString ownerName = row(QStringLiteral("所属人员"));
    if (isAdmin() && !ownerName.isEmpty())
        if (auto id = idOf(DoGetValue(QStringLiteral("SELECT TOP 1 ID FROM UserInfo WHERE UNAME=")
                                      + SqlStr(ownerName))))
            owner = *id;
    const QString sql =
        QStringLiteral("INSERT INTO Client(UUID,ClientName,Province,City,sLevel,sType,consultType,"
                       "Trade,FLD1,FLD2,FLD3,FLD4,FLD5,FLD6,FLD7,FLD8,FLD9,FLD10,INDATE,NextDate,"
                       "LDATE) values(")
        + SqlStr(owner) + u',' + SqlStr(name) + u','
        + row.quoted({QStringLiteral("省份"), QStringLiteral("城市"), QStringLiteral("客户等级"),
                      QStringLiteral("客户类型"), QStringLiteral("咨询方式"),
                      QStringLiteral("所属行业")})
        + row.quoted(customFields())
        + row.valueOr(QStringLiteral("登记日期"), 2, QStringLiteral("GetDate()")) + u','
        + row.valueOr(QStringLiteral("下次联系日期"), 2, QStringLiteral("null")) + u','
        + row.valueOr(QStringLiteral("最后联系日期"), 2, QStringLiteral("null")) + u')';
    return exec(sql, QStringLiteral("SELECT TOP 1 ID FROM Client WHERE ClientName=") + SqlStr(name),
                QStringLiteral("客户名称重复"));
}

Outcome importContact(const Row &row)
{
    const QString clientName = row(kClientName);
    if (clientName.isEmpty())
        return Outcome::failed(QStringLiteral("客户名称为空"));
    const QString name = row(QStringLiteral("姓名"));
    if (name.isEmpty())
        return Outcome::failed(QStringLiteral("姓名为空"));
    const auto cid = findClient(clientName);
    if (!cid)
        return Outcome::failed(clientNotFound());
    const QString sql =
        QStringLiteral("INSERT INTO ClientLink(CID,SNAME,SEX,Duty,Tel,Fax,Phone,HomeTel,QQ,Addr,"
                       "Nick,sMemo,FLD1,FLD2,FLD3,FLD4,FLD5,FLD6,FLD7,FLD8,FLD9,FLD10,Born) "
                       "values(")
        + SqlStr(*cid) + u','
        + row.quoted({QStringLiteral("姓名"), QStringLiteral("性别"), QStringLiteral("职务"),
                      QStringLiteral("办公电话"), QStringLiteral("传真"), QStringLiteral("手机"),
                      QStringLiteral("家庭电话"), QStringLiteral("QQ"), QStringLiteral("地址"),
                      QStringLiteral("昵称"), QStringLiteral("备注")})
        + row.quoted(customFields()) + row.valueOr(QStringLiteral("生日"), 2, QStringLiteral("null"))
        + u')';
    return exec(sql,
                QStringLiteral("SELECT TOP 1 ID FROM ClientLink WHERE CID=") + *cid
                    + QStringLiteral(" AND SNAME=") + SqlStr(name),
                QStringLiteral("联系人姓名重复"));
}

Outcome importFollowUp(const Row &row)
{
    const QString clientName = row(kClientName);
    if (clientName.isEmpty())
        return Outcome::failed(QStringLiteral("客户名称为空"));
    if (row(QStringLiteral("内容")).isEmpty())
        return Outcome::failed(QStringLiteral("内容为空"));
    const auto cid = findClient(clientName);
    if (!cid)
        return Outcome::failed(clientNotFound());
    return exec(QStringLiteral("INSERT INTO ClientRec(CID,sTitle,sConent,People,sMemo,sTime) values(")
                + SqlStr(*cid) + u','
                + row.quoted({QStringLiteral("跟进方式"), QStringLiteral("内容"),
                              QStringLiteral("联系人"), QStringLiteral("备注")})
                + row.valueOr(QStringLiteral("时间"), 4, QStringLiteral("null")) + u')');
}

QString flag(const QString &cell)
{
    return cell == QLatin1String("True") || cell == QLatin1String("1") ? QStringLiteral("1")
                                                                       : QStringLiteral("0");
}

Outcome importSale(const Row &row)
{
    const QString clientName = row(kClientName);
    if (clientName.isEmpty())
        return Outcome::skipped();
    const QString date = row(QStringLiteral("成单日期"));
    if (!IsValueOf(date, 2))
        return Outcome::failed(QStringLiteral("日期无效"));
    const QString amount = row(QStringLiteral("成单金额"));
    if (!IsValueOf(amount, 1))
        return Outcome::failed(QStringLiteral("成单金额不是整数"));
    const QString afterTax = row(QStringLiteral("税后金额"));
    const auto cid = findClient(clientName);
    if (!cid)
        return Outcome::failed(clientNotFound());
    return exec(QStringLiteral("INSERT INTO ClientSale(CID,consultType,sDate,sMoney,IsKP,sMoney1,"
                               "IsZSale,sMemo) values(")
                + SqlStr(*cid) + u',' + SqlStr(row(QStringLiteral("咨询方式"))) + u','
                + SqlStr(date) + u',' + SqlStr(amount) + u','
                + SqlStr(flag(row(QStringLiteral("是否开票")))) + u','
                + SqlStr(IsValueOf(afterTax, 1) ? afterTax : QStringLiteral("0")) + u','
                + SqlStr(flag(row(QStringLiteral("是否转售后")))) + u','
                + SqlStr(row(QStringLiteral("备注"))) + u')');
}

} // namespace

std::optional<ImportKind> ImportKindByName(const QString &name)
{
    if (name == QLatin1String("clients"))
        return ImportKind::Clients;
    if (name == QLatin1String("contacts"))
        return ImportKind::Contacts;
    if (name == QLatin1String("followups"))
        return ImportKind::FollowUps;
    if (name == QLatin1String("sales"))
        return ImportKind::Sales;
    return std::nullopt;
}

QStringList ImportCaptions(ImportKind kind)
{
    switch (kind) {
    case ImportKind::Clients:
        return QStringList{kClientName, "所属人员", "省份", "城市", "登记日期", "最后联系日期",
                           "下次联系日期", "客户等级", "客户类型", "咨询方式", "所属行业"}
               + customFields();
    case ImportKind::Contacts:
        return QStringList{kClientName, "姓名", "性别", "职务", "办公电话", "传真", "手机",
                           "家庭电话", "QQ", "地址", "昵称", "备注", "生日"}
               + customFields();
    case ImportKind::FollowUps:
        return {kClientName, "跟进方式", "内容", "联系人", "备注", "时间"};
    case ImportKind::Sales:
        return {kClientName, "成单日期", "咨询方式", "成单金额", "税后金额", "是否开票",
                "是否转售后", "备注"};
    }
    return {};
}

QStringList UserImportCaptions()
{
    return {"登陆名", "姓名", "密码", "性别", "职务", "生日", "入职日期", "离职日期", "电话",
            "手机", "备注"};
}

QString ImportTemplateName(ImportKind kind)
{
    switch (kind) {
    case ImportKind::Clients:
        return QStringLiteral("客户导入.xls");
    case ImportKind::Contacts:
        return QStringLiteral("联系人导入.xls");
    case ImportKind::FollowUps:
        return QStringLiteral("跟进记录导入.xls");
    case ImportKind::Sales:
        return QStringLiteral("成单记录导入.xls");
    }
    return {};
}

TImportRun::TImportRun(ImportKind kind, TImportTable &table) : m_kind(kind), m_table(table)
{
    m_table.First();
}

QString TImportRun::MissingColumnMessage() const
{
    return m_table.FindField(kClientName) < 0 ? QStringLiteral("客户名称列不存在") : QString();
}

qsizetype TImportRun::Total() const { return m_table.RecordCount(); }

qsizetype TImportRun::Done() const { return m_table.RecNo(); }

bool TImportRun::AtEnd() const { return !m_table.Active() || m_table.Eof(); }

void TImportRun::Step()
{
    if (AtEnd())
        return;
    const Row row(m_table);
    Outcome o = Outcome::skipped();
    switch (m_kind) {
    case ImportKind::Clients: o = importClient(row); break;
    case ImportKind::Contacts: o = importContact(row); break;
    case ImportKind::FollowUps: o = importFollowUp(row); break;
    case ImportKind::Sales: o = importSale(row); break;
    }
    if (o.kind == Outcome::Stored) {
        ++m_succeeded;
    } else if (o.kind == Outcome::Failed) {
        ++m_failed;
        m_failures.push_back({m_table.RecNo(), o.reason});
    }
    m_table.Next();
}

QString TImportRun::Summary() const
{
    return QStringLiteral("成功[%1],失败[%2]").arg(m_succeeded).arg(m_failed);
}
