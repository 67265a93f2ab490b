#include "TestSupport.h"

#include <QDir>

std::unique_ptr<TClientDataSet> MakeDataSet(const std::vector<TFieldDef> &defs,
                                            const std::vector<std::vector<QVariant>> &rows)
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->CreateDataSet(defs);
    for (const auto &row : rows) {
        ds->Append();
        for (std::size_t c = 0; c < row.size() && c < defs.size(); ++c)
            ds->Fields(int(c))->SetValue(row[c]);
        ds->Post();
    }
    ds->First();
    return ds;
}

QString ScratchDir(const QString &name)
{
    QDir dir(QStringLiteral(CRM_TEST_TMP) + QStringLiteral("/widgets/") + name);
    dir.removeRecursively();
    dir.mkpath(QStringLiteral("."));
    return dir.absolutePath();
}
