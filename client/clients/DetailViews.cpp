/*
 * Builds the grid columns of the client screens. MakeDetailView creates a grid on a dataset. Each
 * Add...Columns function adds the columns of one kind of row in display order, with their editors
 * and their footer or group summaries. Apart from the two values of the sex column, these
 * functions set no list items. FillClientListItems later supplies them by field name from the
 * dictionaries and from DM's reference datasets, once the columns exist.
 */
#include "DetailViews.h"

#include <tuple>

#include "data/ReferenceLists.h"
#include "data/UnitDM.h"
#include "widgets/DBNavigator.h"
#include "widgets/FrameControls.h"
#include "widgets/GridLib.h"
#include "widgets/GridView.h"

TGridView *MakeDetailView(const char *name, TClientDataSet *ds, QWidget *parent)
{
    TGridView *view = MakeGridView(name, parent);
    view->SetDataSet(ds);
    view->SetFooterVisible(true);
    view->SetGroupByBoxVisible(false);
    return view;
}

void AddClientColumns(TGridView *view, const QString &countFormat)
{
    // Columns appear in the order they are added; the hidden ID comes last, after the custom
    // columns.
    AddGridColumn(view, "OrgName", QStringLiteral("所属部门"), 90);
    AddGridColumn(view, "UNAME", QStringLiteral("所属用户"), 80);
    AddGridColumn(view, "ClientName", QStringLiteral("客户名称"), 200)
        ->SetFooterSummary(TSummaryKind::Count, countFormat);
    // Province and city get pick lists and the four classifications fixed lists;
    // FillClientListItems fills all six.
    AddGridColumn(view, "Province", QStringLiteral("省份"), 70)->SetEditor(TEditorKind::PickList);
    AddGridColumn(view, "City", QStringLiteral("城市"), 70)->SetEditor(TEditorKind::PickList);
    AddGridColumn(view, "INDATE", QStringLiteral("登记日期"), 140);
    AddGridColumn(view, "LDATE", QStringLiteral("最后联系日期"), 140);
    AddGridColumn(view, "NextDate", QStringLiteral("下次联系日期"), 100);
    for (auto [field, caption] : {std::pair{"sLevel", "客户等级"}, {"sType", "客户类型"},
                                  {"consultType", "咨询方式"}, {"Trade", "所属行业"}})
        AddGridColumn(view, field, QString::fromUtf8(caption), 90)->SetEditor(TEditorKind::FixedList);
    // The outstanding amount is summed in the footer with two decimals.
    AddGridColumn(view, "NoGetMoney", QStringLiteral(" 待收款"), 90)
        ->SetFooterSummary(TSummaryKind::Sum, QStringLiteral("0.00"));
    AddCustomColumns(view);
    AddGridColumn(view, "ID", QStringLiteral("ID"), 60)->SetVisible(false);
}

void AddContactColumns(TGridView *view)
{
    AddGridColumn(view, "SNAME", QStringLiteral("姓名"), 80)
        ->SetFooterSummary(TSummaryKind::Count, QStringLiteral("合计 #"));
    // The only list filled in this file without a lookup: sex is fixed to two values.
    auto *sex = AddGridColumn(view, "SEX", QStringLiteral("性别"), 50);
    sex->SetEditor(TEditorKind::FixedList);
    sex->Items = {QStringLiteral("男"), QStringLiteral("女")};
    AddGridColumn(view, "Born", QStringLiteral("生日"), 90)->SetEditor(TEditorKind::Date);
    // Each tuple is the field, its caption and the width in pixels; the captions are UTF-8, hence
    // fromUtf8.
    for (auto [field, caption, width] :
         {std::tuple{"Duty", "职务", 80}, {"Tel", "办公电话", 110}, {"Fax", "传真", 100},
          {"Phone", "手机", 110}, {"HomeTel", "家庭电话", 100}, {"QQ", "QQ", 90},
          {"Addr", "地址", 180}, {"Nick", "昵称", 70}, {"sMemo", "备注", 150}})
        AddGridColumn(view, field, QString::fromUtf8(caption), width);
    AddCustomColumns(view);
    AddGridColumn(view, "ID", QStringLiteral("ID"), 60)->SetVisible(false);
}

