/*
 * Builds and drives the window shown while an import runs. The constructor lays out the title, the
 * bar, the count line and the cancel button, then starts the clock. The import calls SetProgress
 * as rows finish; it updates the bar and the text and shows the window once kShowAfterMs has
 * passed. Cancel is reached by the button or through reject, and it only sets the flag the import
 * reads through Cancelled().
 */
#include "import/ImportProgressDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

// A short import ends before its window would be worth reading.
constexpr int kShowAfterMs = 400;

} // namespace

ImportProgressDialog::ImportProgressDialog(const QString &what, qsizetype total, QWidget *parent)
    : QDialog(parent), m_total(total)
{
    setObjectName(QStringLiteral("ImportProgressDialog"));
    setWindowTitle(QStringLiteral("导入") + what);
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto *title = new QLabel(QStringLiteral("正在导入%1，请稍候……").arg(what), this);
    title->setObjectName(QStringLiteral("LTitle"));
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("LCount"));
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    // QProgressBar takes an int, so a total above INT_MAX is clamped to keep the range valid;
    // SetProgress clamps its value the same way.
    m_bar->setRange(0, int(std::min<qsizetype>(total, INT_MAX)));
    m_bar->setValue(0);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(m_cancel, &QPushButton::clicked, this, &ImportProgressDialog::Cancel);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(10);
    layout->addWidget(title);
    layout->addWidget(m_bar);
    layout->addWidget(m_count);
    layout->addLayout(buttons);
    setMinimumWidth(420);
    // Fills the count line for the first paint; the clock is not started yet, so this call can
    // never show the window.
    SetProgress(0, 0, 0);
    m_clock.start();
}

void ImportProgressDialog::SetProgress(qsizetype done, int succeeded, int failed)
{
    m_done = done;
    m_bar->setValue(int(std::min<qsizetype>(done, INT_MAX)));
    m_count->setText(QStringLiteral("已处理 %1 / %2 行　　成功 %3　　失败 %4")
                         .arg(done)
                         .arg(m_total)
                         .arg(succeeded)
                         .arg(failed));
    // The window appears only from inside a SetProgress call, so an import that ends within 400 ms
    // never shows it.
    if (!isVisible() && m_clock.isValid() && m_clock.elapsed() >= kShowAfterMs)
        show();
}

void ImportProgressDialog::Cancel()
{
    m_cancelled = true;
    // Disabling the button makes further clicks do nothing; the new text tells the user the
    // current row is still being finished.
    m_cancel->setEnabled(false);
    m_cancel->setText(QStringLiteral("正在停止……"));
}

// QDialog::reject is not called, so the window stays open until its owner closes it.
void ImportProgressDialog::reject()
{
    // Escape and the close button stop the import too; the window goes when it has.
    Cancel();
}
