#pragma once
// Small fixtures of the widget tests: datasets from literal tables and a
// scratch folder below the build tree.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <initializer_list>
#include <memory>
#include <vector>

#include "data/ClientDataSet.h"

// A dataset with the given columns and rows; each row lists one value per
// column (an invalid QVariant is null).
std::unique_ptr<TClientDataSet> MakeDataSet(const std::vector<TFieldDef> &defs,
                                            const std::vector<std::vector<QVariant>> &rows);

// A fresh, empty folder for one test.
QString ScratchDir(const QString &name);