void AddFollowUpColumns(TGridView *view)
{
    AddGridColumn(view, "GPEOPLE", QStringLiteral("跟进人"), 80);
    auto *title = AddGridColumn(view, "sTitle", QStringLiteral("跟进方式"), 90);
    title->SetEditor(TEditorKind::FixedList);
    title->SetFooterSummary(TSummaryKind::Count, QStringLiteral("合计 #"));
    auto *content = AddGridColumn(view, "sConent", QStringLiteral("内容"), 300);
    content->SetEditor(TEditorKind::Memo);
    content->PopupWidth = 300;
    AddGridColumn(view, "sTime", QStringLiteral("时间"), 140)->SetEditor(TEditorKind::DateTime);
    // FillClientListItems does not fill this column's list.
    AddGridColumn(view, "People", QStringLiteral("联系人"), 80)->SetEditor(TEditorKind::FixedList);
    AddGridColumn(view, "sMemo", QStringLiteral("备注"), 200)->SetEditor(TEditorKind::Memo);
}

void AddSaleColumns(TGridView *view)
{
    AddGridColumn(view, "GPEOPLE", QStringLiteral("成单人"), 80);
    auto *consult = AddGridColumn(view, "consultType", QStringLiteral("咨询方式"), 90);
    consult->SetEditor(TEditorKind::FixedList);
    consult->SetFooterSummary(TSummaryKind::Count, QStringLiteral("合计 #"));
    AddGridColumn(view, "sDate", QStringLiteral("成单日期"), 100)->SetEditor(TEditorKind::Date);
    auto *money = AddGridColumn(view, "sMoney", QStringLiteral("成单金额"), 100);
    // Both amounts are summed in the footer and also per group when the grid is grouped.
    money->SetFooterSummary(TSummaryKind::Sum, QStringLiteral("#"));
    money->SetGroupSummary(TSummaryKind::Sum, QStringLiteral("金额合计:#"));
    AddGridColumn(view, "IsKP", QStringLiteral("是否开票"), 70)->SetEditor(TEditorKind::CheckBox);
    auto *money1 = AddGridColumn(view, "sMoney1", QStringLiteral("税后金额"), 100);
    money1->SetFooterSummary(TSummaryKind::Sum, QStringLiteral("#"));
    money1->SetGroupSummary(TSummaryKind::Sum, QStringLiteral("税后金额合计:#"));
    AddGridColumn(view, "IsZSale", QStringLiteral("是否转售后"), 80)->SetEditor(TEditorKind::CheckBox);
    AddGridColumn(view, "sMemo", QStringLiteral("备注"), 200);
}

void AddTransferColumns(TGridView *view)
{
    // The transfer history cannot be changed from the grid: inserting and deleting are switched
    // off and the navigator hides every button that changes data.
    view->SetDeleting(false);
    view->SetInserting(false);
    for (TNavigateBtn b : {nbInsert, nbDelete, nbEdit, nbPost, nbCancel})
        view->Navigator()->SetButtonVisible(b, false);
    AddGridColumn(view, "sDate", QStringLiteral("转移时间"), 140);
    AddGridColumn(view, "DOUSER", QStringLiteral("操作"), 90);
    AddGridColumn(view, "FUSER", QStringLiteral("原跟进人"), 90);
    AddGridColumn(view, "TUSER", QStringLiteral("现跟进人"), 90);
    AddGridColumn(view, "Reason", QStringLiteral("转移原因"), 300);
}

void FillClientListItems(TGridView *clients, TGridView *followUps, TGridView *sales)
{
    // A view without the named column is left as it is, so the same lambda serves every view
    // passed in.
    auto fill = [](TGridView *view, const char *field, const QStringList &items) {
        if (TGridColumn *c = FindViewColumn(view, QString::fromLatin1(field)))
            c->Items = items;
    };
    fill(clients, "sLevel", DictItems(QStringLiteral("客户等级")));
    fill(clients, "sType", DictItems(QStringLiteral("客户类型")));
    fill(clients, "Trade", DictItems(QStringLiteral("客户行业")));
    // Fetched once and given to both the client list and the sales.
    const QStringList consult = DictItems(QStringLiteral("咨询方式"));
    fill(clients, "consultType", consult);
    fill(sales, "consultType", consult);
    fill(followUps, "sTitle", DictItems(QStringLiteral("跟进方式")));
    // Province and city take every SV value of DM's reference datasets, in their current row
    // order.
    fill(clients, "Province", FieldTexts(DM->CDSProvince, QStringLiteral("SV")));
    fill(clients, "City", FieldTexts(DM->CDSCITY, QStringLiteral("SV")));
}
