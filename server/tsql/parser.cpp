// Recursive descent over the token vector. Each construct has its own
// parseX function; errors stop the parse at the first unexpected token, which
// is the furthest point reached because the grammar needs no backtracking.

#include "parser.h"

#include <array>
#include <charconv>

#include "translator.h"
#include "vocabulary.h"

namespace qm::tsql {

namespace {

// The canonical names of the date parts (see FunctionEntry::datePartFirst) and their aliases.
struct DatePartName {
    const char *written;
    const char *canonical;
};
// parseDatePart scans this table case-insensitively, storing canonical in Expr::datePart and the
// written form in datePartAs. So DATEDIFF(dd, ...) and DATEDIFF(DAY, ...) carry the same part.
constexpr std::array kDateParts = {
    DatePartName{"YEAR", "YEAR"},     DatePartName{"YY", "YEAR"},     DatePartName{"YYYY", "YEAR"},
    DatePartName{"MONTH", "MONTH"},   DatePartName{"MM", "MONTH"},    DatePartName{"M", "MONTH"},
    DatePartName{"WEEK", "WEEK"},     DatePartName{"WK", "WEEK"},     DatePartName{"WW", "WEEK"},
    DatePartName{"DAY", "DAY"},       DatePartName{"DD", "DAY"},      DatePartName{"D", "DAY"},
    DatePartName{"HOUR", "HOUR"},     DatePartName{"HH", "HOUR"},     DatePartName{"MINUTE", "MINUTE"},
    DatePartName{"MI", "MINUTE"},     DatePartName{"N", "MINUTE"},    DatePartName{"SECOND", "SECOND"},
    DatePartName{"SS", "SECOND"},     DatePartName{"S", "SECOND"},
};

// Holds a cursor into a token vector that ends with one End token; tokenize() supplies it. The
// vector and the limits are held by reference and must outlive the parser. Every parseX returns
// null or false on failure after recording the first message in m_error, and callers unwind
// without further recovery.
class Parser {
public:
    // m_literalOrdinal[i] is the number of literal tokens before token i, counted over the whole
    // script. For SELECT 1 , 'a' the '1' gets 0 and 'a' gets 1. Literals, TOP counts and type
    // lengths store this ordinal as their index.
    Parser(const std::vector<Token> &tokens, const ParseLimits &limits)
        : m_tokens(tokens), m_limits(limits), m_literalOrdinal(tokens.size(), 0) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            m_literalOrdinal[i] = n;
            if (isLiteralToken(tokens[i]))
                ++n;
        }
        m_literalCount = n;
    }

    // Any number of semicolons may separate statements, or none; a statement ends where its
    // grammar stops. first is true only for the opening statement, which alone may call a
    // procedure without EXEC.
    wire::Result<Script> run() {
        Script script;
        script.literalCount = m_literalCount;
        bool first = true;
        for (;;) {
            while (isPunct(";"))
                advance();
            if (peek().kind == TokenKind::End)
                break;
            if (!parseStatement(script, first))
                return wire::Error{m_error, wire::ErrorCode::Syntax};
            first = false;
        }
        return script;
    }

private:
    static bool isLiteralToken(const Token &t) {
        return t.kind == TokenKind::String || t.kind == TokenKind::NString ||
               t.kind == TokenKind::Number;
    }

    // Clamps to the last token, which is End, so lookahead past the end reads End. This requires a
    // non-empty vector.
    const Token &peek(std::size_t ahead = 0) const {
        std::size_t i = std::min(m_pos + ahead, m_tokens.size() - 1);
        return m_tokens[i];
    }
    // Never moves past End. It returns the token it stood on, and the reference stays valid
    // because m_tokens never changes.
    const Token &advance() {
        const Token &t = peek();
        if (m_pos < m_tokens.size() - 1)
            ++m_pos;
        return t;
    }
    bool isPunct(std::string_view p, std::size_t ahead = 0) const {
        return peek(ahead).kind == TokenKind::Punct && peek(ahead).text == p;
    }
    // Matches only unquoted identifiers, so [SELECT] is never taken as the keyword.
    bool isWord(std::string_view w, std::size_t ahead = 0) const {
        return peek(ahead).kind == TokenKind::Identifier && equalsIgnoreCase(peek(ahead).text, w);
    }
    bool acceptWord(std::string_view w) {
        if (!isWord(w))
            return false;
        advance();
        return true;
    }
    bool acceptPunct(std::string_view p) {
        if (!isPunct(p))
            return false;
        advance();
        return true;
    }

