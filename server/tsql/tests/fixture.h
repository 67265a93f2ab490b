#pragma once
// A small database of the client's shape on in-memory SQLite, with the
// translator's functions registered and a catalogue read back from SQLite
// the way the backend's describe() does. Runs translated batches.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "translator.h"
#include "sqlite_functions.h"
#include "tsql.h"

namespace qm::tsql::testing {

// Text columns are NOCASE as the real schema declares them; DATETIME
// columns hold 'yyyy-MM-dd hh:mm:ss', DATE columns 'yyyy-MM-dd'.
inline const char *kFixtureSchema = R"sql(
CREATE TABLE xOrg(ID INTEGER PRIMARY KEY, OrgName TEXT COLLATE NOCASE UNIQUE);
CREATE TABLE xRole(ID INTEGER PRIMARY KEY, RoleName TEXT COLLATE NOCASE UNIQUE);
CREATE TABLE xSRole(ID INTEGER PRIMARY KEY, SRoleName TEXT COLLATE NOCASE UNIQUE);
CREATE TABLE xFunc(ID INTEGER PRIMARY KEY, FunName TEXT COLLATE NOCASE);
CREATE TABLE UserInfo(ID INTEGER PRIMARY KEY, ULOGIN TEXT COLLATE NOCASE UNIQUE, UNAME TEXT COLLATE NOCASE UNIQUE,
  Pwd BLOB, Sex TEXT COLLATE NOCASE, sLevel TEXT COLLATE NOCASE, Born DATE, InDate DATE, OutDate DATE,
  TEL TEXT COLLATE NOCASE, Phone TEXT COLLATE NOCASE, sMemo TEXT COLLATE NOCASE,
  IsAdmin INTEGER DEFAULT 0, IsSearchAll INTEGER DEFAULT 0, IsSearchOrg INTEGER DEFAULT 0, IsUse INTEGER DEFAULT 1,
  OrgID INTEGER DEFAULT 0, RoleID INTEGER DEFAULT 0, SRoleID INTEGER DEFAULT 0,
  WSULOGIN TEXT COLLATE NOCASE, WSPASS TEXT COLLATE NOCASE);
CREATE TABLE Client(ID INTEGER PRIMARY KEY, UUID INTEGER, ClientName TEXT COLLATE NOCASE UNIQUE,
  Province TEXT COLLATE NOCASE, City TEXT COLLATE NOCASE, sLevel TEXT COLLATE NOCASE, sType TEXT COLLATE NOCASE,
  consultType TEXT COLLATE NOCASE, Trade TEXT COLLATE NOCASE, NoGetMoney MONEY,
  FLD1 TEXT COLLATE NOCASE, FLD2 TEXT COLLATE NOCASE, FLD3 TEXT COLLATE NOCASE, FLD4 TEXT COLLATE NOCASE, FLD5 TEXT COLLATE NOCASE, FLD6 TEXT COLLATE NOCASE, FLD7 TEXT COLLATE NOCASE, FLD8 TEXT COLLATE NOCASE, FLD9 TEXT COLLATE NOCASE, FLD10 TEXT COLLATE NOCASE, INDATE DATETIME, LDATE DATETIME, NextDate DATE);
CREATE TABLE ClientLink(ID INTEGER PRIMARY KEY, CID INTEGER, SNAME TEXT COLLATE NOCASE, SEX TEXT COLLATE NOCASE,
  Born DATE, Duty TEXT COLLATE NOCASE, Tel TEXT COLLATE NOCASE, Fax TEXT COLLATE NOCASE, Phone TEXT COLLATE NOCASE,
  HomeTel TEXT COLLATE NOCASE, QQ TEXT COLLATE NOCASE, Addr TEXT COLLATE NOCASE, Nick TEXT COLLATE NOCASE,
  sMemo TEXT COLLATE NOCASE, FLD1 TEXT COLLATE NOCASE, FLD2 TEXT COLLATE NOCASE, FLD3 TEXT COLLATE NOCASE, FLD4 TEXT COLLATE NOCASE, FLD5 TEXT COLLATE NOCASE, FLD6 TEXT COLLATE NOCASE, FLD7 TEXT COLLATE NOCASE, FLD8 TEXT COLLATE NOCASE, FLD9 TEXT COLLATE NOCASE, FLD10 TEXT COLLATE NOCASE, UNIQUE(CID, SNAME));
CREATE TABLE ClientRec(ID INTEGER PRIMARY KEY, CID INTEGER, sTitle TEXT COLLATE NOCASE, sConent TEXT COLLATE NOCASE,
  People TEXT COLLATE NOCASE, sMemo TEXT COLLATE NOCASE, sTime DATETIME, GPEOPLE TEXT COLLATE NOCASE);
CREATE TABLE ClientSale(ID INTEGER PRIMARY KEY, CID INTEGER, consultType TEXT COLLATE NOCASE, sDate DATE,
  sMoney MONEY, IsKP INTEGER, sMoney1 MONEY, IsZSale INTEGER, sMemo TEXT COLLATE NOCASE, GPEOPLE TEXT COLLATE NOCASE);
CREATE TABLE ClientShare(CID INTEGER, UUID INTEGER);
CREATE TABLE ClientFav(CID INTEGER, SUID INTEGER, UNIQUE(CID, SUID));
CREATE TABLE ClientChg(ID INTEGER PRIMARY KEY, CID INTEGER, DOUSER TEXT, FUSER TEXT, TUSER TEXT, Reason TEXT,
  DOID INTEGER, FID INTEGER, TOID INTEGER, sDate DATETIME DEFAULT (tsql_getdate()));
CREATE TABLE xDict(ID INTEGER PRIMARY KEY, SN TEXT COLLATE NOCASE, SV TEXT COLLATE NOCASE, UNIQUE(SN, SV));
CREATE TABLE xSql(ID INTEGER PRIMARY KEY, UUID INTEGER, SN TEXT COLLATE NOCASE, Sql TEXT COLLATE NOCASE, IsPub INTEGER);
CREATE TABLE xSRoleD(SRoleID INTEGER, UUID INTEGER);
CREATE TABLE xRoleFunc(RoleID INTEGER, FuncID INTEGER, IsAdd INTEGER, IsDel INTEGER, IsUpd INTEGER,
  UNIQUE(RoleID, FuncID));
CREATE TABLE xSetting(SN TEXT COLLATE NOCASE PRIMARY KEY, SV TEXT COLLATE NOCASE, IV INTEGER);
CREATE TABLE xCstFld(ID INTEGER PRIMARY KEY, TID INTEGER, Col TEXT COLLATE NOCASE, Cap TEXT COLLATE NOCASE, IsUse INTEGER);
CREATE TABLE xLog(ID INTEGER PRIMARY KEY, UUID INTEGER, UNAME TEXT COLLATE NOCASE, sType TEXT COLLATE NOCASE,
  MSG TEXT COLLATE NOCASE, iTIME DATETIME DEFAULT (tsql_getdate()));
CREATE TABLE SMsLog(ID INTEGER PRIMARY KEY, UUID INTEGER, sContent TEXT COLLATE NOCASE, Infos TEXT COLLATE NOCASE,
  sTime DATETIME DEFAULT (tsql_getdate()));
CREATE VIEW vUserInfo AS SELECT u.ID, u.ULOGIN, u.UNAME, u.Sex, u.sLevel, u.Born, u.InDate, u.OutDate, u.TEL,
  u.Phone, u.sMemo, u.IsAdmin, u.IsSearchAll, u.IsSearchOrg, u.IsUse, u.OrgID, u.RoleID, u.SRoleID,
  u.WSULOGIN, u.WSPASS, o.OrgName, r.RoleName, s.SRoleName
  FROM UserInfo u LEFT JOIN xOrg o ON o.ID = u.OrgID LEFT JOIN xRole r ON r.ID = u.RoleID
  LEFT JOIN xSRole s ON s.ID = u.SRoleID;
CREATE VIEW vClient AS SELECT c.*, u.UNAME, o.OrgName, u.OrgID
  FROM Client c LEFT JOIN UserInfo u ON u.ID = c.UUID LEFT JOIN xOrg o ON o.ID = u.OrgID;
CREATE VIEW vClientLink AS SELECT c.ID, c.UUID, u.OrgID, u.UNAME, o.OrgName, c.ClientName, c.Province, c.City,
  c.INDATE, c.LDATE, c.NextDate, c.sLevel, c.sType, c.consultType, c.Trade, c.NoGetMoney,
  c.FLD1, c.FLD2, c.FLD3, c.FLD4, c.FLD5, c.FLD6, c.FLD7, c.FLD8, c.FLD9, c.FLD10, l.SNAME, l.SEX, l.Born, l.Duty, l.Tel, l.Fax, l.Phone,
  l.HomeTel, l.QQ, l.Addr, l.Nick, l.sMemo, l.SNAME AS FLD11
  FROM ClientLink l JOIN Client c ON c.ID = l.CID LEFT JOIN UserInfo u ON u.ID = c.UUID
  LEFT JOIN xOrg o ON o.ID = u.OrgID;
CREATE VIEW vClientRec AS SELECT c.ID, c.UUID, u.OrgID, u.UNAME, o.OrgName, c.ClientName, r.GPEOPLE, r.sTitle,
  r.sConent, r.sTime, r.People, r.sMemo
  FROM ClientRec r JOIN Client c ON c.ID = r.CID LEFT JOIN UserInfo u ON u.ID = c.UUID
  LEFT JOIN xOrg o ON o.ID = u.OrgID;
CREATE VIEW vClientSale AS SELECT c.ID, c.UUID, u.OrgID, u.UNAME, o.OrgName, c.ClientName, c.sType, c.sLevel,
  s.GPEOPLE, s.consultType AS SaleType, s.sDate, s.sMoney, s.IsKP, s.sMoney1, s.IsZSale, s.sMemo
  FROM ClientSale s JOIN Client c ON c.ID = s.CID LEFT JOIN UserInfo u ON u.ID = c.UUID
  LEFT JOIN xOrg o ON o.ID = u.OrgID;
CREATE VIEW vClientShare AS SELECT c.ID, c.UUID, u.OrgID, u.UNAME, o.OrgName, c.ClientName, sh.UUID AS SHAREID,
  su.UNAME AS SUNAME
  FROM ClientShare sh JOIN Client c ON c.ID = sh.CID LEFT JOIN UserInfo u ON u.ID = c.UUID
  LEFT JOIN xOrg o ON o.ID = u.OrgID LEFT JOIN UserInfo su ON su.ID = sh.UUID;
CREATE VIEW vClientFav AS SELECT v.*, f.SUID FROM ClientFav f JOIN vClientLink v ON v.ID = f.CID;
CREATE VIEW vRoleFunc AS SELECT rf.RoleID, f.FunName, rf.IsAdd, rf.IsUpd, rf.IsDel
  FROM xRoleFunc rf JOIN xFunc f ON f.ID = rf.FuncID;
CREATE VIEW vSmsLog AS SELECT m.ID, m.UUID, u.UNAME, o.OrgName, m.sTime, m.sContent, m.Infos
  FROM SMsLog m LEFT JOIN UserInfo u ON u.ID = m.UUID LEFT JOIN xOrg o ON o.ID = u.OrgID;
)sql";

