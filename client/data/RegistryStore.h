#pragma once
// The per-user store that stands in for the current user's registry hive: an INI file in the
// user's configuration folder, with the same key paths ("Software\crmdesk\USER\Setting\")
// and value names, every value text. TRegistry mirrors the calls the program makes on the
// registry object: open a key (optionally creating it), read and write text values, close.

#include <QString>
#include <QStringList>

#include <memory>

class QSettings;

class TRegistry {
public:
    // The store of the user: <configuration folder>/crmdesk/registry.ini.
    static QString DefaultPath();

    explicit TRegistry(const QString &filePath = DefaultPath());
    ~TRegistry();
    TRegistry(const TRegistry &) = delete;
    TRegistry &operator=(const TRegistry &) = delete;

    // Key paths use "\" between names; a trailing "\" is allowed. A key exists once it has
    // been created or holds a value. OpenKey without CanCreate fails on a missing key.
    bool OpenKey(const QString &key, bool CanCreate);
    void CloseKey();
    bool KeyExists(const QString &key) const;
    QString CurrentPath() const { return m_current; }

    // On the open key. ReadString answers "" for a missing value; writes without an open
    // key do nothing and answer false.
    bool ValueExists(const QString &name) const;
    QString ReadString(const QString &name) const;
    bool WriteString(const QString &name, const QString &value);
    bool DeleteValue(const QString &name);
    QStringList GetValueNames() const;

    QString FilePath() const { return m_path; }

private:
    static QString groupOf(const QString &key);
    QString m_path;
    std::unique_ptr<QSettings> m_store;
    QString m_current; // open key, "" when none
};
