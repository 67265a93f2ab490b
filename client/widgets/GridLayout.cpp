// Layout files of the grid views: an INI file per view with column order,
// widths, visibility, sorting and grouping. Columns are stored by key (the
// field name), never by position, so adding a column to a view in a later
// version leaves older files usable; a version number guards the format.

#include <QHeaderView>
#include <QSettings>

#include "GridModel.h"
#include "GridTable.h"
#include "GridView.h"

namespace {

constexpr int kLayoutVersion = 1;

QString keyOf(const TGridColumn *c)
{
    return c->FieldName();
}

} // namespace

bool TGridView::StoreToIniFile(const QString &path) const
{
    QSettings ini(path, QSettings::IniFormat);
    ini.clear();
    ini.beginGroup(QStringLiteral("Layout"));
    ini.setValue(QStringLiteral("Version"), kLayoutVersion);
    ini.setValue(QStringLiteral("View"), objectName());
    QStringList order;
    for (const TGridColumn *c : ColumnsInVisualOrder())
        order << keyOf(c);
    ini.setValue(QStringLiteral("Order"), order);
    const TGridColumn *sortCol = SortColumn();
    ini.setValue(QStringLiteral("Sort"), sortCol ? keyOf(sortCol) : QString());
    ini.setValue(QStringLiteral("SortOrder"), SortOrder() == Qt::DescendingOrder ? 1 : 0);
    QStringList groups;
    for (const TGridColumn *c : GroupColumns())
        groups << keyOf(c);
    ini.setValue(QStringLiteral("Group"), groups);
    ini.endGroup();
    for (const auto &c : m_columns) {
        ini.beginGroup(QStringLiteral("Column.") + keyOf(c.get()));
        ini.setValue(QStringLiteral("Width"), c->Width());
        ini.setValue(QStringLiteral("Visible"), c->Visible());
        ini.endGroup();
    }
    ini.sync();
    return ini.status() == QSettings::NoError;
}

bool TGridView::RestoreFromIniFile(const QString &path)
{
    QSettings ini(path, QSettings::IniFormat);
    const int version = ini.value(QStringLiteral("Layout/Version"), 0).toInt();
    // A missing file, another format or a newer layout leaves the view as it is.
    if (ini.status() != QSettings::NoError || version < 1 || version > kLayoutVersion)
        return false;
    auto byKey = [this](const QString &key) -> TGridColumn * {
        for (const auto &c : m_columns)
            if (keyOf(c.get()).compare(key, Qt::CaseInsensitive) == 0)
                return c.get();
        return nullptr;
    };
    for (const auto &c : m_columns) {
        const QString group = QStringLiteral("Column.") + keyOf(c.get()) + u'/';
        if (ini.contains(group + QStringLiteral("Width")))
            c->SetWidth(std::max(10, ini.value(group + QStringLiteral("Width")).toInt()));
        if (ini.contains(group + QStringLiteral("Visible")))
            c->SetVisible(ini.value(group + QStringLiteral("Visible")).toBool());
    }
    int visual = 0;
    for (const QString &key : ini.value(QStringLiteral("Layout/Order")).toStringList())
        if (TGridColumn *c = byKey(key))
            MoveColumn(c, visual++);
    QList<TGridColumn *> groups;
    for (const QString &key : ini.value(QStringLiteral("Layout/Group")).toStringList())
        if (TGridColumn *c = byKey(key))
            groups.append(c);
    GroupBy(groups);
    const QString sortKey = ini.value(QStringLiteral("Layout/Sort")).toString();
    SortBy(byKey(sortKey), ini.value(QStringLiteral("Layout/SortOrder")).toInt() == 1
                               ? Qt::DescendingOrder
                               : Qt::AscendingOrder);
    return true;
}