    // Records the first error only; later failures unwind through it.
    bool fail(std::string_view expected) {
        if (!m_error.empty())
            return false;
        const Token &t = peek();
        std::string near;
        if (t.kind == TokenKind::End) {
            near = "end of text";
        } else {
            std::string shown = t.kind == TokenKind::String || t.kind == TokenKind::NString
                                    ? std::string("literal")
                                    : t.text.substr(0, 40);
            near = "'" + shown + "'";
        }
        m_error = "syntax error at " + std::to_string(t.offset) + " near " + near + ": expected " +
                  std::string(expected);
        return false;
    }
    bool expectWord(std::string_view w) { return acceptWord(w) || fail(toUpperAscii(w)); }
    bool expectPunct(std::string_view p) { return acceptPunct(p) || fail("'" + std::string(p) + "'"); }

    // Counts nesting on construction and uncounts in the destructor, so every return path restores
    // m_depth. ok is false once the depth passes maxDepth, and the message is set only if no
    // earlier error exists. It is taken in parseQuery, parseExpr, parseNot and parseUnary, where
    // recursion happens.
    struct DepthGuard {
        Parser &p;
        bool ok;
        explicit DepthGuard(Parser &parser) : p(parser), ok(++parser.m_depth <= parser.m_limits.maxDepth) {
            if (!ok && p.m_error.empty())
                p.m_error = "statement nested too deeply at " + std::to_string(p.peek().offset);
        }
        ~DepthGuard() { --p.m_depth; }
    };

    // A chain of one kind of operator (a OR b OR c ...) makes a tree as deep as
    // the chain is long, and every later pass walks it recursively: past the
    // limit the statement is refused here, in time linear in its length.
    bool chainTooLong(std::size_t &terms, bool logical = false) {
        const std::size_t limit = logical ? m_limits.maxLogicalChain : m_limits.maxChain;
        if (++terms <= limit)
            return false;
        if (m_error.empty())
            m_error = "too many items: more than " + std::to_string(limit) + " terms joined by " +
                      (logical ? "AND or OR" : "arithmetic") + " at " + std::to_string(peek().offset) +
                      " (an IN list takes many more)";
        return true;
    }

    // A name usable as a table, column or alias: not a reserved word.
    bool isName(std::size_t ahead = 0) const {
        const Token &t = peek(ahead);
        return t.kind == TokenKind::QuotedIdentifier ||
               (t.kind == TokenKind::Identifier && !isKeyword(t.text));
    }
    bool parseName(std::string &out, std::string_view what) {
        if (!isName())
            return fail(what);
        out = advance().text;
        return true;
    }
    // [database.][schema.]name: only the last part names the object.
    bool parseObjectName(std::string &out, std::size_t &offset) {
        offset = peek().offset;
        if (!parseName(out, "a table name"))
            return false;
        while (isPunct(".") && isName(1)) {
            advance();
            out = advance().text;
        }
        return true;
    }

    bool isStatementStart() const {
        return isWord("SELECT") || isWord("INSERT") || isWord("UPDATE") || isWord("DELETE") ||
               isWord("EXEC") || isWord("EXECUTE");
    }

    // Dispatches on the first token. A '(' counts as a SELECT only when SELECT follows directly.
    bool parseStatement(Script &script, bool first) {
        if (isWord("SELECT") || (isPunct("(") && isWord("SELECT", 1))) {
            auto select = parseQuery();
            if (!select)
                return false;
            script.statements.emplace_back(std::move(*select));
            return true;
        }
        if (isWord("INSERT"))
            return parseInsert(script);
        if (isWord("UPDATE"))
            return parseUpdate(script);
        if (isWord("DELETE"))
            return parseDelete(script);
        if (isWord("EXEC") || isWord("EXECUTE")) {
            advance();
            return parseProcCall(script, true);
        }
        // A procedure named without EXEC is a call only as the first
        // statement of a batch, as in SQL Server.
        if (first && isName())
            return parseProcCall(script, false);
        return fail("a statement");
    }

    // The name is checked against the vocabulary's procedure table; an unknown name sets m_error
    // directly with the name's offset. Arguments are parsed only if a literal follows, so EXEC p x
    // ends the call before x, which then fails as a statement.
    bool parseProcCall(Script &script, bool writtenExec) {
        ProcCallStmt call;
        call.offset = peek().offset;
        call.writtenExec = writtenExec;
        std::size_t offset = 0;
        if (!parseObjectName(call.name, offset))
            return false;
        if (!isKnownProcedure(call.name)) {
            m_error = "unknown procedure '" + call.name + "' at " + std::to_string(offset);
            return false;
        }
        if (isLiteralStart()) {
            for (;;) {
                auto arg = parseProcArg();
                if (!arg)
                    return false;
                call.args.push_back(std::move(arg));
                if (!acceptPunct(","))
                    break;
            }
        }
        script.statements.emplace_back(std::move(call));
        return true;
    }

    // A sign counts only directly before a number, so -5 is an argument but -x is not.
    bool isLiteralStart() const {
        const Token &t = peek();
        return isLiteralToken(t) || isWord("NULL") ||
               ((isPunct("-") || isPunct("+")) && peek(1).kind == TokenKind::Number);
    }

