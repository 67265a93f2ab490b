/*
 * Builds a packet of n generated client rows through wire::PacketWriter. begin declares the eight
 * columns, each row writes its values in that same order and ends with endRow, and finish returns
 * the bytes. A fixed seed makes every run produce the same rows.
 */
#include "DemoData.h"

#include <QDate>
#include <QString>

#include "wire/packet.h"

wire::Bytes MakeDemoPacket(int n)
{
    static const char *cities[] = {"北京", "上海", "广州", "深圳", "杭州", "成都", "武汉", "西安"};
    static const char *orgs[] = {"销售一部", "销售二部", "渠道部", "大客户部"};
    static const char *levels[] = {"潜在客户", "跟进中", "试用客户", "正式客户", "待收款客户"};
    wire::PacketWriter w;
    w.begin({{"ID", wire::ColumnType::Integer},
             {"ClientName", wire::ColumnType::Text},
             {"OrgName", wire::ColumnType::Text},
             {"City", wire::ColumnType::Text},
             {"sLevel", wire::ColumnType::Text},
             {"INDATE", wire::ColumnType::Date},
             {"NoGetMoney", wire::ColumnType::Money},
             {"IsKP", wire::ColumnType::Integer}});
    const QDate base(2020, 1, 1);
    // A fixed linear congruential sequence: the same rows on every run.
    std::uint32_t x = 12345;
    // The high bits: the low bits of such a sequence repeat quickly.
    auto next = [&x] { x = x * 1664525u + 1013904223u; return x >> 8; };
    for (int i = 0; i < n; ++i) {
        w.integer(i + 1);
        // Names are zero-padded to six digits, so i = 41 gives row number 000042.
        w.text(QStringLiteral("客户%1有限公司").arg(i + 1, 6, 10, QLatin1Char('0')).toStdString());
        // Each next() call advances the sequence, so the order of these calls decides which values
        // every row receives.
        w.text(orgs[next() % 4]);
        w.text(cities[next() % 8]);
        w.text(levels[next() % 5]);
        // Dates are the base date plus 0 to 1799 days, sent as yyyy-MM-dd text.
        w.text(base.addDays(next() % 1800).toString("yyyy-MM-dd").toStdString());
        // One draw in ten gives null. Otherwise a second draw supplies the value, from 0.00 to
        // 9999.99.
        if (next() % 10 == 0)
            w.null();
        else
            w.real(double(next() % 1000000) / 100.0);
        w.integer(next() % 2);
        w.endRow();
    }
    return w.finish();
}
