#pragma once
// Builds small datasets from rows written as variants, through the same packet path the
// server answers with.

#include <QVariant>

#include <initializer_list>
#include <vector>

#include "data/ClientDataSet.h"
#include "wire/packet.h"

inline wire::Bytes MakePacket(const std::vector<wire::Column> &cols,
                              const std::vector<std::vector<QVariant>> &rows)
{
    wire::PacketWriter w;
    w.begin(cols);
    for (const auto &row : rows) {
        for (const QVariant &v : row) {
            if (!v.isValid())
                w.null();
            else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
                w.integer(v.toLongLong());
            else if (v.typeId() == QMetaType::Double)
                w.real(v.toDouble());
            else if (v.typeId() == QMetaType::Bool)
                w.boolean(v.toBool());
            else
                w.text(v.toString().toStdString());
        }
        w.endRow();
    }
    return w.finish();
}

inline void Load(TClientDataSet &ds, const std::vector<wire::Column> &cols,
                 const std::vector<std::vector<QVariant>> &rows)
{
    const wire::Bytes p = MakePacket(cols, rows);
    auto r = ds.LoadFromPacket(p);
    if (!r)
        throw std::runtime_error(r.error().message);
}

// The values of one field over all visible rows, joined by ",".
inline QString Column(TClientDataSet &ds, int col)
{
    QStringList out;
    for (int r = 0; r < ds.rowCount(); ++r)
        out << ds.displayText(r, col);
    return out.join(',');
}
