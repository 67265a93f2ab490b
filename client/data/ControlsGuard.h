#pragma once
// Disables the bound controls of some datasets for the length of a scope and enables them
// again however the scope ends (a return, an abort, an error). Controls disabled this way
// hear nothing while the datasets load or are stepped through, and catch up once at the end.

#include <initializer_list>
#include <vector>

#include "data/ClientDataSet.h"

class ControlsGuard {
public:
    explicit ControlsGuard(std::initializer_list<TClientDataSet *> dataSets)
        : m_dataSets(dataSets)
    {
        for (TClientDataSet *ds : m_dataSets)
            ds->DisableControls();
    }
    ~ControlsGuard()
    {
        for (auto it = m_dataSets.rbegin(); it != m_dataSets.rend(); ++it)
            (*it)->EnableControls();
    }
    ControlsGuard(const ControlsGuard &) = delete;
    ControlsGuard &operator=(const ControlsGuard &) = delete;

private:
    std::vector<TClientDataSet *> m_dataSets; // not owned
};
