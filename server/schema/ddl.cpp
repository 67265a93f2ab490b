#include "ddl.h"

#include <string_view>

#include "tsql/tsql.h"

namespace qm::schema {

namespace {

std::string joined(const std::vector<std::string_view> &names) {
    std::string out;
    for (auto n : names) {
        if (!out.empty())
            out += ", ";
        out += n;
    }
    return out;
}

// "_Table_Column..." after the ix / ux prefix.
std::string indexName(std::string_view table, const std::vector<std::string_view> &columns) {
    std::string out = "_" + std::string(table);
    for (auto c : columns)
        out.append("_").append(c);
    return out;
}

// What differs between the engines: column types, the clock default, and
// how a trigger is written.
class Renderer {
public:
    explicit Renderer(Dialect dialect) : m_dialect(dialect) {}

    std::string column(const Column &c) const {
        std::string out(c.name);
        out += ' ';
        out += type(c.kind);
        if (c.notNull && c.kind != Kind::Key)
            out += " NOT NULL";
        switch (c.fallback) {
        case Default::None:
            break;
        case Default::Zero:
            out += " DEFAULT 0";
            break;
        case Default::One:
            out += " DEFAULT 1";
            break;
        case Default::Now:
            out += sqlite() ? " DEFAULT (strftime('%Y-%m-%d %H:%M:%S','now','localtime'))"
                            : " DEFAULT LOCALTIMESTAMP(0)";
            break;
        }
        return out;
    }

    std::string table(const Table &t) const {
        std::string out = "CREATE TABLE " + std::string(t.name) + " (";
        bool first = true;
        auto item = [&](const std::string &s) {
            if (!first)
                out += ", ";
            first = false;
            out += s;
        };
        for (const auto &c : t.columns)
            item(column(c));
        if (!t.primaryKey.empty())
            item("PRIMARY KEY (" + joined(t.primaryKey) + ")");
        for (const auto &r : t.references)
            item("FOREIGN KEY (" + std::string(r.column) + ") REFERENCES " +
                 std::string(r.target) + " (ID) ON DELETE " +
                 (r.cascade ? "CASCADE" : "RESTRICT"));
        out += ")";
        return out;
    }

    // An index over `columns`; text columns are indexed by the key that `=`
    // compares (tsql.h: textKey), so that a lookup by name uses it and a unique
    // index holds names that differ only in case or trailing blanks once.
    std::string index(const Table &t, const std::vector<std::string_view> &columns, bool unique) const {
        std::string list;
        for (auto name : columns) {
            if (!list.empty())
                list += ", ";
            const Column *c = find(t, name);
            if (c && c->kind == Kind::Text)
                list += sqlite() ? textKey(name, m_dialect) : "(" + textKey(name, m_dialect) + ")";
            else
                list += name;
        }
        return std::string(unique ? "CREATE UNIQUE INDEX ux" : "CREATE INDEX ix") +
               indexName(t.name, columns) + " ON " + std::string(t.name) + " (" + list + ")";
    }

    // A trigger whose action refuses the deletion.
    std::vector<std::string> guard(const DeleteGuard &g) const {
        std::string name =
            "guard_" + std::string(g.table) + "_" + std::string(g.referrer) + "_" +
            std::string(g.column);
        std::string refused = std::string(g.table) + " row is still referenced by " +
                              std::string(g.referrer) + "." + std::string(g.column);
        std::string exists = "EXISTS (SELECT 1 FROM " + std::string(g.referrer) + " WHERE " +
                             std::string(g.column) + " = OLD.ID)";
        if (sqlite())
            return {"CREATE TRIGGER " + name + " BEFORE DELETE ON " + std::string(g.table) +
                    " FOR EACH ROW WHEN " + exists + " BEGIN SELECT RAISE(ABORT, '" + refused +
                    "'); END"};
        return {"CREATE FUNCTION " + name + "() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF " +
                    exists + " THEN RAISE EXCEPTION '" + refused +
                    "'; END IF; RETURN OLD; END $$",
                "CREATE TRIGGER " + name + " BEFORE DELETE ON " + std::string(g.table) +
                    " FOR EACH ROW EXECUTE FUNCTION " + name + "()"};
    }

