/*
 * Saves and restores a frame's layout. AddView and AddSize register grid views and pane sizes
 * once. Store then writes each view to its INI file beside the program and each size as text under
 * m_subKey. Restore reads them back in the same order and applies a size only when the value read
 * is not -1.
 */
#include "FrameLayout.h"

#include "GridView.h"
#include "data/UnitGlobal.h"
#include "data/UnitTool.h"

void TFrameLayout::AddView(TGridView *view, const QString &fileName)
{
    m_views.push_back({view, fileName});
}

void TFrameLayout::AddSize(const QString &valueName, std::function<int()> get,
                           std::function<void(int)> set)
{
    m_sizes.push_back({valueName, std::move(get), std::move(set)});
}

QString TFrameLayout::FilePath(const QString &fileName)
{
    return Global->AppPath + fileName + QStringLiteral(".INI");
}

void TFrameLayout::Store() const
{
    for (const View &v : m_views)
        v.view->StoreToIniFile(FilePath(v.file));
    for (const Size &s : m_sizes)
        WriteRegStr(QString::number(s.get()), m_subKey, s.name);
}

void TFrameLayout::Restore() const
{
    for (const View &v : m_views)
        v.view->RestoreFromIniFile(FilePath(v.file));
    for (const Size &s : m_sizes) {
        const int value = ReadRegInt(m_subKey, s.name);
        if (value != -1)
            s.set(value);
    }
}
