/*
 * Keeps registry-style keys and text values in a QSettings INI file, turning each "\"-separated
 * key path into a slash-separated settings group. OpenKey records that group as the current key,
 * and every value call builds its full name as group plus "/" plus value name, so values can only
 * be read or written between OpenKey and CloseKey. A key made without values is held in place by a
 * hidden marker entry that GetValueNames leaves out. OpenKey, WriteString and CloseKey sync the
 * file at once, and the destructor syncs whatever is left.
 */
#include "data/RegistryStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {
// Marks a key that was created without values, so that it exists like a registry key.
const QString kKeyMarker = QStringLiteral(".key");
} // namespace

QString TRegistry::DefaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/crmdesk/registry.ini");
}

TRegistry::TRegistry(const QString &filePath) : m_path(filePath)
{
    // The folder is made first so that QSettings can create the file on its first write.
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    m_store = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
}

TRegistry::~TRegistry()
{
    m_store->sync();
}

QString TRegistry::groupOf(const QString &key)
{
    // Empty parts drop out, so "Software\crmdesk\" and "Software\crmdesk" both give the group
    // "Software/crmdesk".
    QStringList parts = key.split('\\', Qt::SkipEmptyParts);
    return parts.join('/');
}

bool TRegistry::KeyExists(const QString &key) const
{
    const QString g = groupOf(key);
    // An empty path names the root, which counts as present.
    if (g.isEmpty())
        return true;
    m_store->beginGroup(g);
    const bool exists = !m_store->childKeys().isEmpty() || !m_store->childGroups().isEmpty();
    m_store->endGroup();
    return exists;
}

bool TRegistry::OpenKey(const QString &key, bool CanCreate)
{
    CloseKey();
    const QString g = groupOf(key);
    if (!KeyExists(key)) {
        if (!CanCreate)
            return false;
        // Writing the marker is what makes a key without values exist for later KeyExists calls.
        m_store->setValue(g + '/' + kKeyMarker, QString());
        m_store->sync();
    }
    m_current = g;
    return m_store->status() == QSettings::NoError;
}

void TRegistry::CloseKey()
{
    m_current.clear();
    m_store->sync();
}

bool TRegistry::ValueExists(const QString &name) const
{
    return !m_current.isEmpty() && m_store->contains(m_current + '/' + name);
}

QString TRegistry::ReadString(const QString &name) const
{
    if (m_current.isEmpty())
        return {};
    const QVariant v = m_store->value(m_current + '/' + name);
    // A value typed by hand with commas and no quotes reads as a list; it is still one text.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(',');
    return v.toString();
}

bool TRegistry::WriteString(const QString &name, const QString &value)
{
    if (m_current.isEmpty())
        return false;
    m_store->setValue(m_current + '/' + name, value);
    m_store->sync();
    return m_store->status() == QSettings::NoError;
}

bool TRegistry::DeleteValue(const QString &name)
{
    if (!ValueExists(name))
        return false;
    m_store->remove(m_current + '/' + name);
    return true;
}

QStringList TRegistry::GetValueNames() const
{
    if (m_current.isEmpty())
        return {};
    m_store->beginGroup(m_current);
    QStringList names = m_store->childKeys();
    m_store->endGroup();
    names.removeAll(kKeyMarker);
    return names;
}
