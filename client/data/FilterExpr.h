#pragma once
// The filter text of TClientDataSet, parsed once into a small tree and evaluated per row.
// Private to the dataset.

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

#include "data/ClientDataSet.h"

class TClientDataSet::FilterExpr {
public:
    // nullptr and a reason in error when the text does not parse. Field names are resolved
    // against the dataset's fields at evaluation time, so a filter set before the first
    // load works once the columns are known.
    static std::unique_ptr<FilterExpr> parse(const QString &text, QString &error);
    ~FilterExpr();

    // The dataset's fields read the storage row being filtered.
    bool eval(const TClientDataSet &ds, int storage, bool caseInsensitive) const;

    struct Node;

private:
    FilterExpr() = default;
    static bool evalNode(const Node &n, const TClientDataSet &ds, int storage, bool ci);
    std::unique_ptr<Node> m_root;
};