    // A signed number becomes a Unary node over the literal, so -5 keeps 5 as its literal text and
    // index.
    ExprPtr parseProcArg() {
        if (!isLiteralStart()) {
            fail("a literal argument");
            return nullptr;
        }
        if (isPunct("-") || isPunct("+")) {
            auto e = std::make_unique<Expr>();
            e->kind = ExprKind::Unary;
            e->offset = peek().offset;
            e->op = advance().text;
            e->args.push_back(parseLiteral());
            return e;
        }
        if (acceptWord("NULL")) {
            auto e = std::make_unique<Expr>();
            e->kind = ExprKind::Null;
            return e;
        }
        return parseLiteral();
    }

    // Precondition: the current token is a String, NString or Number. The index comes from the
    // ordinal table, so it matches the literal's position among all literal tokens of the script.
    ExprPtr parseLiteral() {
        const Token &t = peek();
        auto e = std::make_unique<Expr>();
        e->kind = ExprKind::Literal;
        e->offset = t.offset;
        e->literalIndex = m_literalOrdinal[m_pos];
        e->literalKind = t.kind == TokenKind::String    ? LiteralKind::String
                         : t.kind == TokenKind::NString ? LiteralKind::NString
                                                        : LiteralKind::Number;
        e->text = t.text;
        advance();
        return e;
    }

    // ---- SELECT ---------------------------------------------------------

    // A query: one or more selects joined by UNION, then ORDER BY for all.
    std::unique_ptr<Select> parseQuery() {
        DepthGuard guard(*this);
        if (!guard.ok)
            return nullptr;
        std::unique_ptr<Select> head;
        if (isPunct("(") && isWord("SELECT", 1)) {
            advance();
            head = parseQuery();
            if (!head || !expectPunct(")"))
                return nullptr;
        } else {
            head = parseSelectCore();
        }
        if (!head)
            return nullptr;
        Select *tail = head.get();
        while (isWord("UNION")) {
            advance();
            bool all = acceptWord("ALL");
            if (!isWord("SELECT")) {
                fail("SELECT");
                return nullptr;
            }
            auto next = parseSelectCore();
            if (!next)
                return nullptr;
            tail->unionAll = all;
            tail->unionNext = std::move(next);
            tail = tail->unionNext.get();
        }
        if (isWord("ORDER")) {
            advance();
            if (!expectWord("BY"))
                return nullptr;
            for (;;) {
                OrderItem item;
                item.expr = parseExpr();
                if (!item.expr)
                    return nullptr;
                if (acceptWord("DESC"))
                    item.desc = true;
                else
                    acceptWord("ASC");
                head->orderBy.push_back(std::move(item));
                if (!acceptPunct(","))
                    break;
            }
        }
        return head;
    }

    // DISTINCT or ALL is optional. TOP takes a bare or parenthesised number, recording its literal
    // ordinal and text. TOP ... PERCENT and TOP ... WITH are refused by reporting that a select
    // list was expected. FROM, WHERE, GROUP BY and HAVING are optional, in that order.
    std::unique_ptr<Select> parseSelectCore() {
        auto s = std::make_unique<Select>();
        s->offset = peek().offset;
        if (!expectWord("SELECT"))
            return nullptr;
        if (acceptWord("DISTINCT"))
            s->distinct = true;
        else
            acceptWord("ALL");
        if (acceptWord("TOP")) {
            bool paren = acceptPunct("(");
            if (peek().kind != TokenKind::Number) {
                fail("a number after TOP");
                return nullptr;
            }
            s->hasTop = true;
            s->topLiteral = m_literalOrdinal[m_pos];
            s->topText = advance().text;
            if (paren && !expectPunct(")"))
                return nullptr;
            if (isWord("PERCENT") || isWord("WITH")) {
                fail("a select list");
                return nullptr;
            }
        }
        for (;;) {
            SelectItem item;
            if (!parseSelectItem(item))
                return nullptr;
            s->items.push_back(std::move(item));
            if (!acceptPunct(","))
                break;
        }
        if (acceptWord("FROM") && !parseFrom(s->from))
            return nullptr;
        if (acceptWord("WHERE") && !(s->where = parseExpr()))
            return nullptr;
        if (isWord("GROUP")) {
            advance();
            if (!expectWord("BY"))
                return nullptr;
            for (;;) {
                auto e = parseExpr();
                if (!e)
                    return nullptr;
                s->groupBy.push_back(std::move(e));
                if (!acceptPunct(","))
                    break;
            }
        }
        if (acceptWord("HAVING") && !(s->having = parseExpr()))
            return nullptr;
        return s;
    }

