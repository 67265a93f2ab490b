/*
 * Gives the record edit dialogs their shared frame: a navigator over a data source, and a grid
 * form where place puts each label and editor on the current row. ApplyCustomFields finds the
 * custom editors by the object names that AddCustomFields gave them. ApplyRights acts on every
 * editor that place recorded, except those marked with KeepEditable. Execute binds the dataset and
 * runs the dialog modally.
 */
#include "RecordEditDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "data/ClientDataSet.h"
#include "data/UnitDM.h"
#include "widgets/DBNavigator.h"
#include "widgets/DataSource.h"

TRecordEditDialog::TRecordEditDialog(QWidget *owner, const char *name, const QString &caption,
                                     QSize design)
    : QDialog(owner), m_design(design)
{
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(caption);
    DataSource1 = new TDataSource(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DBNavigator1 = new TDBNavigator(this);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->SetDataSource(DataSource1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 10);
    layout->setSpacing(8);
    layout->addWidget(DBNavigator1);
    m_form = new QGridLayout;
    m_form->setHorizontalSpacing(8);
    m_form->setVerticalSpacing(6);
    // The two editor columns share the width evenly.
    m_form->setColumnStretch(1, 1);
    m_form->setColumnStretch(3, 1);
    layout->addLayout(m_form);
    layout->addStretch(1);
}

void TRecordEditDialog::Execute(TRecordEditDialog *dialog, TClientDataSet *DataSet)
{
    // The dialog deletes itself once it is closed, so the caller must not use the pointer after
    // Execute returns.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->DataSource1->SetDataSet(DataSet);
    dialog->exec();
}

void TRecordEditDialog::place(QWidget *editor, const QString &label, const char *labelName,
                              int column, int span)
{
    auto *l = new QLabel(label, this);
    if (labelName)
        l->setObjectName(QString::fromLatin1(labelName));
    l->setBuddy(editor);
    // A memo's caption stands at its first line.
    const bool memo = qobject_cast<QPlainTextEdit *>(editor);
    l->setAlignment(Qt::AlignRight | (memo ? Qt::AlignTop : Qt::AlignVCenter));
    if (memo)
        l->setContentsMargins(0, 4, 0, 0);
    m_form->addWidget(l, m_row, column * 2);
    // Example: column 1 with span 1 puts the label in grid column 2 and the editor in column 3;
    // column 0 with span 2 puts the editor in column 1, spanning three columns across the second
    // pair.
    m_form->addWidget(editor, m_row, column * 2 + 1, 1, span * 2 - 1);
    // Every editor placed here is later subject to ApplyRights.
    m_editors.push_back(editor);
}

void TRecordEditDialog::AddCustomFields()
{
    for (int n = 1; n <= 10; ++n) {
        NextRow();
        auto *e = new TDBEdit(this);
        e->setObjectName(QStringLiteral("DBEdit%1").arg(n));
        e->SetDataSource(DataSource1);
        e->SetDataField(QStringLiteral("FLD%1").arg(n));
        e->setMinimumWidth(417);
        // Label11 to Label20 pair with DBEdit1 to DBEdit10; the byte array stays alive while place
        // uses its data.
        const QByteArray labelName = QStringLiteral("Label%1").arg(10 + n).toLatin1();
        place(e, QStringLiteral("FLD%1").arg(n), labelName.constData(), 0, 2);
    }
}

void TRecordEditDialog::ApplyCustomFields(const QString &TID)
{
    const TClientDataSet &cst = DM->CDSCST;
    // An inactive definitions dataset, or any missing column, returns early and leaves the fields
    // captioned FLD1 to FLD10 and visible.
    const int tid = cst.Active() ? cst.FieldIndex(QStringLiteral("TID")) : -1;
    const int col = cst.FieldIndex(QStringLiteral("Col"));
    const int cap = cst.FieldIndex(QStringLiteral("Cap"));
    const int use = cst.FieldIndex(QStringLiteral("IsUse"));
    if (tid < 0 || col < 0 || cap < 0 || use < 0)
        return;
    for (int r = 0; r < cst.rowCount(); ++r) {
        if (cst.displayText(r, tid) != TID)
            continue;
        for (int n = 1; n <= 10; ++n) {
            if (cst.displayText(r, col) != QStringLiteral("FLD%1").arg(n))
                continue;
            // Looked up by the names AddCustomFields gave, so that call must come first; a later
            // definition row for the same field overrides an earlier one.
            auto *label = findChild<QLabel *>(QStringLiteral("Label%1").arg(10 + n));
            auto *edit = findChild<QWidget *>(QStringLiteral("DBEdit%1").arg(n));
            // Only the exact text "1" in IsUse shows the field.
            const bool shown = cst.displayText(r, use) == QLatin1String("1");
            label->setText(cst.displayText(r, cap));
            label->setVisible(shown);
            edit->setVisible(shown);
        }
    }
}

void TRecordEditDialog::AlwaysDisabled(QWidget *editor)
{
    m_disabled.push_back(editor);
    editor->setEnabled(false);
}

void TRecordEditDialog::ApplyRights(const QString &FunctionName)
{
    // A negative answer is clamped to 0, which hides every button. The bits are 1 for insert, 2
    // for edit, post and cancel, and 4 for delete; for example, 5 shows insert and delete and
    // makes the editors read-only.
    const int r = std::max(0, DM->CheckAuth(FunctionName));
    DBNavigator1->SetButtonVisible(nbInsert, r & 1);
    for (TNavigateBtn b : {nbEdit, nbPost, nbCancel})
        DBNavigator1->SetButtonVisible(b, r & 2);
    DBNavigator1->SetButtonVisible(nbDelete, r & 4);
    // With the change bit set, the editors stay as they are.
    if (r & 2)
        return;
    for (QWidget *w : m_editors) {
        if (std::find(m_unrestricted.begin(), m_unrestricted.end(), w) != m_unrestricted.end())
            continue;
        // Both the data link and the widget are made read-only; combo boxes and check boxes have
        // no read-only state, so they are disabled instead.
        if (auto *b = dynamic_cast<TDBBound *>(w))
            b->Link().ReadOnly = true;
        if (auto *e = qobject_cast<QLineEdit *>(w))
            e->setReadOnly(true);
        else if (qobject_cast<QComboBox *>(w) || qobject_cast<QCheckBox *>(w))
            w->setEnabled(false);
        else if (auto *d = qobject_cast<QAbstractSpinBox *>(w))
            d->setReadOnly(true);
        else if (auto *m = qobject_cast<QPlainTextEdit *>(w))
            m->setReadOnly(true);
    }
}

void TRecordEditDialog::FitSize(bool fixed)
{
    // Each dimension takes the larger value: a design size of 400x300 with a size hint of 450x280
    // gives 450x300.
    const QSize size = m_design.expandedTo(sizeHint());
    if (fixed)
        setFixedSize(size);
    else
        resize(size);
}