    std::vector<std::string> initials(const InitialsRule &r) const {
        // One lookup per character position: portable, and a trigger can't
        // loop in SQLite.
        std::string expr;
        for (int i = 1; i <= r.maxChars; ++i) {
            if (!expr.empty())
                expr += " || ";
            expr += "COALESCE((SELECT py FROM " + std::string(r.lookup) +
                    " WHERE ch = substr(NEW." + std::string(r.source) + ", " +
                    std::to_string(i) + ", 1)), '')";
        }
        std::string name = "initials_" + std::string(r.table) + "_" + std::string(r.target);
        if (sqlite()) {
            std::string update = " BEGIN UPDATE " + std::string(r.table) + " SET " +
                                 std::string(r.target) + " = " + expr +
                                 " WHERE ID = NEW.ID; END";
            return {"CREATE TRIGGER " + name + "_ins AFTER INSERT ON " + std::string(r.table) +
                        " FOR EACH ROW" + update,
                    "CREATE TRIGGER " + name + "_upd AFTER UPDATE OF " +
                        std::string(r.source) + " ON " + std::string(r.table) + " FOR EACH ROW" +
                        update};
        }
        return {"CREATE FUNCTION " + name + "() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN NEW." +
                    std::string(r.target) + " := " + expr + "; RETURN NEW; END $$",
                "CREATE TRIGGER " + name + " BEFORE INSERT OR UPDATE OF " +
                    std::string(r.source) + " ON " + std::string(r.table) +
                    " FOR EACH ROW EXECUTE FUNCTION " + name + "()"};
    }

private:
    bool sqlite() const { return m_dialect == Dialect::SQLite; }

    static const Column *find(const Table &t, std::string_view name) {
        for (const auto &c : t.columns)
            if (c.name == name)
                return &c;
        return nullptr;
    }

    // SQLite: the declared types are what the backend reads back as packet
    // column types; NOCASE makes text case-insensitive wherever a tool other
    // than qmserver compares it.
    std::string_view type(Kind k) const {
        switch (k) {
        case Kind::Key:
            return sqlite() ? "INTEGER PRIMARY KEY AUTOINCREMENT"
                            : "INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
        case Kind::Integer:
            return "INTEGER";
        case Kind::Money:
            return sqlite() ? "MONEY" : "NUMERIC(19,4)";
        case Kind::Text:
            return sqlite() ? "TEXT COLLATE NOCASE" : "CITEXT";
        case Kind::Date:
            return "DATE";
        case Kind::DateTime:
            return sqlite() ? "DATETIME" : "TIMESTAMP(0)";
        case Kind::Bytes:
            return sqlite() ? "BLOB" : "BYTEA";
        }
        return "TEXT";
    }

    Dialect m_dialect;
};

} // namespace

Result<std::vector<std::string>> renderDdl(const Model &model, Dialect dialect) {
    Renderer r(dialect);
    std::vector<std::string> out;
    if (dialect == Dialect::PostgreSQL) {
        // citext: text that compares, orders and is unique without regard to
        // case, and keeps LIKE working (PostgreSQL 15 refuses LIKE under a
        // nondeterministic collation). Then the functions translated
        // statements call.
        out.push_back("CREATE EXTENSION IF NOT EXISTS citext");
        for (const auto &sql : runtimeStatements(dialect))
            out.push_back(sql);
    }
    for (const auto &t : model.tables)
        out.push_back(r.table(t));
    for (const auto &t : model.tables) {
        for (const auto &u : t.uniques)
            out.push_back(r.index(t, u, true));
        for (const auto &ix : t.indexes)
            out.push_back(r.index(t, ix, false));
    }
    for (const auto &v : model.views)
        out.push_back("CREATE VIEW " + std::string(v.name) + " AS " + v.select);
    for (const auto &g : model.guards)
        for (auto &s : r.guard(g))
            out.push_back(std::move(s));
    for (const auto &i : model.initials)
        for (auto &s : r.initials(i))
            out.push_back(std::move(s));
    return out;
}

} // namespace qm::schema