    // t.* is recognised by looking three tokens ahead before any expression is parsed. An alias
    // may follow with or without AS, and aliasQuoted records a bracketed or double-quoted one.
    // Keywords are not names, so in SELECT a FROM t the FROM is not taken as an alias.
    bool parseSelectItem(SelectItem &item) {
        item.offset = peek().offset;
        if (acceptPunct("*")) {
            item.star = true;
            return true;
        }
        if (isName() && isPunct(".", 1) && isPunct("*", 2)) {
            item.star = true;
            item.starQualifier = advance().text;
            advance();
            advance();
            return true;
        }
        item.expr = parseExpr();
        if (!item.expr)
            return false;
        if (acceptWord("AS")) {
            if (!isName())
                return fail("an alias");
            item.aliasQuoted = peek().kind == TokenKind::QuotedIdentifier;
            item.alias = advance().text;
        } else if (isName()) {
            item.aliasQuoted = peek().kind == TokenKind::QuotedIdentifier;
            item.alias = advance().text;
        }
        return true;
    }

    // Reads table references joined by commas or JOINs until a token starts none of them, then
    // returns true with that token unread. Comma and CROSS joins take no ON; every other kind
    // requires one.
    bool parseFrom(std::vector<TableRef> &from) {
        TableRef first;
        if (!parseTableRef(first))
            return false;
        from.push_back(std::move(first));
        for (;;) {
            JoinKind kind;
            if (acceptPunct(",")) {
                kind = JoinKind::Comma;
            } else if (isWord("JOIN") || isWord("INNER")) {
                // If INNER was written it must be followed by JOIN; the advance then consumes the
                // JOIN, whether it came alone or after INNER.
                if (acceptWord("INNER") && !isWord("JOIN"))
                    return fail("JOIN");
                advance();
                kind = JoinKind::Inner;
            } else if (isWord("LEFT") || isWord("RIGHT") || isWord("FULL")) {
                kind = isWord("LEFT") ? JoinKind::Left : isWord("RIGHT") ? JoinKind::Right : JoinKind::Full;
                advance();
                acceptWord("OUTER");
                if (!expectWord("JOIN"))
                    return false;
            } else if (isWord("CROSS")) {
                advance();
                if (!expectWord("JOIN"))
                    return false;
                kind = JoinKind::Cross;
            } else {
                return true;
            }
            TableRef ref;
            if (!parseTableRef(ref))
                return false;
            ref.join = kind;
            if (kind != JoinKind::Comma && kind != JoinKind::Cross) {
                if (!expectWord("ON"))
                    return false;
                ref.on = parseExpr();
                if (!ref.on)
                    return false;
            }
            from.push_back(std::move(ref));
        }
    }

    // A derived table needs an alias, with or without AS. A named table takes an optional alias,
    // but after AS the name is required.
    bool parseTableRef(TableRef &ref) {
        ref.offset = peek().offset;
        if (isPunct("(")) {
            advance();
            if (!isWord("SELECT"))
                return fail("SELECT");
            ref.derived = parseQuery();
            if (!ref.derived || !expectPunct(")"))
                return false;
            acceptWord("AS");
            return parseName(ref.alias, "an alias for the derived table");
        }
        std::size_t offset = 0;
        if (!parseObjectName(ref.name, offset))
            return false;
        if (acceptWord("AS"))
            return parseName(ref.alias, "an alias");
        if (isName())
            ref.alias = advance().text;
        return true;
    }

    // ---- INSERT / UPDATE / DELETE ---------------------------------------

    bool parseInsert(Script &script) {
        Insert ins;
        ins.offset = advance().offset;
        ins.writtenInto = acceptWord("INTO");
        std::size_t offset = 0;
        if (!parseObjectName(ins.table, offset))
            return false;
        if (!isPunct("("))
            return fail("a column list");
        advance();
        for (;;) {
            std::string col;
            ins.columnOffsets.push_back(peek().offset);
            if (!parseName(col, "a column name"))
                return false;
            ins.columns.push_back(std::move(col));
            if (!acceptPunct(","))
                break;
        }
        if (!expectPunct(")"))
            return false;
        if (acceptWord("VALUES")) {
            for (;;) {
                if (!expectPunct("("))
                    return false;
                std::vector<ExprPtr> row;
                for (;;) {
                    auto e = parseExpr();
                    if (!e)
                        return false;
                    row.push_back(std::move(e));
                    if (!acceptPunct(","))
                        break;
                }
                if (!expectPunct(")"))
                    return false;
                ins.rows.push_back(std::move(row));
                if (!acceptPunct(","))
                    break;
            }
        } else if (isWord("SELECT") || (isPunct("(") && isWord("SELECT", 1))) {
            ins.select = parseQuery();
            if (!ins.select)
                return false;
        } else {
            return fail("VALUES or SELECT");
        }
        script.statements.emplace_back(std::move(ins));
        return true;
    }

