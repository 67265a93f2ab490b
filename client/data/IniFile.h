#pragma once
// A small INI file that keeps what it does not change: lines, comments, blank lines and the
// order of keys stay as they were; an updated key keeps its place, a new key goes to the end
// of its section. Text is UTF-8 (a leading byte-order mark is accepted and kept). Used for
// Setting.ini, which people edit by hand.

#include <QString>
#include <QStringList>

#include <optional>

class IniFile {
public:
    // A missing file gives an empty IniFile; an unreadable one too (with a warning).
    static IniFile load(const QString &path);

    // Value of key in section, both compared without regard to case; nullopt when missing.
    // The value is the text after the first "=", trimmed.
    std::optional<QString> value(const QString &section, const QString &key) const;
    QString value(const QString &section, const QString &key, const QString &def) const;

    void setValue(const QString &section, const QString &key, const QString &value);

    // Writes the whole file atomically (a temporary file renamed over the old one).
    bool save(const QString &path) const;

    QString text() const;

private:
    int findSection(const QString &section) const; // line index of "[section]", -1 when none
    int findKey(int sectionLine, const QString &key) const;
    int sectionEnd(int sectionLine) const; // index after the last non-blank line of the section

    QStringList m_lines;
    bool m_bom = false;
    QString m_eol = QStringLiteral("\n");
};
