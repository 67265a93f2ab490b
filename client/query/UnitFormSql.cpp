#include "query/UnitFormSql.h"

#include <QAbstractItemDelegate>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/ClientDataSet.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"
#include "data/UnitTool.h"
#include "widgets/FrameControls.h"
#include "widgets/GridTable.h"
#include "widgets/GridView.h"
#include "widgets/Slot.h"

namespace {

// Queries are made on "客户检索" from its conditions; a row typed here would have none.
const QString kNoNewRows = QStringLiteral("新的自定义查询请在“客户检索”页用“自定义”菜单保存");

} // namespace

TFormSql::TFormSql(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormSql"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("管理自定义查询"));

    CDS = new TClientDataSet(QStringLiteral("CDS"), this);
    CDS->BeforePost = [this](TClientDataSet *ds) { CDSBeforePost(ds); };
    CDS->BeforeInsert = [](TClientDataSet *) { ShowMsg(kNoNewRows, true); };

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Button1 = MakeButton("Button1", QStringLiteral("删除"), Panel1);
    auto *pl = new QHBoxLayout(Panel1);
    pl->setContentsMargins(6, 6, 6, 6);
    pl->addWidget(Button1);
    pl->addStretch(1);

    Grid1 = new TGridView(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->SetDataSet(CDS);
    Grid1->SetGroupByBoxVisible(false);
    Grid1->SetNavigatorVisible(false);
    Grid1->SetDeleting(false); // "删除" deletes, with its statement
    Grid1->AddColumn(QStringLiteral("SN"), QStringLiteral("名称"), 200);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(Grid1, 1);
    setFixedSize(267, 494);

    connect(Button1, &QPushButton::clicked, this, Slot([this] { Button1Click(); }));
    // A name is posted as soon as its editing ends (Enter, Tab, another cell), not only when
    // the cursor moves on: the list has no post button.
    connect(Grid1->Table()->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget *, QAbstractItemDelegate::EndEditHint hint) {
                if (hint != QAbstractItemDelegate::RevertModelCache && CDS->State() == dsEdit && CDS->Modified())
                    RunGuarded([this] { CDS->Post(); });
            },
            Qt::QueuedConnection);
}

TFormSql::~TFormSql()
{
    Grid1->SetDataSet(nullptr);
}

void TFormSql::Execute(QWidget *owner)
{
    auto *form = new TFormSql(owner); // frees itself when closed
    form->Init();
    form->exec();
}

void TFormSql::Init()
{
    DoGetSql(QStringLiteral("SELECT * FROM xSql  WHERE UUID=") + Global->UID + QStringLiteral(" Order By SN"), CDS);
}

void TFormSql::Button1Click()
{
    if (IsDataSetEmpty(CDS))
        ShowMsg(QStringLiteral("请选择记录"), true);
    if (DoExecSql(QStringLiteral("DELETE  xSql  WHERE ID=") + CDS->FieldByName(QStringLiteral("ID"))->AsString() +
                  QStringLiteral(" AND UUID=") + Global->UID) < 0)
        ShowMsg(QStringLiteral("操作失败"), true);
    CDS->Delete();
}

void TFormSql::CDSBeforePost(TClientDataSet *DataSet)
{
    TField *id = DataSet->FieldByName(QStringLiteral("ID"));
    if (id->IsNull()) {
        // Only rows the list was loaded with can be renamed.
        DataSet->Cancel();
        ShowMsg(kNoNewRows, true);
    }
    TField *sn = DataSet->FieldByName(QStringLiteral("SN"));
    const QString name = sn->AsString().trimmed();
    if (SqlStr(name, true).trimmed().isEmpty())
        ShowMsg(QStringLiteral("请输入名称"), true);
    if (DoExecSql(QStringLiteral("UPDATE  xSql SET SN=") + SqlStr(name) + QStringLiteral(" WHERE ID=") + id->AsString() +
                  QStringLiteral(" AND UUID=") + Global->UID) < 0)
        ShowMsg(QStringLiteral("操作失败"), true);
    // The list shows the name as stored.
    sn->SetAsString(SqlStr(name, true));
}

void TFormSql::done(int r)
{
    // An editor still open hands its text to the row when it loses the focus.
    if (Grid1->Table()->isEditing())
        Button1->setFocus();
    if (CDS->State() == dsEdit && CDS->Modified())
        RunGuarded([this] { CDS->Post(); });
    if (CDS->State() == dsEdit || CDS->State() == dsInsert) {
        if (CDS->Modified())
            return;
        CDS->Cancel();
    }
    QDialog::done(r);
}
