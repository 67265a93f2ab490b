/*
 * Evaluates a typed sum by recursive descent. sum handles + and -, product handles * and /, and
 * factor handles signs, parentheses and plain numbers, each calling the next level down, so * and
 * / bind tighter than + and -. All three share one cursor, m_pos, which each step moves past what
 * it consumed. evaluate accepts a result only when the cursor ends at the end of the text and the
 * value is finite.
 */
#pragma once
// The calculator editors accept a number or a small sum ("12*3+4.5",
// "(100-20)/4"): + - * / and parentheses over decimal numbers. Anything else,
// or a division by zero, gives no value.

#include <QString>

#include <cmath>
#include <optional>

class CalcEval {
public:
    static std::optional<double> evaluate(const QString &text)
    {
        CalcEval e(text);
        const auto v = e.sum();
        e.skip();
        // Leftover text rejects the whole input: for "12 3", sum stops after 12 with the cursor on
        // "3", so the position test fails.
        if (!v || e.m_pos != e.m_s.size() || !std::isfinite(*v))
            return std::nullopt;
        return v;
    }

private:
    explicit CalcEval(const QString &s) : m_s(s) {}

    void skip()
    {
        while (m_pos < m_s.size() && m_s.at(m_pos).isSpace())
            ++m_pos;
    }
    bool eat(QChar c)
    {
        skip();
        if (m_pos < m_s.size() && m_s.at(m_pos) == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    std::optional<double> sum()
    {
        auto v = product();
        while (v) {
            if (eat(u'+')) {
                auto r = product();
                // A failed right operand empties the whole value, which also ends the loop.
                v = r ? std::optional(*v + *r) : std::nullopt;
            } else if (eat(u'-')) {
                auto r = product();
                v = r ? std::optional(*v - *r) : std::nullopt;
            } else {
                break;
            }
        }
        return v;
    }
    std::optional<double> product()
    {
        auto v = factor();
        while (v) {
            if (eat(u'*')) {
                auto r = factor();
                v = r ? std::optional(*v * *r) : std::nullopt;
            } else if (eat(u'/')) {
                auto r = factor();
                // Division by zero gives no value rather than infinity, so "5/0" yields nullopt.
                v = r && *r != 0 ? std::optional(*v / *r) : std::nullopt;
            } else {
                break;
            }
        }
        return v;
    }
    std::optional<double> factor()
    {
        if (++m_depth > 64) // nested parentheses beyond any sum a user types
            return std::nullopt;
        std::optional<double> v;
        // Unary signs recurse into factor, so "--3" gives 3 and "-(2+1)" gives -3.
        if (eat(u'-')) {
            auto r = factor();
            v = r ? std::optional(-*r) : std::nullopt;
        } else if (eat(u'+')) {
            v = factor();
        } else if (eat(u'(')) {
            v = sum();
            if (!eat(u')'))
                v = std::nullopt;
        } else {
            skip();
            const qsizetype start = m_pos;
            while (m_pos < m_s.size() && (m_s.at(m_pos).isDigit() || m_s.at(m_pos) == u'.'))
                ++m_pos;
            bool ok = false;
            const double d = m_s.mid(start, m_pos - start).toDouble(&ok);
            if (ok && m_pos > start)
                v = d;
        }
        --m_depth;
        return v;
    }

    QString m_s;
    qsizetype m_pos = 0;
    int m_depth = 0;
};
