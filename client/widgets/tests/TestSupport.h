#pragma once
// Small fixtures of the widget tests: datasets from literal tables, a scratch
// folder below the build tree, and Qt's model checker reporting to the test.

#include <QAbstractItemModelTester>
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

// Runs Qt's model checker on a model for its own lifetime: every change of the
// model is checked against the item model contract, and each complaint is a
// failure of the running test.
class ModelChecker {
public:
    explicit ModelChecker(QAbstractItemModel *model);
    ~ModelChecker();
    ModelChecker(const ModelChecker &) = delete;
    ModelChecker &operator=(const ModelChecker &) = delete;

private:
    QtMessageHandler m_previous;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};
