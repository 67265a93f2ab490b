// One row of each import. Statements are composed as the record screens compose theirs:
// every cell through SqlStr, a date only when IsValueOf accepts it, otherwise the
// substitute (GetDate() or null) unquoted.

#include "data/ImportRows.h"

#include <algorithm>

#include <QHash>
#include <QVariant>

#include "data/ImportTable.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"
#include "data/UnitTool.h"

namespace {

// These captions are used both in the caption lists and in MissingColumnMessage's check for
// required columns.
const QString kClientName = QStringLiteral("客户名称");
const QString kLogin = QStringLiteral("登陆名");
const QString kUserName = QStringLiteral("姓名");
// DoExecSql's answer when the server refused the statement (rather than the call failing).
constexpr int kServerRefused = -99;

// FLD1 to FLD10, in the same order as the FLD columns of the INSERT statements below.
QStringList customFields()
{
    QStringList f;
    for (int i = 1; i <= 10; ++i)
        f << QStringLiteral("FLD%1").arg(i);
    return f;
}

// A row after its checks and lookups: settled (skipped or failed), or a statement to send
// with the lookup that explains a refusal by a duplicate.
struct Prepared {
    // Skipped rows count neither as succeeded nor as failed.
    enum Kind { Skipped, Failed, Send } kind;
    QString reason;
    QString sql;
    // If duplicateCheck is empty, a refused row reports the server's error text instead of a
    // duplicate reason.
    QString duplicateCheck;
    QString duplicateReason;
    static Prepared skipped() { return {Skipped, {}, {}, {}, {}}; }
    static Prepared failed(QString why) { return {Failed, std::move(why), {}, {}, {}}; }
    static Prepared send(QString sql, QString check = {}, QString reason = {})
    {
        return {Send, {}, std::move(sql), std::move(check), std::move(reason)};
    }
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

// Only the value 1 counts as administrator.
bool isAdmin() { return Global->IsAdmin == 1; }

// The whole number a lookup answered, if it answered one.
std::optional<QString> idOf(const QVariant &v)
{
    // An invalid variant, or text that IsValueOf rejects with kind 1, yields no id.
    const QString s = v.toString();
    if (!v.isValid() || !IsValueOf(s, 1))
        return std::nullopt;
    return s;
}

QString clientNotFound()
{
    // The wording differs because a non-administrator's lookup is limited to clients with their
    // own UUID.
    return isAdmin() ? QStringLiteral("客户不存在") : QStringLiteral("客户不存在或不属于本人");
}

} // namespace

// Lookups by name, each found once per import: rows of one client, or of one owner, are
// usually many, and the import changes neither. A name not found is asked again, since a
// failed call and a missing row answer alike.
class TImportRun::Lookups {
public:
    // The client of a detail row; users who are not administrators find only their own.
    std::optional<QString> client(const QString &name)
    {
        // TOP 1 means that when several clients share a name, the server picks one of them.
        QString sql = QStringLiteral("SELECT TOP 1 ID FROM Client WHERE ClientName=") + SqlStr(name);
        if (!isAdmin())
            sql += QStringLiteral(" AND UUID=") + Global->UID;
        return cached(m_clients, name, sql);
    }
    std::optional<QString> user(const QString &name)
    {
        return cached(m_users, name,
                      QStringLiteral("SELECT TOP 1 ID FROM UserInfo WHERE UNAME=") + SqlStr(name));
    }

private:
    using Cache = QHash<QString, QString>;
    static std::optional<QString> cached(Cache &cache, const QString &key, const QString &sql)
    {
        // The cache is keyed by name alone; the UID condition stays the same for the whole run.
        if (auto it = cache.constFind(key); it != cache.cend())
            return *it;
        const std::optional<QString> id = idOf(DoGetValue(sql));
        // Only found ids are cached, so a miss is asked again for the next row.
        if (id)
            cache.insert(key, *id);
        return id;
    }
    Cache m_clients, m_users;
};

namespace {

using Lookups = TImportRun::Lookups;

Prepared importClient(const Row &row, Lookups &find)
{
    const QString name = row(kClientName);
    // A row without a client name is skipped rather than failed, so blank sheet lines cost
    // nothing.
    if (name.isEmpty())
        return Prepared::skipped();
    QString owner = Global->UID;
    const QString ownerName = row(QStringLiteral("所属人员"));
    // Only administrators can assign an owner. An owner name that is not found silently keeps the
    // current user.
    if (isAdmin() && !ownerName.isEmpty())
        if (auto id = find.user(ownerName))
            owner = *id;
    // The values must follow the column order: owner, name, six quoted cells, ten custom fields,
    // then three dates. Every piece but the last ends with a comma.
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
    // The duplicate check looks for the name across all owners, not just the current user.
    return Prepared::send(sql,
                          QStringLiteral("SELECT TOP 1 ID FROM Client WHERE ClientName=") + SqlStr(name),
                          QStringLiteral("客户名称重复"));
}

Prepared importContact(const Row &row, Lookups &find)
{
    const QString clientName = row(kClientName);
    // Unlike clients and sales, a contact without a client name fails and is listed in the
    // failed-rows file.
    if (clientName.isEmpty())
        return Prepared::failed(QStringLiteral("客户名称为空"));
    const QString name = row(QStringLiteral("姓名"));
    if (name.isEmpty())
        return Prepared::failed(QStringLiteral("姓名为空"));
    const auto cid = find.client(clientName);
    if (!cid)
        return Prepared::failed(clientNotFound());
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
    // A contact is a duplicate only within its own client.
    return Prepared::send(sql,
                          QStringLiteral("SELECT TOP 1 ID FROM ClientLink WHERE CID=") + *cid
                              + QStringLiteral(" AND SNAME=") + SqlStr(name),
                          QStringLiteral("联系人姓名重复"));
}

Prepared importFollowUp(const Row &row, Lookups &find)
{
    const QString clientName = row(kClientName);
    if (clientName.isEmpty())
        return Prepared::failed(QStringLiteral("客户名称为空"));
    if (row(QStringLiteral("内容")).isEmpty())
        return Prepared::failed(QStringLiteral("内容为空"));
    const auto cid = find.client(clientName);
    if (!cid)
        return Prepared::failed(clientNotFound());
    // A follow-up has no duplicate check, so a refusal reports the server's text.
    return Prepared::send(QStringLiteral("INSERT INTO ClientRec(CID,sTitle,sConent,People,sMemo,sTime) values(")
                + SqlStr(*cid) + u','
                + row.quoted({QStringLiteral("跟进方式"), QStringLiteral("内容"),
                              QStringLiteral("联系人"), QStringLiteral("备注")})
                + row.valueOr(QStringLiteral("时间"), 4, QStringLiteral("null")) + u')');
}

QString flag(const QString &cell)
{
    // Only the exact texts "True" and "1" count as set; "true" or any other text gives "0".
    return cell == QLatin1String("True") || cell == QLatin1String("1") ? QStringLiteral("1")
                                                                       : QStringLiteral("0");
}

Prepared importSale(const Row &row, Lookups &find)
{
    const QString clientName = row(kClientName);
    if (clientName.isEmpty())
        return Prepared::skipped();
    const QString date = row(QStringLiteral("成单日期"));
    if (!IsValueOf(date, 2))
        return Prepared::failed(QStringLiteral("日期无效"));
    const QString amount = row(QStringLiteral("成单金额"));
    if (!IsValueOf(amount, 1))
        return Prepared::failed(QStringLiteral("成单金额不是整数"));
    const QString afterTax = row(QStringLiteral("税后金额"));
    const auto cid = find.client(clientName);
    if (!cid)
        return Prepared::failed(clientNotFound());
    return Prepared::send(QStringLiteral("INSERT INTO ClientSale(CID,consultType,sDate,sMoney,IsKP,sMoney1,"
                               "IsZSale,sMemo) values(")
                + SqlStr(*cid) + u',' + SqlStr(row(QStringLiteral("咨询方式"))) + u','
                + SqlStr(date) + u',' + SqlStr(amount) + u','
                + SqlStr(flag(row(QStringLiteral("是否开票")))) + u','
                + SqlStr(IsValueOf(afterTax, 1) ? afterTax : QStringLiteral("0")) + u','
                + SqlStr(flag(row(QStringLiteral("是否转售后")))) + u','
                + SqlStr(row(QStringLiteral("备注"))) + u')');
}

// A user gets no department, role, search role or flags from the file: the table's defaults
// apply. The login name is stored trimmed, as the login dialog looks it up.
Prepared importUser(const Row &row)
{
    const QString login = row(kLogin);
    const QString name = row(kUserName);
    if (login.isEmpty() || name.isEmpty())
        return Prepared::skipped();
    QString password = row(QStringLiteral("密码"));
    // An empty password cell gives the user kDefaultUserPassword.
    if (password.isEmpty())
        password = kDefaultUserPassword;
    // The password goes to the server as text, and the server computes hashbytes('md5', …) itself.
    const QString sql =
        QStringLiteral("INSERT INTO UserInfo(ULOGIN,UNAME,Pwd,Sex,sLevel,Born,InDate,TEL,Phone,"
                       "OutDate,sMemo) values(")
        + SqlStr(login) + u',' + SqlStr(name) + QStringLiteral(",hashbytes(")
        + SqlStr(QStringLiteral("md5")) + u',' + SqlStr(password) + QStringLiteral("),")
        + row.quoted({QStringLiteral("性别"), QStringLiteral("职务")})
        + row.valueOr(QStringLiteral("生日"), 2, QStringLiteral("null")) + u','
        + row.valueOr(QStringLiteral("入职日期"), 2, QStringLiteral("null")) + u','
        + row.quoted({QStringLiteral("电话"), QStringLiteral("手机")})
        + row.valueOr(QStringLiteral("离职日期"), 2, QStringLiteral("null")) + u','
        + SqlStr(row(QStringLiteral("备注"))) + u')';
    // The row counts as a duplicate if either the login or the name already exists.
    return Prepared::send(sql,
                          QStringLiteral("SELECT TOP 1 ID FROM UserInfo WHERE ULOGIN=") + SqlStr(login)
                              + QStringLiteral(" OR UNAME=") + SqlStr(name),
                          QStringLiteral("登陆名称或姓名重复"));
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
    if (name == QLatin1String("users"))
        return ImportKind::Users;
    return std::nullopt;
}

QStringList ImportCaptions(ImportKind kind)
{
    switch (kind) {
    case ImportKind::Clients:
        // The remaining captions are plain literals that convert into the QStringList; only
        // kClientName is shared with the checks.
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
    case ImportKind::Users:
        return UserImportCaptions();
    }
    return {};
}

QStringList UserImportCaptions()
{
    return {kLogin, kUserName, "密码", "性别", "职务", "生日", "入职日期", "离职日期", "电话",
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
    case ImportKind::Users:
        return kUserImportTemplate;
    }
    return {};
}

TImportRun::TImportRun(ImportKind kind, TImportTable &table)
    : m_kind(kind), m_table(table), m_lookups(std::make_unique<Lookups>())
{
    // The run starts at the first row whatever the table's cursor was, so RecNo tracks progress
    // from the start.
    m_table.First();
}

TImportRun::~TImportRun() = default;

QString TImportRun::MissingColumnMessage() const
{
    // Only these captions are required; any other missing column is not reported here.
    const QStringList required =
        m_kind == ImportKind::Users ? QStringList{kLogin, kUserName} : QStringList{kClientName};
    for (const QString &caption : required)
        if (m_table.FindField(caption) < 0)
            return caption + QStringLiteral("列不存在");
    return {};
}

qsizetype TImportRun::Total() const { return m_table.RecordCount(); }

qsizetype TImportRun::Done() const { return m_table.RecNo(); }

// An inactive table counts as finished, so Step on a closed table does nothing.
bool TImportRun::AtEnd() const { return !m_table.Active() || m_table.Eof(); }

void TImportRun::Step()
{
    // Rows go to the server in batches: a batch is one request, so one transaction, and
    // when it succeeds every row of it is stored. When it is refused, its rows are sent
    // again one by one, each then stored or failed on its own, as if never batched.
    std::vector<std::pair<qsizetype, Prepared>> batch;
    qsizetype bytes = 0;
    // The failures of the rows of this step, in row order whichever way each was settled.
    const std::size_t firstFailure = m_failures.size();
    // The destructor sorts on every return path. Sorting is needed because pre-check failures are
    // recorded before batch failures: if row 5 fails its check and row 3 is refused on retry, 5 is
    // recorded first, and the sort puts 3 before 5.
    struct InRowOrder {
        std::vector<Failure> &failures;
        std::size_t first;
        ~InRowOrder()
        {
            std::sort(failures.begin() + qsizetype(first), failures.end(),
                      [](const Failure &a, const Failure &b) { return a.row < b.row; });
        }
    } inRowOrder{m_failures, firstFailure};
    // bytes is checked before each row, so the last row taken may carry the batch past
    // kBatchBytes.
    while (!AtEnd() && batch.size() < kBatchRows && bytes < kBatchBytes) {
        const Row row(m_table);
        Prepared p = Prepared::skipped();
        switch (m_kind) {
        case ImportKind::Clients: p = importClient(row, *m_lookups); break;
        case ImportKind::Contacts: p = importContact(row, *m_lookups); break;
        case ImportKind::FollowUps: p = importFollowUp(row, *m_lookups); break;
        case ImportKind::Sales: p = importSale(row, *m_lookups); break;
        case ImportKind::Users: p = importUser(row); break;
        }
        // RecNo is read before Next, so each failure and each batched row point at their own row.
        if (p.kind == Prepared::Failed)
            fail(m_table.RecNo(), p.reason);
        else if (p.kind == Prepared::Send)
            bytes += p.sql.size(), batch.emplace_back(m_table.RecNo(), std::move(p));
        m_table.Next();
    }
    if (batch.empty())
        return;
    // A batch of a single row goes straight to the one-by-one path, which can explain a duplicate.
    if (batch.size() > 1) {
        QString sql;
        for (const auto &[row, p] : batch)
            sql += p.sql + u'\n';
        QString error;
        const int result = DoExecSql(sql, error);
        // A non-negative answer means the whole batch was stored, so every row counts as
        // succeeded.
        if (result >= 0) {
            m_succeeded += int(batch.size());
            return;
        }
        if (result != kServerRefused) {
            // The call itself failed: whether the server stored the batch is unknown, and
            // sending its rows again could store them twice.
            for (const auto &[row, p] : batch)
                fail(row, QStringLiteral("连接错误: ") + error);
            return;
        }
    }
    // The duplicate lookup runs only after a refusal. A row whose duplicate exists gets the
    // readable reason instead of the server's text.
    for (const auto &[row, p] : batch) {
        QString error;
        if (DoExecSql(p.sql, error) >= 0)
            ++m_succeeded;
        else if (!p.duplicateCheck.isEmpty() && idOf(DoGetValue(p.duplicateCheck)))
            fail(row, p.duplicateReason);
        else
            fail(row, error.isEmpty() ? QStringLiteral("操作失败") : error);
    }
}

void TImportRun::fail(qsizetype row, const QString &reason)
{
    // m_failed always equals the number of entries pushed to m_failures.
    ++m_failed;
    m_failures.push_back({row, reason});
}

QString TImportRun::Summary() const
{
    // Skipped rows appear in neither count.
    return QStringLiteral("成功[%1],失败[%2]").arg(m_succeeded).arg(m_failed);
}
