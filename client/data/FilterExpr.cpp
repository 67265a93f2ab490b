/*
 * Parses the dataset's filter text into a tree of Node with a recursive-descent Parser, then
 * evaluates that tree against one storage row at a time. parse builds the tree once, and eval
 * walks it for each row. OR binds more loosely than AND, AND more loosely than NOT, and
 * parentheses regroup. A comparison is numeric when the field type allows it and the literal reads
 * as a number; otherwise it compares text.
 */
#include "data/FilterExpr.h"

#include "data/FormatSettings.h"

#include <cmath>

// Grammar (the forms the frames write):
//   expr    := andExpr { OR andExpr }
//   andExpr := unary { AND unary }
//   unary   := NOT unary | '(' expr ')' | compare
//   compare := name ( op literal | IS [NOT] NULL )
//   op      := = | <> | != | < | > | <= | >=
//   literal := 'text' ('' inside is one quote) | number | NULL

struct TClientDataSet::FilterExpr::Node {
    // And and Or use left and right; Not uses only left; Compare and IsNull use field, with op and
    // literal or negate.
    enum Kind { And, Or, Not, Compare, IsNull } kind = Compare;
    std::unique_ptr<Node> left, right;
    QString field;
    QString op;
    QVariant literal; // QString, double or invalid (NULL)
    bool negate = false; // IS NOT NULL
};

namespace {

using Node = TClientDataSet::FilterExpr::Node;

class Parser {
public:
    explicit Parser(const QString &text) : m_s(text) {}

    // The trailing-text check runs only when parsing succeeded, and the first recorded error is
    // the one reported.
    std::unique_ptr<Node> parseAll(QString &error)
    {
        auto n = parseOr();
        skipBlanks();
        if (n && m_pos != m_s.size())
            fail(QStringLiteral("unexpected text at %1").arg(m_pos + 1));
        if (!m_error.isEmpty()) {
            error = m_error;
            return nullptr;
        }
        return n;
    }

private:
    void fail(const QString &why)
    {
        // Only the first error is kept. Callers that unwind after a failure may report again, and
        // those later reports are dropped.
        if (m_error.isEmpty())
            m_error = why;
    }
    void skipBlanks()
    {
        while (m_pos < m_s.size() && m_s[m_pos].isSpace())
            ++m_pos;
    }
    // Matches a keyword followed by a non-identifier character.
    bool keyword(const char *kw)
    {
        skipBlanks();
        const QString k = QString::fromLatin1(kw);
        // Example: in "ORDER=1", the text "OR" matches, but the 'D' after it is a letter, so the
        // keyword is refused and "ORDER" stays a field name.
        if (m_s.mid(m_pos, k.size()).compare(k, Qt::CaseInsensitive) != 0)
            return false;
        int end = m_pos + int(k.size());
        if (end < m_s.size() && (m_s[end].isLetterOrNumber() || m_s[end] == '_'))
            return false;
        m_pos = end;
        return true;
    }

    std::unique_ptr<Node> binary(Node::Kind kind, std::unique_ptr<Node> l, std::unique_ptr<Node> r)
    {
        auto n = std::make_unique<Node>();
        n->kind = kind;
        n->left = std::move(l);
        n->right = std::move(r);
        return n;
    }