inline const char *kFixtureRows = R"sql(
INSERT INTO xOrg(ID, OrgName) VALUES (1, '销售一部'), (2, 'Sales Two');
INSERT INTO UserInfo(ID, ULOGIN, UNAME, OrgID, IsAdmin) VALUES (1, 'admin', '管理员', 1, 1), (2, 'li', '李四', 0, 0),
  (3, 'wang', 'Wang', 2, 0);
INSERT INTO Client(ID, UUID, ClientName, Province, NoGetMoney, INDATE, LDATE, NextDate) VALUES
  (1, 1, '甲公司', '广东', 10.5, '2024-01-06 09:00:00', '2024-01-06 23:59:00', '2024-01-07'),
  (2, 2, 'Acme', NULL, 0, '2024-01-07 00:00:00', NULL, NULL),
  (42, 3, 'Beta', 'Hebei', 3, '2024-02-01 12:00:00', '2024-02-01 00:00:00', '2024-02-01');
INSERT INTO ClientLink(ID, CID, SNAME, Phone) VALUES (1, 1, '张三', '13800000000'), (2, 42, 'Bob', '139');
INSERT INTO xSetting(SN, SV, IV) VALUES ('WSULOGIN', 'acc', 0), ('WSPASS', 'pw', 0), ('MAXREC', '', 500);
)sql";