    // Table.Column on the left keeps only the column. UPDATE ... FROM joins and WHERE are
    // optional.
    bool parseUpdate(Script &script) {
        Update up;
        up.offset = advance().offset;
        std::size_t offset = 0;
        if (!parseObjectName(up.table, offset))
            return false;
        if (!expectWord("SET"))
            return false;
        for (;;) {
            Assignment a;
            a.offset = peek().offset;
            if (!parseName(a.column, "a column name"))
                return false;
            if (isPunct(".") && isName(1)) { // Table.Column = ...
                advance();
                a.column = advance().text;
            }
            if (!expectPunct("="))
                return false;
            a.value = parseExpr();
            if (!a.value)
                return false;
            up.sets.push_back(std::move(a));
            if (!acceptPunct(","))
                break;
        }
        if (acceptWord("FROM") && !parseFrom(up.from))
            return false;
        if (acceptWord("WHERE") && !(up.where = parseExpr()))
            return false;
        script.statements.emplace_back(std::move(up));
        return true;
    }

    // writtenFrom records whether DELETE was followed by FROM. Only a single table with an
    // optional WHERE is read.
    bool parseDelete(Script &script) {
        Delete del;
        del.offset = advance().offset;
        del.writtenFrom = acceptWord("FROM");
        std::size_t offset = 0;
        if (!parseObjectName(del.table, offset))
            return false;
        if (acceptWord("WHERE") && !(del.where = parseExpr()))
            return false;
        script.statements.emplace_back(std::move(del));
        return true;
    }

    // ---- expressions ----------------------------------------------------

    ExprPtr binary(std::string op, ExprPtr a, ExprPtr b, std::size_t offset) {
        auto e = std::make_unique<Expr>();
        e->kind = ExprKind::Binary;
        e->offset = offset;
        e->op = std::move(op);
        e->args.push_back(std::move(a));
        e->args.push_back(std::move(b));
        return e;
    }

    // Precedence rises from OR through AND, NOT, predicates, + and -, then * / %, unary signs and
    // primaries. Binary chains are left-associative: a - b - c parses as (a - b) - c.
    ExprPtr parseExpr() {
        DepthGuard guard(*this);
        if (!guard.ok)
            return nullptr;
        return parseOr();
    }

    ExprPtr parseOr() {
        auto left = parseAnd();
        std::size_t terms = 1;
        while (left && isWord("OR")) {
            if (chainTooLong(terms, true))
                return nullptr;
            std::size_t off = advance().offset;
            auto right = parseAnd();
            if (!right)
                return nullptr;
            left = binary("OR", std::move(left), std::move(right), off);
        }
        return left;
    }

    ExprPtr parseAnd() {
        auto left = parseNot();
        std::size_t terms = 1;
        while (left && isWord("AND")) {
            if (chainTooLong(terms, true))
                return nullptr;
            std::size_t off = advance().offset;
            auto right = parseNot();
            if (!right)
                return nullptr;
            left = binary("AND", std::move(left), std::move(right), off);
        }
        return left;
    }

    // NOT NOT x nests; each level holds a depth guard, so a long run of NOTs hits maxDepth rather
    // than overflowing the stack.
    ExprPtr parseNot() {
        if (isWord("NOT")) {
            DepthGuard guard(*this);
            if (!guard.ok)
                return nullptr;
            auto e = std::make_unique<Expr>();
            e->kind = ExprKind::Unary;
            e->offset = advance().offset;
            e->op = "NOT";
            auto operand = parseNot();
            if (!operand)
                return nullptr;
            e->args.push_back(std::move(operand));
            return e;
        }
        return parsePredicate();
    }