    std::unique_ptr<Node> parseOr()
    {
        auto l = parseAnd();
        // The loop folds left: "a=1 OR b=2 OR c=3" becomes Or(Or(a,b),c).
        while (l && keyword("OR")) {
            auto r = parseAnd();
            if (!r)
                return nullptr;
            l = binary(Node::Or, std::move(l), std::move(r));
        }
        return l;
    }
    std::unique_ptr<Node> parseAnd()
    {
        auto l = parseUnary();
        while (l && keyword("AND")) {
            auto r = parseUnary();
            if (!r)
                return nullptr;
            l = binary(Node::And, std::move(l), std::move(r));
        }
        return l;
    }
    std::unique_ptr<Node> parseUnary()
    {
        if (keyword("NOT")) {
            auto inner = parseUnary();
            if (!inner)
                return nullptr;
            // A Not node keeps its operand in left and leaves right null.
            return binary(Node::Not, std::move(inner), nullptr);
        }
        skipBlanks();
        if (m_pos < m_s.size() && m_s[m_pos] == '(') {
            ++m_pos;
            // A parenthesis starts again at the lowest precedence, so any expression can nest.
            auto inner = parseOr();
            skipBlanks();
            if (!inner)
                return nullptr;
            if (m_pos >= m_s.size() || m_s[m_pos] != ')') {
                fail(QStringLiteral("missing )"));
                return nullptr;
            }
            ++m_pos;
            // No node is made for parentheses; the inner tree is returned as it is.
            return inner;
        }
        return parseCompare();
    }
    std::unique_ptr<Node> parseCompare()
    {
        skipBlanks();
        auto n = std::make_unique<Node>();
        // A bracketed name is taken verbatim up to the first ']', so it may contain blanks.
        if (m_pos < m_s.size() && m_s[m_pos] == '[') {
            int end = m_s.indexOf(']', m_pos);
            if (end < 0) {
                fail(QStringLiteral("missing ]"));
                return nullptr;
            }
            n->field = m_s.mid(m_pos + 1, end - m_pos - 1);
            m_pos = end + 1;
        } else {
            // A bare name is letters, digits and underscores; if there are none, the name is empty
            // and the error below is raised.
            int start = m_pos;
            while (m_pos < m_s.size() && (m_s[m_pos].isLetterOrNumber() || m_s[m_pos] == '_'))
                ++m_pos;
            n->field = m_s.mid(start, m_pos - start);
        }
        if (n->field.isEmpty()) {
            fail(QStringLiteral("field name expected at %1").arg(m_pos + 1));
            return nullptr;
        }
        if (keyword("IS")) {
            n->kind = Node::IsNull;
            n->negate = keyword("NOT");
            if (!keyword("NULL")) {
                fail(QStringLiteral("NULL expected after IS"));
                return nullptr;
            }
            return n;
        }
        skipBlanks();
        // Two-character operators are tried first, so "<=" is not read as "<" followed by a stray
        // "=".
        static const char *ops[] = {"<>", "!=", "<=", ">=", "=", "<", ">"};
        for (const char *op : ops) {
            const QString o = QString::fromLatin1(op);
            if (m_s.mid(m_pos, o.size()) == o) {
                // "!=" is stored as "<>", so opHolds and the NULL check see a single spelling.
                n->op = (o == QLatin1String("!=")) ? QStringLiteral("<>") : o;
                m_pos += int(o.size());
                break;
            }
        }
        if (n->op.isEmpty()) {
            fail(QStringLiteral("comparison expected after %1").arg(n->field));
            return nullptr;
        }
        skipBlanks();
        if (m_pos < m_s.size() && m_s[m_pos] == '\'') {
            QString lit;
            ++m_pos;
            for (;;) {
                if (m_pos >= m_s.size()) {
                    fail(QStringLiteral("unterminated text"));
                    return nullptr;
                }
                if (m_s[m_pos] == '\'') {
                    // A doubled quote stands for one quote: 'O''Brien' becomes O'Brien.
                    if (m_pos + 1 < m_s.size() && m_s[m_pos + 1] == '\'') {
                        lit += '\'';
                        m_pos += 2;
                        continue;
                    }
                    ++m_pos;
                    break;
                }
                lit += m_s[m_pos++];
            }
            n->literal = lit;
            return n;
        }
        // Only the bare keyword NULL gets here. A quoted 'NULL' was already taken as text above.
        if (keyword("NULL")) {
            // "X = NULL" reads as IS NULL, "X <> NULL" as IS NOT NULL.
            if (n->op != QLatin1String("=") && n->op != QLatin1String("<>")) {
                fail(QStringLiteral("NULL compares with = or <> only"));
                return nullptr;
            }
            n->kind = Node::IsNull;
            n->negate = n->op == QLatin1String("<>");
            return n;
        }
        // A number is an optional sign followed by digits and dots. An exponent is not consumed,
        // so in "a > 1e5" the value is 1 and "e5" later fails as unexpected text.
        int start = m_pos;
        if (m_pos < m_s.size() && (m_s[m_pos] == '-' || m_s[m_pos] == '+'))
            ++m_pos;
        while (m_pos < m_s.size() && (m_s[m_pos].isDigit() || m_s[m_pos] == '.'))
            ++m_pos;
        bool ok = false;
        double v = m_s.mid(start, m_pos - start).toDouble(&ok);
        if (!ok) {
            fail(QStringLiteral("value expected after %1%2").arg(n->field, n->op));
            return nullptr;
        }
        n->literal = v;
        return n;
    }