class Fixture {
public:
    Fixture() {
        sqlite3_open(":memory:", &m_db);
        registerSqliteFunctions(m_db);
        exec(kFixtureSchema);
        exec(kFixtureRows);
        m_translator = makeTsqlTranslator(describe(), Dialect::SQLite);
    }
    ~Fixture() { sqlite3_close(m_db); }
    Fixture(const Fixture &) = delete;
    Fixture &operator=(const Fixture &) = delete;

    sqlite3 *db() const { return m_db; }
    Translator &translator() { return *m_translator; }

    void exec(const char *sql) {
        char *err = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? err : "?";
            sqlite3_free(err);
            throw std::runtime_error("fixture: " + msg);
        }
    }

    // The catalogue as the backend reads it: declared types mapped to packet types.
    std::vector<TableInfo> describe() {
        std::vector<TableInfo> out;
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(m_db, "SELECT name, type FROM sqlite_master WHERE type IN ('table','view')", -1, &st,
                           nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            TableInfo t;
            t.name = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
            t.isView = std::string(reinterpret_cast<const char *>(sqlite3_column_text(st, 1))) == "view";
            out.push_back(t);
        }
        sqlite3_finalize(st);
        for (auto &t : out) {
            std::string q = "PRAGMA table_info(\"" + t.name + "\")";
            sqlite3_prepare_v2(m_db, q.c_str(), -1, &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW) {
                ColumnInfo c;
                c.name = reinterpret_cast<const char *>(sqlite3_column_text(st, 1));
                std::string type = reinterpret_cast<const char *>(sqlite3_column_text(st, 2));
                c.type = type == "INTEGER"    ? wire::ColumnType::Integer
                         : type == "MONEY"    ? wire::ColumnType::Money
                         : type == "DATETIME" ? wire::ColumnType::DateTime
                         : type == "DATE"     ? wire::ColumnType::Date
                         : type == "BLOB"     ? wire::ColumnType::Bytes
                                              : wire::ColumnType::Text;
                t.columns.push_back(c);
            }
            sqlite3_finalize(st);
        }
        return out;
    }

    struct Outcome {
        std::string error; // translation or execution error; empty on success
        std::vector<std::vector<Value>> rows; // rows of the last statement that gave any
        std::int64_t changes = 0;             // rows touched by the last statement
        Batch batch;
    };

    // Translates and runs a batch in one transaction, as the service does.
    Outcome run(std::string_view tsql) {
        Outcome out;
        auto batch = m_translator->translate(tsql);
        if (!batch) {
            out.error = batch.error().message;
            return out;
        }
        out.batch = *batch;
        exec("BEGIN");
        for (const auto &item : batch->items) {
            const auto *st = std::get_if<Statement>(&item);
            if (!st)
                continue;
            std::string err = runOne(*st, out);
            if (!err.empty()) {
                exec("ROLLBACK");
                out.error = err;
                return out;
            }
        }
        exec("COMMIT");
        return out;
    }

    // The single value of a query (first column of the first row).
    Value value(std::string_view tsql) {
        Outcome o = run(tsql);
        if (!o.error.empty())
            throw std::runtime_error(o.error);
        return o.rows.empty() || o.rows[0].empty() ? Value{wire::Null{}} : o.rows[0][0];
    }

    // The single value of plain SQLite SQL, bypassing the translator: checks
    // what was stored without trusting the code under test.
    std::string rawValue(const char *sql) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        std::string out = "no row";
        if (sqlite3_step(st) == SQLITE_ROW)
            out = sqlite3_column_type(st, 0) == SQLITE_NULL
                      ? "NULL"
                      : reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        return out;
    }