    // At most one comparison is taken, so in a = b = c the second '=' is left for the caller to
    // reject. The BETWEEN bounds are read at additive level, which stops at AND. So x BETWEEN 1
    // AND 2 AND y gives the BETWEEN joined by AND to y.
    ExprPtr parsePredicate() {
        auto left = parseAdditive();
        if (!left)
            return nullptr;
        // t stays valid after advance, since it refers into the unchanging token vector; its
        // offset becomes the node's offset.
        const Token &t = peek();
        if (t.kind == TokenKind::Punct &&
            (t.text == "=" || t.text == "<>" || t.text == "<" || t.text == ">" || t.text == "<=" ||
             t.text == ">=")) {
            std::string op = advance().text;
            auto right = parseAdditive();
            if (!right)
                return nullptr;
            return binary(op, std::move(left), std::move(right), t.offset);
        }
        std::size_t off = t.offset;
        bool negated = false;
        // The NOT is consumed only when LIKE, IN or BETWEEN follows, so NOT before anything else
        // is left to parseNot.
        if (isWord("NOT") && (isWord("LIKE", 1) || isWord("IN", 1) || isWord("BETWEEN", 1))) {
            advance();
            negated = true;
        }
        if (acceptWord("LIKE")) {
            auto e = std::make_unique<Expr>();
            e->kind = ExprKind::Like;
            e->offset = off;
            e->negated = negated;
            e->args.push_back(std::move(left));
            auto pattern = parseAdditive();
            if (!pattern)
                return nullptr;
            e->args.push_back(std::move(pattern));
            return e;
        }
        // For a list, args[0] is the tested value and the items follow it; a sub-select goes to
        // subquery instead.
        if (acceptWord("IN")) {
            auto e = std::make_unique<Expr>();
            e->offset = off;
            e->negated = negated;
            e->args.push_back(std::move(left));
            if (!expectPunct("("))
                return nullptr;
            if (isWord("SELECT")) {
                e->kind = ExprKind::InSelect;
                e->subquery = parseQuery();
                if (!e->subquery)
                    return nullptr;
            } else {
                e->kind = ExprKind::InList;
                for (;;) {
                    auto item = parseExpr();
                    if (!item)
                        return nullptr;
                    e->args.push_back(std::move(item));
                    if (!acceptPunct(","))
                        break;
                }
            }
            if (!expectPunct(")"))
                return nullptr;
            return e;
        }
        if (acceptWord("BETWEEN")) {
            auto e = std::make_unique<Expr>();
            e->kind = ExprKind::Between;
            e->offset = off;
            e->negated = negated;
            e->args.push_back(std::move(left));
            auto low = parseAdditive();
            if (!low || !expectWord("AND"))
                return nullptr;
            auto high = parseAdditive();
            if (!high)
                return nullptr;
            e->args.push_back(std::move(low));
            e->args.push_back(std::move(high));
            return e;
        }
        if (negated) {
            fail("LIKE, IN or BETWEEN");
            return nullptr;
        }
        // IS [NOT] NULL; the NOT here is read after IS and sets negated.
        if (acceptWord("IS")) {
            auto e = std::make_unique<Expr>();
            e->kind = ExprKind::IsNull;
            e->offset = off;
            e->negated = acceptWord("NOT");
            if (!expectWord("NULL"))
                return nullptr;
            e->args.push_back(std::move(left));
            return e;
        }
        return left;
    }

    ExprPtr parseAdditive() {
        auto left = parseMultiplicative();
        std::size_t terms = 1;
        while (left && (isPunct("+") || isPunct("-"))) {
            if (chainTooLong(terms))
                return nullptr;
            const Token &t = advance();
            auto right = parseMultiplicative();
            if (!right)
                return nullptr;
            left = binary(t.text, std::move(left), std::move(right), t.offset);
        }
        return left;
    }

    ExprPtr parseMultiplicative() {
        auto left = parseUnary();
        std::size_t terms = 1;
        while (left && (isPunct("*") || isPunct("/") || isPunct("%"))) {
            if (chainTooLong(terms))
                return nullptr;
            const Token &t = advance();
            auto right = parseUnary();
            if (!right)
                return nullptr;
            left = binary(t.text, std::move(left), std::move(right), t.offset);
        }
        return left;
    }

    // Signs nest (- - x) under a depth guard. A sign binds tighter than *, so -a * b is (-a) * b.
    ExprPtr parseUnary() {
        if (isPunct("-") || isPunct("+")) {
            DepthGuard guard(*this);
            if (!guard.ok)
                return nullptr;
            auto e = std::make_unique<Expr>();
            e->kind = ExprKind::Unary;
            e->offset = peek().offset;
            e->op = advance().text;
            auto operand = parseUnary();
            if (!operand)
                return nullptr;
            e->args.push_back(std::move(operand));
            return e;
        }
        return parsePrimary();
    }