    const QString &m_s;
    int m_pos = 0;
    QString m_error;
};

// Maps the comparison to -1, 0 or 1, so opHolds treats numbers and text alike.
int compareNumbers(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

bool opHolds(const QString &op, int c)
{
    if (op == QLatin1String("="))
        return c == 0;
    if (op == QLatin1String("<>"))
        return c != 0;
    if (op == QLatin1String("<"))
        return c < 0;
    if (op == QLatin1String(">"))
        return c > 0;
    if (op == QLatin1String("<="))
        return c <= 0;
    // Only the seven operators the parser accepts reach this function, so any op not matched above
    // is ">=".
    return c >= 0; // ">="
}

} // namespace

std::unique_ptr<TClientDataSet::FilterExpr> TClientDataSet::FilterExpr::parse(const QString &text,
                                                                              QString &error)
{
    Parser p(text);
    auto root = p.parseAll(error);
    if (!root)
        return nullptr;
    std::unique_ptr<FilterExpr> e(new FilterExpr);
    e->m_root = std::move(root);
    return e;
}

TClientDataSet::FilterExpr::~FilterExpr() = default;

bool TClientDataSet::FilterExpr::evalNode(const Node &n, const TClientDataSet &ds, int storage,
                                          bool ci)
{
    switch (n.kind) {
    case Node::And:
        return evalNode(*n.left, ds, storage, ci) && evalNode(*n.right, ds, storage, ci);
    case Node::Or:
        return evalNode(*n.left, ds, storage, ci) || evalNode(*n.right, ds, storage, ci);
    case Node::Not:
        return !evalNode(*n.left, ds, storage, ci);
    case Node::IsNull:
    case Node::Compare:
        break;
    }
    // An unknown field makes the node false, whatever its kind, including IS NULL.
    const int col = ds.FieldIndex(n.field);
    if (col < 0)
        return false;
    const bool null = ds.cellNull(storage, col);
    // Example: IS NULL (negate false) holds on a null cell; IS NOT NULL (negate true) holds on a
    // non-null cell.
    if (n.kind == Node::IsNull)
        return null != n.negate;
    if (null)
        return false; // as in SQL: a null compares with nothing
    const TFieldType type = ds.Fields(col)->DataType();
    // Booleans count as numeric, so they compare through cellFloat.
    const bool numericField = type == ftInteger || type == ftFloat || type == ftCurrency
                              || type == ftBoolean;
    if (numericField) {
        bool ok = true;
        // A text literal on a numeric field is parsed. If it does not parse (Amount = 'abc'), the
        // comparison falls through to text below.
        double lit = n.literal.typeId() == QMetaType::Double
                         ? n.literal.toDouble()
                         : n.literal.toString().trimmed().toDouble(&ok);
        if (ok)
            return opHolds(n.op, compareNumbers(ds.cellFloat(storage, col), lit));
    }
    // A number literal on a text field is compared as FloatToStr text: Name = 5 matches "5" but
    // not "5.0". Text comparison is by character, so "10" < "9".
    const QString lit = n.literal.typeId() == QMetaType::Double ? FloatToStr(n.literal.toDouble())
                                                                : n.literal.toString();
    const int c = ds.cellText(storage, col).compare(lit, ci ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return opHolds(n.op, c);
}

bool TClientDataSet::FilterExpr::eval(const TClientDataSet &ds, int storage,
                                      bool caseInsensitive) const
{
    return evalNode(*m_root, ds, storage, caseInsensitive);
}
