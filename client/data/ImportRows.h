#pragma once
// The spreadsheet imports of clients, contacts, follow-ups and sales, and of users: per row
// of the open import table, the checks, the client lookup and the INSERT statement. The menus
// of the client data frame and of user management and "crmdesk --import" all step a
// TImportRun, so there is one code path; what they show around it (progress, messages) is
// theirs.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class TImportTable;

enum class ImportKind { Clients, Contacts, FollowUps, Sales, Users };

// By the names of the command line: "clients", "contacts", "followups", "sales", "users".
std::optional<ImportKind> ImportKindByName(const QString &name);

// The captions an import reads, in the order of its template.
QStringList ImportCaptions(ImportKind kind);
// The captions of the users import (user management), for its template.
QStringList UserImportCaptions();
// File names of the templates in the folder "模板".
QString ImportTemplateName(ImportKind kind);
inline const QString kUserImportTemplate = QStringLiteral("用户导入.xls");
// The password of a user added without one (in the grid, or by a row with no password), and
// the one a reset gives back.
inline const QString kDefaultUserPassword = QStringLiteral("807219");

class TImportRun {
public:
    struct Failure {
        qsizetype row; // index in the import table
        QString reason;
    };

    // Starts on the table's first row.
    TImportRun(ImportKind kind, TImportTable &table);
    ~TImportRun();
    TImportRun(const TImportRun &) = delete;
    TImportRun &operator=(const TImportRun &) = delete;

    ImportKind Kind() const { return m_kind; }
    // "客户名称列不存在" (users: "登陆名列不存在", then "姓名列不存在") when the sheet lacks
    // that column; the import then reads no row.
    QString MissingColumnMessage() const;

    qsizetype Total() const;
    qsizetype Done() const;
    bool AtEnd() const;
    // Imports the next rows (stored, failed or skipped): as many as go into one request,
    // at most kBatchRows.
    void Step();
    static constexpr std::size_t kBatchRows = 100;
    static constexpr qsizetype kBatchBytes = 256 * 1024;

    int Succeeded() const { return m_succeeded; }
    int FailedCount() const { return m_failed; }
    const std::vector<Failure> &Failures() const { return m_failures; }
    // "成功[s],失败[f]".
    QString Summary() const;

    class Lookups;

private:
    void fail(qsizetype row, const QString &reason);

    ImportKind m_kind;
    TImportTable &m_table;
    std::unique_ptr<Lookups> m_lookups;
    int m_succeeded = 0;
    int m_failed = 0;
    std::vector<Failure> m_failures;
};