private:
    std::string runOne(const Statement &s, Outcome &out) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_db, s.sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            return std::string(sqlite3_errmsg(m_db)) + " in: " + s.sql;
        for (std::size_t i = 0; i < s.params.size(); ++i) {
            int n = static_cast<int>(i + 1);
            const Value &v = s.params[i];
            if (std::holds_alternative<wire::Null>(v))
                sqlite3_bind_null(st, n);
            else if (auto *b = std::get_if<bool>(&v))
                sqlite3_bind_int(st, n, *b);
            else if (auto *x = std::get_if<std::int64_t>(&v))
                sqlite3_bind_int64(st, n, *x);
            else if (auto *d = std::get_if<double>(&v))
                sqlite3_bind_double(st, n, *d);
            else if (auto *t = std::get_if<std::string>(&v))
                sqlite3_bind_text(st, n, t->data(), static_cast<int>(t->size()), SQLITE_TRANSIENT);
            else if (auto *by = std::get_if<wire::Bytes>(&v))
                sqlite3_bind_blob(st, n, by->data(), static_cast<int>(by->size()), SQLITE_TRANSIENT);
        }
        std::vector<std::vector<Value>> rows;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            std::vector<Value> row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_NULL: row.emplace_back(wire::Null{}); break;
                case SQLITE_INTEGER: row.emplace_back(std::int64_t{sqlite3_column_int64(st, c)}); break;
                case SQLITE_FLOAT: row.emplace_back(sqlite3_column_double(st, c)); break;
                case SQLITE_BLOB: {
                    auto *p = static_cast<const std::uint8_t *>(sqlite3_column_blob(st, c));
                    row.emplace_back(wire::Bytes(p, p + sqlite3_column_bytes(st, c)));
                    break;
                }
                default:
                    row.emplace_back(std::string(reinterpret_cast<const char *>(sqlite3_column_text(st, c))));
                }
            }
            rows.push_back(std::move(row));
        }
        std::string err = rc == SQLITE_DONE ? "" : std::string(sqlite3_errmsg(m_db));
        bool isQuery = sqlite3_column_count(st) > 0;
        sqlite3_finalize(st);
        if (!err.empty())
            return err;
        if (isQuery) {
            out.rows = std::move(rows);
            out.changes = 0;
        } else {
            out.changes = sqlite3_changes(m_db);
        }
        return {};
    }

    sqlite3 *m_db = nullptr;
    std::unique_ptr<Translator> m_translator;
};