    // The checks run in this order because later ones would also match earlier inputs. A literal
    // token comes first. '(' then SELECT is a scalar subquery, and any other parenthesised
    // expression is returned without a wrapper node. An identifier followed by '(' is a function
    // call unless it is reserved.
    ExprPtr parsePrimary() {
        const Token &t = peek();
        if (isLiteralToken(t))
            return parseLiteral();
        if (acceptWord("NULL")) {
            auto e = std::make_unique<Expr>();
            e->kind = ExprKind::Null;
            e->offset = t.offset;
            return e;
        }
        if (isPunct("(")) {
            advance();
            if (isWord("SELECT")) {
                auto e = std::make_unique<Expr>();
                e->kind = ExprKind::Subquery;
                e->offset = t.offset;
                e->subquery = parseQuery();
                if (!e->subquery || !expectPunct(")"))
                    return nullptr;
                return e;
            }
            auto inner = parseExpr();
            if (!inner || !expectPunct(")"))
                return nullptr;
            return inner;
        }
        // Reached directly only where a NOT was not taken by parseNot, as after an arithmetic
        // operator. The advance skips EXISTS.
        if (isWord("EXISTS") || (isWord("NOT") && isWord("EXISTS", 1))) {
            auto e = std::make_unique<Expr>();
            e->kind = ExprKind::Exists;
            e->offset = t.offset;
            e->negated = acceptWord("NOT");
            advance();
            if (!expectPunct("("))
                return nullptr;
            e->subquery = parseQuery();
            if (!e->subquery || !expectPunct(")"))
                return nullptr;
            return e;
        }
        if (isWord("CASE"))
            return parseCase();
        if (isWord("CAST") && isPunct("(", 1))
            return parseCast();
        if (isWord("CONVERT") && isPunct("(", 1))
            return parseConvert();
        // LEFT and RIGHT are reserved (joins) but also functions.
        if (t.kind == TokenKind::Identifier && isPunct("(", 1) &&
            (!isKeyword(t.text) || isWord("LEFT") || isWord("RIGHT")))
            return parseFunction();
        // a.b.c keeps b as qualifier and c as the column; with two parts the first is the
        // qualifier.
        if (isName()) {
            auto e = std::make_unique<Expr>();
            e->kind = ExprKind::Column;
            e->offset = t.offset;
            e->text = advance().text;
            // [db.][schema.]table.column: keep the last two parts.
            while (isPunct(".") && isName(1)) {
                advance();
                e->qualifier = std::move(e->text);
                e->text = advance().text;
            }
            return e;
        }
        fail("an expression");
        return nullptr;
    }

    // args hold the optional operand first, then WHEN and THEN pairs, then the optional ELSE.
    // caseHasOperand and caseHasElse tell them apart: CASE x WHEN 1 THEN 'a' ELSE 'b' END gives x,
    // 1, 'a', 'b' with both flags set.
    ExprPtr parseCase() {
        auto e = std::make_unique<Expr>();
        e->kind = ExprKind::Case;
        e->offset = advance().offset;
        if (!isWord("WHEN")) {
            e->caseHasOperand = true;
            auto operand = parseExpr();
            if (!operand)
                return nullptr;
            e->args.push_back(std::move(operand));
        }
        if (!isWord("WHEN")) {
            fail("WHEN");
            return nullptr;
        }
        // SQLite compiles a CASE in time quadratic in its branches (20,000
        // take seconds); no screen writes more than a handful.
        std::size_t branches = 0;
        while (acceptWord("WHEN")) {
            if (++branches > m_limits.maxCaseBranches) {
                m_error = "too many items: a CASE of more than " + std::to_string(m_limits.maxCaseBranches) +
                          " branches at " + std::to_string(e->offset);
                return nullptr;
            }
            auto when = parseExpr();
            if (!when || !expectWord("THEN"))
                return nullptr;
            auto then = parseExpr();
            if (!then)
                return nullptr;
            e->args.push_back(std::move(when));
            e->args.push_back(std::move(then));
        }
        if (acceptWord("ELSE")) {
            e->caseHasElse = true;
            auto other = parseExpr();
            if (!other)
                return nullptr;
            e->args.push_back(std::move(other));
        }
        if (!expectWord("END"))
            return nullptr;
        return e;
    }

    // The whole token must parse as an int: "12.5" fails because parsing stops at the '.'. Values
    // outside 0 to 8000 are refused, and the literal's ordinal is recorded.
    bool parseSmallNumber(int &out, std::size_t &literal) {
        if (peek().kind != TokenKind::Number)
            return fail("a length");
        const std::string &s = peek().text;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        if (ec != std::errc() || p != s.data() + s.size() || out < 0 || out > 8000)
            return fail("a length from 0 to 8000");
        literal = m_literalOrdinal[m_pos];
        advance();
        return true;
    }

    // Only an unquoted identifier is accepted, upper-cased. MAX gives length -1. DECIMAL(18,2)
    // gives length 18 and scale 2, each with its literal index.
    bool parseTypeName(TypeName &type) {
        if (peek().kind != TokenKind::Identifier)
            return fail("a type name");
        type.name = toUpperAscii(advance().text);
        if (acceptPunct("(")) {
            if (acceptWord("MAX")) {
                type.length = -1;
            } else if (!parseSmallNumber(type.length, type.lengthLiteral)) {
                return false;
            }
            if (acceptPunct(",") && !parseSmallNumber(type.scale, type.scaleLiteral))
                return false;
            if (!expectPunct(")"))
                return false;
        }
        return true;
    }

    // The first advance takes CAST and the second the '(' that parsePrimary already checked.
    ExprPtr parseCast() {
        auto e = std::make_unique<Expr>();
        e->kind = ExprKind::Cast;
        e->offset = advance().offset;
        advance(); // (
        auto value = parseExpr();
        if (!value || !expectWord("AS") || !parseTypeName(e->castType) || !expectPunct(")"))
            return nullptr;
        e->args.push_back(std::move(value));
        return e;
    }

