// TField: one column of TClientDataSet seen through the cursor, with the conversions the
// screens read and write values by.

#include "data/ClientDataSetColumns.h"

using cdsStorage::Store;
using cdsStorage::storeOf;

bool TField::IsNull() const
{
    // A negative curStorage means there is no current row, which reads as null.
    int s = m_ds->curStorage();
    return s < 0 || m_ds->cellNull(s, m_index);
}

QString TField::AsString() const
{
    int s = m_ds->curStorage();
    return s < 0 ? QString() : m_ds->cellText(s, m_index);
}

qint64 TField::AsLargeInt() const
{
    int s = m_ds->curStorage();
    if (s < 0 || m_ds->cellNull(s, m_index))
        return 0;
    // The store is taken from the field's type. Text cells are parsed from their display text, and
    // text that does not parse gives 0.
    switch (storeOf(m_type)) {
    case Store::Int: return m_ds->cellInt(s, m_index);
    case Store::Real: return qRound64(m_ds->cellFloat(s, m_index));
    case Store::Bytes: break;
    }
    bool ok = false;
    qint64 v = m_ds->cellText(s, m_index).trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

double TField::AsFloat() const
{
    int s = m_ds->curStorage();
    if (s < 0 || m_ds->cellNull(s, m_index))
        return 0;
    if (storeOf(m_type) != Store::Bytes)
        return m_ds->cellFloat(s, m_index);
    bool ok = false;
    double v = m_ds->cellText(s, m_index).trimmed().toDouble(&ok);
    return ok ? v : 0;
}

bool TField::AsBoolean() const
{
    int s = m_ds->curStorage();
    if (s < 0 || m_ds->cellNull(s, m_index))
        return false;
    // For numeric stores, any non-zero value is true, so 0.4 is true. Text counts as true only for
    // "1" or "true" in any case.
    if (storeOf(m_type) != Store::Bytes)
        return m_ds->cellFloat(s, m_index) != 0;
    const QString t = m_ds->cellText(s, m_index).trimmed();
    return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1");
}

QDateTime TField::AsDateTime() const
{
    QDateTime dt;
    // A null cell gives a default QDateTime. Otherwise the display text from cellText is parsed.
    if (!IsNull())
        TryStrToDateTime(AsString(), dt);
    return dt;
}

QVariant TField::Value() const
{
    int s = m_ds->curStorage();
    return s < 0 ? QVariant() : m_ds->cellValue(s, m_index);
}

// Each typed setter goes through SetValue. Clear passes an invalid QVariant, which SetValue stores
// as null.
void TField::SetAsString(const QString &v) { SetValue(v); }
void TField::SetAsInteger(qint64 v) { SetValue(QVariant::fromValue<qlonglong>(v)); }
void TField::SetAsFloat(double v) { SetValue(v); }
void TField::SetAsBoolean(bool v) { SetValue(v); }
void TField::SetAsDateTime(const QDateTime &v) { SetValue(v); }
void TField::Clear() { SetValue(QVariant()); }

// Converts v to the field's type and stores it in the current row. A value that doesn't convert
// stores null instead of keeping the old value. Nothing changes when fieldWritable refuses.
void TField::SetValue(const QVariant &v)
{
    if (!m_ds->fieldWritable(*this))
        return;
    const int s = m_ds->curStorage();
    const bool isText = v.typeId() == QMetaType::QString;
    const QString text = isText ? v.toString() : QString();
    if (!v.isValid() || v.isNull()) {
        m_ds->setCellNull(s, m_index);
    } else {
        switch (m_type) {
        case ftInteger: {
            bool ok = false;
            qint64 i = 0;
            if (isText) {
                // Text must hold a whole integer: "12.7" fails and stores null, whereas the double
                // 12.7 rounds to 13.
                i = text.trimmed().toLongLong(&ok);
            } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
                i = qRound64(v.toDouble());
                ok = true;
            } else {
                i = v.toLongLong(&ok);
            }
            ok ? m_ds->setCellInt(s, m_index, i) : m_ds->setCellNull(s, m_index);
            break;
        }
        case ftBoolean: {
            if (isText) {
                const QString t = text.trimmed();
                // Only "1", "0", "true" and "false" are accepted, the words in any case. Any other
                // text stores null.
                if (t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                    m_ds->setCellInt(s, m_index, 1);
                else if (t == QLatin1String("0")
                         || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                    m_ds->setCellInt(s, m_index, 0);
                else
                    m_ds->setCellNull(s, m_index);
            } else {
                m_ds->setCellInt(s, m_index, v.toBool() ? 1 : 0);
            }
            break;
        }
        case ftFloat:
        case ftCurrency: {
            bool ok = false;
            double d = isText ? text.trimmed().toDouble(&ok) : v.toDouble(&ok);
            ok ? m_ds->setCellFloat(s, m_index, d) : m_ds->setCellNull(s, m_index);
            break;
        }
        case ftDate:
        case ftDateTime: {
            QDateTime dt;
            bool ok = true;
            if (v.typeId() == QMetaType::QDate)
                dt = QDateTime(v.toDate(), QTime(0, 0));
            else if (v.typeId() == QMetaType::QDateTime)
                dt = v.toDateTime();
            else
                ok = TryStrToDateTime(v.toString(), dt);
            if (!ok || !dt.isValid()) {
                m_ds->setCellNull(s, m_index);
                break;
            }
            // Dates are kept as DateToStr text, with a space and TimeToStr added for ftDateTime.
            // This is the text that cellText and cellValue read back.
            QString stored = DateToStr(dt.date());
            if (m_type == ftDateTime)
                stored += ' ' + TimeToStr(dt.time());
            m_ds->setCellBytes(s, m_index, stored.toStdString());
            break;
        }
        case ftBlob: {
            // Any value that is not a QByteArray is stored as its string's UTF-8 bytes.
            QByteArray b = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
            m_ds->setCellBytes(s, m_index, std::string_view(b.constData(), std::size_t(b.size())));
            break;
        }
        default: {
            QString t;
            // Dates, date-times and doubles are formatted with the same helpers the screens use to
            // display them.
            if (v.typeId() == QMetaType::QDate)
                t = DateToStr(v.toDate());
            else if (v.typeId() == QMetaType::QDateTime)
                t = DateTimeToStr(v.toDateTime());
            else if (v.typeId() == QMetaType::Double)
                t = FloatToStr(v.toDouble());
            else
                t = v.toString();
            const QByteArray u = t.toUtf8();
            m_ds->setCellBytes(s, m_index, std::string_view(u.constData(), std::size_t(u.size())));
            break;
        }
        }
    }
    // Reached after every accepted write, including null results and failed conversions.
    m_ds->fieldChanged(*this);
}
