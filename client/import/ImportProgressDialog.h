#pragma once
// The window an import shows while it runs: what is being imported, the rows done of the
// total with the successes and failures so far, and a cancel button that stops the import
// after the row in progress.

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;
class QPushButton;

class ImportProgressDialog : public QDialog {
    Q_OBJECT

public:
    // Application modal; shown only once the import has run for a moment, so a short import
    // does not flash a window.
    ImportProgressDialog(const QString &what, qsizetype total, QWidget *parent = nullptr);

    // Rows done so far and the counts; shows the window when it is due.
    void SetProgress(qsizetype done, int succeeded, int failed);
    bool Cancelled() const { return m_cancelled; }
    qsizetype Done() const { return m_done; }

    // Asks the import to stop after the current row (the cancel button, Escape, closing).
    void Cancel();

protected:
    void reject() override;

private:
    QLabel *m_count;
    QProgressBar *m_bar;
    QPushButton *m_cancel;
    QElapsedTimer m_clock;
    qsizetype m_total;
    qsizetype m_done = 0;
    bool m_cancelled = false;
};
