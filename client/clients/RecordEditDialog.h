#pragma once
// What the four record edit dialogs share: the data source that the caller points at the
// dataset of its grid, the navigator, the rows of label and editor, the custom fields, and
// the rights of the dialog's function. A dialog edits that very dataset: moving, inserting,
// posting and deleting run the dataset's own rules, and closing it neither posts nor
// cancels.

#include <QDialog>
#include <QString>

#include <vector>

class QGridLayout;
class QLabel;
class TClientDataSet;
class TDataSource;
class TDBNavigator;

class TRecordEditDialog : public QDialog {
    Q_OBJECT
public:
    // Shows the dialog modally on the dataset; it frees itself when closed.
    static void Execute(TRecordEditDialog *dialog, TClientDataSet *DataSet);

    TDataSource *DataSource1 = nullptr;
    TDBNavigator *DBNavigator1 = nullptr;

protected:
    // name: objectName; caption and design size as the form has them.
    TRecordEditDialog(QWidget *owner, const char *name, const QString &caption, QSize design);

    // An editor bound to the field, with its label, on the next row of the form (span:
    // how many of the form's columns the editor takes).
    template <class Editor>
    Editor *AddField(const char *editorName, const QString &label, const char *field, int column = 0,
                     int span = 1);
    // Starts a new row of the form.
    void NextRow() { ++m_row; }
    // Label11 ... Label20 with DBEdit1 ... DBEdit10 on FLD1 ... FLD10, one row each.
    void AddCustomFields();
    // Captions and visibility of the custom fields from the definitions of TID.
    void ApplyCustomFields(const QString &TID);
    // The rights of the function: navigator buttons by bit, editors read-only without
    // the change bit. -1 (the role lacks the function) grants nothing, as in the grids.
    void ApplyRights(const QString &FunctionName);
    // Editors that the rights never restrict, and editors that are always disabled.
    void KeepEditable(QWidget *editor) { m_unrestricted.push_back(editor); }
    void AlwaysDisabled(QWidget *editor);
    // Fixes the size: the design size, or larger when the contents need it.
    void FitSize(bool fixed);

    QGridLayout *Form() const { return m_form; }

private:
    void place(QWidget *editor, const QString &label, const char *labelName, int column, int span);

    QGridLayout *m_form = nullptr;
    QSize m_design;
    int m_row = 0;
    std::vector<QWidget *> m_editors;
    std::vector<QWidget *> m_unrestricted;
    std::vector<QWidget *> m_disabled;
};

#include "RecordEditDialog.inl"
