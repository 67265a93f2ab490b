/*
 * Repoints the source, and notifies its followers only when the dataset actually changes.
 */
#include "DataSource.h"

void TDataSource::SetDataSet(TClientDataSet *ds)
{
    if (m_ds == ds)
        return;
    m_ds = ds;
    emit dataSetChanged(ds);
}
