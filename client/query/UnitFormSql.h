#pragma once
// TFormSql ("管理自定义查询"): the user's own saved queries, public or not, to rename in place
// and to delete. Public queries of other users are not listed: each statement carries the
// owner condition, so a user changes only his own rows. The dialog frees itself when closed.

#include <QDialog>

class QPushButton;
class TClientDataSet;
class TGridView;

class TFormSql : public QDialog {
    Q_OBJECT

public:
    explicit TFormSql(QWidget *parent = nullptr);
    ~TFormSql() override;

    // Creates the dialog over owner, loads the user's queries and shows it modally.
    static void Execute(QWidget *owner);
    // Loads CDS with the user's own saved queries.
    void Init();

    // "删除": the current query, without a question.
    void Button1Click();
    // Renaming: the name posted in the grid.
    void CDSBeforePost(TClientDataSet *DataSet);

    QWidget *Panel1 = nullptr;
    QPushButton *Button1 = nullptr;
    TGridView *Grid1 = nullptr;
    TClientDataSet *CDS = nullptr;

protected:
    // A name typed but not posted yet is posted before the dialog closes; one the checks
    // refuse keeps the dialog open, with the message shown.
    void done(int r) override;
};
