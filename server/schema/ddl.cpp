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
        // SQLite can't add a foreign key later; PostgreSQL's are secondary.
        if (sqlite())
            for (const auto &r : t.references)
                item(reference(r));
        out += ")";
        return out;
    }

    // PostgreSQL checks a foreign key row by row while rows go in, but all at
    // once, far faster, when the key is added to a full table.
    Secondary foreignKey(const Table &t, const Reference &r) const {
        const std::string name = "fk_" + std::string(t.name) + "_" + std::string(r.column);
        return {{"ALTER TABLE " + std::string(t.name) + " DROP CONSTRAINT " + name},
                {"ALTER TABLE " + std::string(t.name) + " ADD CONSTRAINT " + name + " " + reference(r)}};
    }

    // An index over `columns`. Text columns are indexed by the key that `=`
    // compares (tsql.h: textKey), so that a lookup by name uses it and a unique
    // index holds names that differ only in case or trailing blanks once;
    // unless `asStored`, which indexes them as they are (covering indexes).
    Secondary index(const Table &t, const std::vector<std::string_view> &columns, bool unique,
                    bool asStored = false) const {
        std::string list;
        for (auto name : columns) {
            if (!list.empty())
                list += ", ";
            const Column *c = find(t, name);
            if (c && c->kind == Kind::Text && !asStored)
                list += sqlite() ? textKey(name, m_dialect) : "(" + textKey(name, m_dialect) + ")";
            else
                list += name;
            // SQL Server puts NULLs first; so does such an index on PostgreSQL,
            // whose ORDER BY then reads it either way round.
            if (!sqlite() && c && !c->notNull && !(c->kind == Kind::Text && !asStored))
                list += " NULLS FIRST";
        }
        std::string name = (unique ? "ux" : asStored ? "cx" : "ix") + indexName(t.name, columns);
        return {{"DROP INDEX " + name},
                {std::string(unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + name + " ON " +
                 std::string(t.name) + " (" + list + ")"}};
    }

    // The trigram index of a table's searched columns. SQLite: an FTS5 table
    // holding a copy of the columns, kept by triggers that re-read the row
    // (whatever order SQLite fires them in, the copy ends as the row is);
    // PostgreSQL: a pg_trgm GIN index per column, on its text.
    std::vector<Secondary> trigram(const TrigramIndex &ix) const {
        const std::string table(ix.table);
        if (!sqlite()) {
            // One index over all the columns: one pass over the table to build it,
            // and a condition on any of its columns can use it.
            std::string columns;
            for (auto c : ix.columns)
                columns += (columns.empty() ? "(" : ", (") + std::string(c) + "::text) gin_trgm_ops";
            const std::string name = "tg_" + table;
            return {{{"DROP INDEX " + name},
                     {"CREATE INDEX " + name + " ON " + table + " USING gin (" + columns + ")"}}};
        }
        const std::string fts = trigramTable(ix.table);
        const std::string columns = joined(ix.columns);
        const std::string refresh = "DELETE FROM " + fts + " WHERE rowid = NEW.ID; INSERT INTO " +
                                    fts + " (rowid, " + columns + ") SELECT ID, " + columns +
                                    " FROM " + table + " WHERE ID = NEW.ID;";
        return {{{"DROP TRIGGER " + fts + "_ins", "DROP TRIGGER " + fts + "_upd",
                  "DROP TRIGGER " + fts + "_del", "DROP TABLE " + fts},
                 {"CREATE VIRTUAL TABLE " + fts + " USING fts5(" + columns + ", tokenize='trigram')",
                  "INSERT INTO " + fts + " (rowid, " + columns + ") SELECT ID, " + columns + " FROM " +
                      table,
                  "CREATE TRIGGER " + fts + "_ins AFTER INSERT ON " + table + " BEGIN " + refresh +
                      " END",
                  "CREATE TRIGGER " + fts + "_upd AFTER UPDATE OF " + columns + " ON " + table +
                      " BEGIN DELETE FROM " + fts + " WHERE rowid = OLD.ID; " + refresh + " END",
                  "CREATE TRIGGER " + fts + "_del AFTER DELETE ON " + table + " BEGIN DELETE FROM " +
                      fts + " WHERE rowid = OLD.ID; END"}}};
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

    // PostgreSQL: the function of the initials trigger (made once; the trigger
    // itself is a secondary structure).
    std::vector<std::string> initialsFunction(const InitialsRule &r) const {
        if (sqlite())
            return {};
        return {"CREATE FUNCTION " + initialsName(r) + "() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN NEW." +
                std::string(r.target) + " := " + initialsExpr(r) + "; RETURN NEW; END $$"};
    }

    Secondary initials(const InitialsRule &r) const {
        const std::string name = initialsName(r);
        const std::string table(r.table);
        if (sqlite()) {
            std::string update = " BEGIN UPDATE " + table + " SET " + std::string(r.target) + " = " +
                                 initialsExpr(r) + " WHERE ID = NEW.ID; END";
            return {{"DROP TRIGGER " + name + "_ins", "DROP TRIGGER " + name + "_upd"},
                    {"CREATE TRIGGER " + name + "_ins AFTER INSERT ON " + table + " FOR EACH ROW" +
                         update,
                     "CREATE TRIGGER " + name + "_upd AFTER UPDATE OF " + std::string(r.source) +
                         " ON " + table + " FOR EACH ROW" + update}};
        }
        return {{"DROP TRIGGER " + name + " ON " + table},
                {"CREATE TRIGGER " + name + " BEFORE INSERT OR UPDATE OF " + std::string(r.source) +
                 " ON " + table + " FOR EACH ROW EXECUTE FUNCTION " + name + "()"}};
    }

private:
    bool sqlite() const { return m_dialect == Dialect::SQLite; }

    static std::string reference(const Reference &r) {
        return "FOREIGN KEY (" + std::string(r.column) + ") REFERENCES " + std::string(r.target) +
               " (ID) ON DELETE " + (r.cascade ? "CASCADE" : "RESTRICT");
    }

    static std::string initialsName(const InitialsRule &r) {
        return "initials_" + std::string(r.table) + "_" + std::string(r.target);
    }

    // One lookup per character position: portable, and a trigger can't loop in
    // SQLite. On PostgreSQL the character is cast to citext, the lookup's key
    // type, so that the key's index serves it.
    std::string initialsExpr(const InitialsRule &r) const {
        std::string expr;
        for (int i = 1; i <= r.maxChars; ++i) {
            if (!expr.empty())
                expr += " || ";
            expr += "COALESCE((SELECT py FROM " + std::string(r.lookup) + " WHERE ch = substr(NEW." +
                    std::string(r.source) + ", " + std::to_string(i) + ", 1)" +
                    (sqlite() ? "" : "::citext") + "), '')";
        }
        return expr;
    }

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

std::vector<Secondary> renderSecondary(const Model &model, Dialect dialect) {
    Renderer r(dialect);
    std::vector<Secondary> out;
    for (const auto &t : model.tables) {
        for (const auto &u : t.uniques)
            out.push_back(r.index(t, u, true));
        for (const auto &ix : t.indexes)
            out.push_back(r.index(t, ix, false));
        for (const auto &ix : t.covering)
            out.push_back(r.index(t, ix, false, true));
    }
    for (const auto &i : model.initials)
        out.push_back(r.initials(i));
    for (const auto &ix : model.trigram)
        for (auto &s : r.trigram(ix))
            out.push_back(std::move(s));
    // Last: a foreign key finds the rows of its target by the target's key.
    if (dialect == Dialect::PostgreSQL)
        for (const auto &t : model.tables)
            for (const auto &ref : t.references)
                out.push_back(r.foreignKey(t, ref));
    return out;
}

Result<std::vector<std::string>> renderDdl(const Model &model, Dialect dialect) {
    Renderer r(dialect);
    std::vector<std::string> out;
    if (dialect == Dialect::PostgreSQL) {
        // citext: text that compares, orders and is unique without regard to
        // case, and keeps LIKE working (PostgreSQL 15 refuses LIKE under a
        // nondeterministic collation); pg_trgm: the trigram indexes. Then the
        // functions translated statements call.
        out.push_back("CREATE EXTENSION IF NOT EXISTS citext");
        out.push_back("CREATE EXTENSION IF NOT EXISTS pg_trgm");
        for (const auto &sql : runtimeStatements(dialect))
            out.push_back(sql);
    }
    for (const auto &t : model.tables)
        out.push_back(r.table(t));
    for (const auto &i : model.initials)
        for (auto &s : r.initialsFunction(i))
            out.push_back(std::move(s));
    for (auto &secondary : renderSecondary(model, dialect))
        for (auto &s : secondary.create)
            out.push_back(std::move(s));
    for (const auto &v : model.views)
        out.push_back("CREATE VIEW " + std::string(v.name) + " AS " + v.select);
    for (const auto &g : model.guards)
        for (auto &s : r.guard(g))
            out.push_back(std::move(s));
    return out;
}

} // namespace qm::schema
