/*
 * Keeps an INI file as its raw lines and edits them in place. load splits the UTF-8 text into
 * lines, noting a byte-order mark and CRLF endings; lookups scan for a section header, then for a
 * key up to the next header. setValue rewrites, inserts or appends one line, and text and save
 * join the lines back with the remembered line ending. Sections and keys are matched without
 * regard to case, and the first match wins.
 */
#include "data/IniFile.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>

namespace {

bool isSectionLine(const QString &t) { return t.startsWith('[') && t.contains(']'); }

// Takes the text between "[" and the first "]", trimmed, so "[ Db ] ;x" gives "Db".
QString sectionName(const QString &t) { return t.mid(1, t.indexOf(']') - 1).trimmed(); }

bool isComment(const QString &t) { return t.startsWith(';') || t.startsWith('#'); }

} // namespace

IniFile IniFile::load(const QString &path)
{
    IniFile ini;
    QFile f(path);
    if (!f.exists())
        return ini;
    if (!f.open(QIODevice::ReadOnly)) {
        qWarning("cannot read %s: %s", qPrintable(path), qPrintable(f.errorString()));
        return ini;
    }
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        ini.m_bom = true;
        bytes.remove(0, 3);
    }
    QString text = QString::fromUtf8(bytes);
    // One CRLF anywhere makes every line be written back with CRLF.
    if (text.contains(QLatin1String("\r\n")))
        ini.m_eol = QStringLiteral("\r\n");
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    ini.m_lines = text.split('\n');
    // The final newline gives an empty last item; it comes back on save.
    if (!ini.m_lines.isEmpty() && ini.m_lines.last().isEmpty())
        ini.m_lines.removeLast();
    return ini;
}

int IniFile::findSection(const QString &section) const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        const QString t = m_lines[i].trimmed();
        if (isSectionLine(t) && sectionName(t).compare(section, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int IniFile::findKey(int sectionLine, const QString &key) const
{
    for (int i = sectionLine + 1; i < m_lines.size(); ++i) {
        const QString t = m_lines[i].trimmed();
        if (isSectionLine(t))
            break;
        if (t.isEmpty() || isComment(t))
            continue;
        int eq = t.indexOf('=');
        // eq > 0 passes over lines that begin with "=", which have no key name.
        if (eq > 0 && t.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int IniFile::sectionEnd(int sectionLine) const
{
    // end starts right below the header, so an empty section gets a new key directly under it;
    // trailing blank lines are not counted, so a new key goes above the blank line before the next
    // section.
    int end = sectionLine + 1;
    for (int i = sectionLine + 1; i < m_lines.size(); ++i) {
        const QString t = m_lines[i].trimmed();
        if (isSectionLine(t))
            break;
        if (!t.isEmpty())
            end = i + 1;
    }
    return end;
}

std::optional<QString> IniFile::value(const QString &section, const QString &key) const
{
    int s = findSection(section);
    if (s < 0)
        return std::nullopt;
    int k = findKey(s, key);
    if (k < 0)
        return std::nullopt;
    const QString &line = m_lines[k];
    return line.mid(line.indexOf('=') + 1).trimmed();
}

QString IniFile::value(const QString &section, const QString &key, const QString &def) const
{
    return value(section, key).value_or(def);
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    const QString line = key + '=' + value;
    int s = findSection(section);
    if (s < 0) {
        // A new section is set off by one blank line when the file's last line is not blank.
        if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
            m_lines << QString();
        m_lines << '[' + section + ']' << line;
        return;
    }
    int k = findKey(s, key);
    if (k >= 0) {
        // Keep the key's own spelling and indentation.
        const QString &old = m_lines[k];
        // Keeps everything up to and including "=", so "  Host = a" set to "b" becomes "  Host
        // =b".
        m_lines[k] = old.left(old.indexOf('=') + 1) + value;
        return;
    }
    m_lines.insert(sectionEnd(s), line);
}

QString IniFile::text() const
{
    QString out;
    for (const QString &l : m_lines)
        out += l + m_eol;
    return out;
}

bool IniFile::save(const QString &path) const
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (m_bom)
        f.write("\xEF\xBB\xBF");
    f.write(text().toUtf8());
    return f.commit();
}