    // Makes the same Cast node with isConvert set, but the type comes first. An optional style
    // expression becomes args[1].
    ExprPtr parseConvert() {
        auto e = std::make_unique<Expr>();
        e->kind = ExprKind::Cast;
        e->isConvert = true;
        e->offset = advance().offset;
        advance(); // (
        if (!parseTypeName(e->castType) || !expectPunct(","))
            return nullptr;
        auto value = parseExpr();
        if (!value)
            return nullptr;
        e->args.push_back(std::move(value));
        if (acceptPunct(",")) {
            // A style number: kept as the second argument.
            auto style = parseExpr();
            if (!style)
                return nullptr;
            e->args.push_back(std::move(style));
        }
        if (!expectPunct(")"))
            return nullptr;
        return e;
    }

    // Quoted identifiers are accepted as well, so [dd] and dd name the same part.
    bool parseDatePart(Expr &e) {
        const Token &t = peek();
        if (t.kind != TokenKind::Identifier && t.kind != TokenKind::QuotedIdentifier)
            return fail("a date part");
        for (const auto &dp : kDateParts) {
            if (equalsIgnoreCase(t.text, dp.written)) {
                e.datePart = dp.canonical;
                e.datePartAs = t.text;
                advance();
                return true;
            }
        }
        return fail("a date part (YEAR, MONTH, WEEK, DAY, HOUR, MINUTE, SECOND)");
    }

    // The name is upper-cased once, so lookups and later passes compare exact text. COUNT(*)
    // becomes its own node kind. For functions whose table entry sets datePartFirst, a date part
    // and a comma must come first. An empty argument list is allowed, and DISTINCT or ALL may open
    // the arguments.
    ExprPtr parseFunction() {
        auto e = std::make_unique<Expr>();
        e->kind = ExprKind::Function;
        e->offset = peek().offset;
        e->text = toUpperAscii(advance().text);
        advance(); // (
        if (e->text == "COUNT" && acceptPunct("*")) {
            e->kind = ExprKind::CountStar;
            if (!expectPunct(")"))
                return nullptr;
            return e;
        }
        if (const FunctionEntry *f = findFunction(e->text); f && f->datePartFirst) {
            if (!parseDatePart(*e) || !expectPunct(","))
                return nullptr;
        }
        if (acceptPunct(")"))
            return e;
        if (acceptWord("DISTINCT"))
            e->distinct = true;
        else
            acceptWord("ALL");
        for (;;) {
            auto arg = parseExpr();
            if (!arg)
                return nullptr;
            e->args.push_back(std::move(arg));
            if (!acceptPunct(","))
                break;
        }
        if (!expectPunct(")"))
            return nullptr;
        return e;
    }

    // References only: the tokens and limits belong to the caller of parse().
    const std::vector<Token> &m_tokens;
    const ParseLimits &m_limits;
    std::vector<std::size_t> m_literalOrdinal;
    std::size_t m_literalCount = 0;
    std::size_t m_pos = 0;
    // Current nesting of guarded constructs; DepthGuard alone changes it.
    int m_depth = 0;
    // Empty until the first failure; fail() and the direct assignments keep the first message.
    std::string m_error;
};

} // namespace

bool isKnownProcedure(std::string_view name) { return findProcedure(name) != nullptr; }

// The End token's offset is the text length, so the size limit holds for callers that tokenised
// themselves. The first Illegal token is reported before any grammar runs, showing at most 20
// bytes of it.
wire::Result<Script> parse(const std::vector<Token> &tokens, const ParseLimits &limits) {
    if (!tokens.empty() && tokens.back().offset > limits.maxTextBytes)
        return wire::Error{"statement text too long: " + std::to_string(tokens.back().offset) +
                               " bytes, at most " + std::to_string(limits.maxTextBytes),
                           wire::ErrorCode::Syntax};
    for (const Token &t : tokens) {
        if (t.kind == TokenKind::Illegal) {
            std::string what = t.text.substr(0, 20);
            return wire::Error{"syntax error at " + std::to_string(t.offset) + " near '" + what +
                                   "': unreadable text (unterminated literal, comment or name?)",
                               wire::ErrorCode::Syntax};
        }
    }
    return Parser(tokens, limits).run();
}

// Checks the size before tokenising, so oversized text is never scanned.
wire::Result<Script> parseText(std::string_view text, const ParseLimits &limits) {
    if (text.size() > limits.maxTextBytes)
        return wire::Error{"statement text too long: " + std::to_string(text.size()) +
                               " bytes, at most " + std::to_string(limits.maxTextBytes),
                           wire::ErrorCode::Syntax};
    return parse(tokenize(text), limits);
}

} // namespace qm::tsql