inline std::string show(const Value &v) {
    if (std::holds_alternative<wire::Null>(v))
        return "NULL";
    if (auto *i = std::get_if<std::int64_t>(&v))
        return std::to_string(*i);
    if (auto *d = std::get_if<double>(&v)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", *d);
        return buf;
    }
    if (auto *s = std::get_if<std::string>(&v))
        return *s;
    if (auto *b = std::get_if<wire::Bytes>(&v)) {
        std::string hex;
        char buf[3];
        for (auto x : *b) {
            std::snprintf(buf, sizeof buf, "%02x", x);
            hex += buf;
        }
        return "0x" + hex;
    }
    return "?";
}


// Checks a corpus case's outcome against its "-- expect:" line ("error",
// "rows N", "changes N", "value X" or "proc NAME"); the same check on every engine.
inline void expectCorpusOutcome(const std::string &expect, const Fixture::Outcome &out,
                                const std::string &text) {
    if (expect == "error") {
        EXPECT_NE(out.error, "");
        return;
    }
    ASSERT_EQ(out.error, "") << text;
    std::istringstream e(expect);
    std::string kind, want;
    e >> kind;
    std::getline(e >> std::ws, want);
    if (kind == "rows")
        EXPECT_EQ(std::to_string(out.rows.size()), want);
    else if (kind == "changes")
        EXPECT_EQ(std::to_string(out.changes), want);
    else if (kind == "value")
        EXPECT_EQ(out.rows.empty() ? "no row" : show(out.rows[0][0]), want);
    else if (kind == "proc")
        EXPECT_EQ(std::get<ProcCall>(out.batch.items.at(0)).name, want);
    else
        ADD_FAILURE() << "unknown expectation " << expect;
}

} // namespace qm::tsql::testing
