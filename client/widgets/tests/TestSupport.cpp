/*
 * Provides fixtures for the widget tests. MakeDataSet appends and posts one record per row, then
 * moves back to the first. ScratchDir wipes a folder below the test temp root and creates it
 * again. ModelChecker installs a message handler that turns qt.modeltest warnings into test
 * failures, passes other messages on, and restores the previous handler when it ends.
 */
#include "TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstring>

std::unique_ptr<TClientDataSet> MakeDataSet(const std::vector<TFieldDef> &defs,
                                            const std::vector<std::vector<QVariant>> &rows)
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->CreateDataSet(defs);
    for (const auto &row : rows) {
        ds->Append();
        // Values beyond the field count are ignored, and missing trailing values leave their
        // fields as Append set them.
        for (std::size_t c = 0; c < row.size() && c < defs.size(); ++c)
            ds->Fields(int(c))->SetValue(row[c]);
        ds->Post();
    }
    ds->First();
    return ds;
}

QString ScratchDir(const QString &name)
{
    QDir dir(QStringLiteral(CRM_TEST_TMP) + QStringLiteral("/widgets/") + name);
    dir.removeRecursively();
    dir.mkpath(QStringLiteral("."));
    return dir.absolutePath();
}

namespace {

QtMessageHandler previousHandler = nullptr;

void failOnModelCheck(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // The checker's debug and info output is passed through to the previous handler. Only warnings
    // and worse fail the test.
    if (type != QtDebugMsg && type != QtInfoMsg && context.category
        && std::strcmp(context.category, "qt.modeltest") == 0) {
        ADD_FAILURE() << "model checker: " << text.toStdString();
        return;
    }
    if (previousHandler)
        previousHandler(type, context, text);
}

} // namespace

ModelChecker::ModelChecker(QAbstractItemModel *model)
    : m_previous(qInstallMessageHandler(failOnModelCheck))
{
    previousHandler = m_previous;
    // Warning mode makes the tester report its complaints as warnings, which the handler above
    // catches.
    m_tester = std::make_unique<QAbstractItemModelTester>(
        model, QAbstractItemModelTester::FailureReportingMode::Warning);
}

ModelChecker::~ModelChecker()
{
    // The tester is destroyed first, while the failing handler is still installed.
    m_tester.reset();
    qInstallMessageHandler(m_previous);
}
