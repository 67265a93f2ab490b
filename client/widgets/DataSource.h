#pragma once
// TDataSource: the link that several bound editors, a navigator and a grid
// share. Pointing it at another dataset moves all of them at once (the edit
// dialogs are handed the dataset of whichever grid opened them).

#include <QObject>
#include <QPointer>

#include "data/ClientDataSet.h"

class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject *parent = nullptr) : QObject(parent) {}
    TClientDataSet *DataSet() const { return m_ds; }
    void SetDataSet(TClientDataSet *ds);

signals:
    void dataSetChanged(TClientDataSet *ds);

private:
    QPointer<TClientDataSet> m_ds; // not owned
};
