// bench_import: a 10,000-row client sheet imported through the whole stack, as the menu and
// crmdesk --import do it (read the .xlsx, then per row compose the INSERT; the rows go in
// requests of up to 100: channel -> HTTP -> service -> translator -> SQLite, one transaction
// per request), against
//   parse floor   unzipping and parsing the same sheet into rows of text, nothing sent;
//   insert floor  the same 10,000 translated INSERTs run on the database backend directly,
//                 in the same transactions of 100 rows (what the server must do at least);
// and, for scale, the backend with one transaction per row (what one request per row costs
// the database alone).
// Each round imports fresh names, so every row is really inserted. Target: at least 2,000
// rows per second through the whole stack.
//
//   bench_import [--rounds N] [--rows N]

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../InProcessStack.h"
#include "data/ImportRows.h"
#include "data/ImportTable.h"
#include "data/SheetReader.h"
#include "data/XlsWriter.h"
#include "tsql.h"

namespace {

using Clock = std::chrono::steady_clock;

int fail(const std::string &message)
{
    std::fprintf(stderr, "bench_import: %s\n", message.c_str());
    return 1;
}

double timeMs(const std::function<void()> &body)
{
    const auto t0 = Clock::now();
    body();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A client sheet as users fill the template: name, province, city, registration date,
// level, type and one custom field.
class ClientSheet final : public SheetSource {
public:
    ClientSheet(QString prefix, int rows) : m_prefix(std::move(prefix)), m_rows(rows) {}
    int columnCount() const override { return int(m_captions.size()); }
    QString caption(int col) const override { return m_captions.at(col); }
    qsizetype rowCount() const override { return m_rows; }
    SheetCell cell(qsizetype row, int col) const override
    {
        switch (col) {
        case 0: return SheetCell::str(m_prefix + QString::number(row));
        case 1: return SheetCell::str(row % 2 ? QStringLiteral("广东") : QStringLiteral("浙江"));
        case 2: return SheetCell::str(row % 2 ? QStringLiteral("深圳") : QStringLiteral("杭州"));
        case 3: return SheetCell::date(QDate(2024, 1, 1).addDays(row % 365));
        case 4: return SheetCell::str(QStringLiteral("A级"));
        case 5: return SheetCell::str(QStringLiteral("企业"));
        default: return SheetCell::str(QStringLiteral("备注%1").arg(row % 100));
        }
    }

private:
    const QStringList m_captions{"客户名称", "省份", "城市", "登记日期", "客户等级", "客户类型", "FLD1"};
    QString m_prefix;
    int m_rows;
};

} // namespace

int main(int argc, char **argv)
{
    int rounds = 3, rows = 10000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc)
            rows = std::max(1, std::atoi(argv[++i]));
        // ./crm bench hands every bench_* Google Benchmark flags: not ours.
    }
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return fail("no temporary folder");

    InProcessStack inProcess;
    if (const std::string error = inProcess.start(dir.path(), false, 4, "bench-import"); !error.empty())
        return fail(error);
    const std::shared_ptr<qm::Database> &database = inProcess.database;

    const std::vector<qm::TableInfo> catalogue = inProcess.catalogue();
    auto translator = qm::makeTsqlTranslator(catalogue, qm::Dialect::SQLite);

    std::vector<double> stack, parse, insert, perRow;
    for (int round = 0; round < rounds; ++round) {
        const QString file = dir.filePath(QStringLiteral("clients%1.xlsx").arg(round));
        if (auto r = WriteXlsx(file, "Sheet1", ClientSheet(QStringLiteral("导入%1-").arg(round), rows)); !r)
            return fail(r.error().message);

        std::vector<QStringList> cells;
        parse.push_back(timeMs([&] { (void)ReadXlsxRows(file, cells); }));
        if (cells.size() != std::size_t(rows) + 1)
            return fail("the parse floor read " + std::to_string(cells.size()) + " rows");

        int stored = 0;
        stack.push_back(timeMs([&] {
            if (ReadFirstSheet(file, DM->ADO1))
                return;
            TImportRun run(ImportKind::Clients, DM->ADO1);
            while (!run.AtEnd())
                run.Step();
            stored = run.Succeeded();
            DM->ADO1.Close();
        }));
        if (stored != rows)
            return fail("the stack stored " + std::to_string(stored) + " rows");

        // The statements the import sent, translated ahead, then run as the backend runs a
        // request: lease, begin, execute, commit.
        std::vector<qm::Statement> statements;
        statements.reserve(std::size_t(rows));
        for (int i = 0; i < rows; ++i) {
            const std::string sql =
                "INSERT INTO Client(UUID,ClientName,Province,City,sLevel,sType,consultType,Trade,"
                "FLD1,FLD2,FLD3,FLD4,FLD5,FLD6,FLD7,FLD8,FLD9,FLD10,INDATE,NextDate,LDATE) "
                "values('1','直插" + std::to_string(round) + "-" + std::to_string(i) +
                "','广东','深圳','A级','企业','','','备注1','','','','','','','','','','2024-01-05',null,null)";
            auto batch = translator->translate(sql);
            if (!batch || batch->items.size() != 1)
                return fail("translate: " + (batch ? std::string("not one statement") : batch.error().message));
            statements.push_back(std::get<qm::Statement>(batch->items[0]));
        }
        std::string error;
        auto runInTransactionsOf = [&](std::size_t rowsPerTxn, std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to && error.empty(); i += rowsPerTxn) {
                auto lease = database->acquire();
                bool ok = lease && (*lease)->begin();
                for (std::size_t k = i; ok && k < std::min(to, i + rowsPerTxn); ++k)
                    ok = bool((*lease)->execute(statements[k], nullptr));
                if (!ok || !(*lease)->commit())
                    error = "direct insert failed";
            }
        };
        // Half the statements each way, so every row is inserted once.
        const std::size_t half = statements.size() / 2;
        insert.push_back(2 * timeMs([&] {
            runInTransactionsOf(TImportRun::kBatchRows, 0, half);
        }));
        perRow.push_back(2 * timeMs([&] { runInTransactionsOf(1, half, statements.size()); }));
        if (!error.empty())
            return fail(error);
    }

    const double st = median(stack), pa = median(parse), in = median(insert), pr = median(perRow);
    const double rate = rows / (st / 1000.0);
    std::printf("bench_import: %d client rows from .xlsx, median of %d rounds\n\n", rows, rounds);
    std::printf("%-44s %10s %10s\n", "", "ms", "x floors");
    std::printf("%-44s %10.1f %10.2f\n", "whole stack (read, 100 rows a request)", st, st / (pa + in));
    std::printf("%-44s %10.1f\n", "parse floor (unzip + parse)", pa);
    std::printf("%-44s %10.1f\n", "insert floor (backend, 100 rows a txn)", in);
    std::printf("%-44s %10.1f %10.2f\n", "  for scale: backend, 1 row a txn", pr, pr / (pa + in));
    std::printf("\nwhole stack = %.2fx (parse + insert floors); %.0f rows/s (target >= 2,000): %s\n",
                st / (pa + in), rate, rate >= 2000 ? "met" : "missed");

    return 0;
}
