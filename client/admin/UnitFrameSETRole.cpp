// The role list of the first page and the page "权限组设置": which of the 17 functions a role
// holds, and for clients, contacts, follow-ups and sales whether it may add, delete and
// change them.

#include "UnitFrameSET.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/ClientDataSet.h"
#include "data/UnitDM.h"
#include "data/UnitTool.h"
#include "widgets/GridView.h"
#include "widgets/Slot.h"
#include "widgets/WaitGuard.h"

namespace {

constexpr int kFunctions = 17;

// Captions of the function boxes, by function id.
const char *const kFunctionCaptions[kFunctions + 1] = {
    "",         "系统设置", "用户管理", "客户资料",     "客户联系人", "客户跟进",
    "客户变更", "客户成单", "客户共享", "客户转移",     "公共查询定义", "发送短信",
    "导入",     "导出",     "短信记录", "批量修改",     "日志",       "客户转化率",
};

// Only these functions store their own add / delete / change flags; every other function,
// when granted, is stored with all three set.
bool hasFlags(int id)
{
    return id == 3 || id == 4 || id == 5 || id == 7;
}

// The flag boxes in the column order of xRoleFunc: "增" IsAdd, "删" IsDel, "改" IsUpd.
const char *const kFlagCaptions[3] = {"增", "删", "改"};
const char *const kFlagFields[3] = {"IsAdd", "IsDel", "IsUpd"};

} // namespace

void TFrameSET::buildTabRole()
{
    Grid2 = makeGrid(TabRole, "Grid2", CDSP2, GridKind::ReadOnly);
    Grid2->AddColumn(QStringLiteral("RoleName"), QStringLiteral("名称"), 200);
    Grid2->setFixedWidth(240);

    auto *inner = new QWidget(TabRole);
    inner->setObjectName(QStringLiteral("PanelRights"));
    auto *boxes = new QGridLayout(inner);
    boxes->setContentsMargins(0, 0, 0, 0);
    boxes->setHorizontalSpacing(16);
    boxes->setVerticalSpacing(4);
    for (int id = 1; id <= kFunctions; ++id) {
        Check[id] = new QCheckBox(QString::fromUtf8(kFunctionCaptions[id]), inner);
        Check[id]->setObjectName(QStringLiteral("Check%1").arg(id));
        boxes->addWidget(Check[id], id - 1, 0);
        if (!hasFlags(id))
            continue;
        for (int k = 0; k < 3; ++k) {
            auto *flag = new QCheckBox(QString::fromUtf8(kFlagCaptions[k]), inner);
            flag->setObjectName(QStringLiteral("Check%1_%2").arg(id).arg(k + 1));
            boxes->addWidget(flag, id - 1, k + 1);
            Flags[id][k] = flag;
        }
    }
    boxes->setColumnStretch(4, 1);

    auto makeButton = [this](const char *name, const char *caption) {
        auto *b = new QPushButton(QString::fromUtf8(caption), TabRole);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    // Two save buttons share one place and one handler; the one the user sees is enabled
    // only while a role is current.
    Button1 = makeButton("Button1", "保存");
    Button1->hide();
    BtnSaveP2 = makeButton("BtnSaveP2", "保存");
    BtnSaveP2->setEnabled(false);
    BtnSELALL = makeButton("BtnSELALL", "全选");
    BtnSELNONE = makeButton("BtnSELNONE", "全不选");
    for (QPushButton *b : {Button1, BtnSaveP2})
        connect(b, &QPushButton::clicked, this, Slot([this] { BtnSaveP2Click(); }));
    for (QPushButton *b : {BtnSELALL, BtnSELNONE})
        connect(b, &QPushButton::clicked, this, Slot([this, b] { BtnSELClick(b); }));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BtnSaveP2);
    buttons->addWidget(BtnSELALL);
    buttons->addWidget(BtnSELNONE);
    buttons->addStretch(1);

    // Rights are read once, at login: say so where they are changed.
    auto *hint = new QLabel(QStringLiteral("权限修改后，该权限组的用户下次登录时生效"), TabRole);
    hint->setObjectName(QStringLiteral("LRoleHint"));

    auto *right = new QVBoxLayout;
    right->addWidget(inner);
    right->addSpacing(8);
    right->addLayout(buttons);
    right->addWidget(hint);
    right->addStretch(1);

    auto *page = new QHBoxLayout(TabRole);
    page->addWidget(Grid2);
    page->addSpacing(12);
    page->addLayout(right, 1);
}

void TFrameSET::initRole()
{
    DoGetSql(QStringLiteral("SELECT * FROM xRole Order By RoleName"), CDSROLE);
}

void TFrameSET::initCDSP2(const QString &s)
{
    loadMaster(CDSP2, QStringLiteral("SELECT * FROM xRole Order By RoleName"),
               QStringLiteral("RoleName"), s, [this] { CDSP2AfterScroll(); });
    CDSP2AfterScroll();
}

void TFrameSET::CDSP2AfterScroll()
{
    BtnSaveP2->setEnabled(false);
    auto clearAll = [this] {
        for (int id = 1; id <= kFunctions; ++id) {
            Check[id]->setChecked(false);
            for (QCheckBox *f : Flags[id])
                if (f)
                    f->setChecked(false);
        }
    };
    if (IsDataSetEmpty(CDSP2)) {
        clearAll();
        return;
    }
    DoGetSql(QStringLiteral("SELECT * FROM xRoleFunc WHERE RoleID=")
                 + CDSP2->FieldByName(QStringLiteral("ID"))->AsString(),
             CDSRoleFunc);
    // Rights that could not be read must not look like "no rights": saving them would
    // take every right away from the role.
    if (!CDSRoleFunc->Active()) {
        clearAll();
        return;
    }
    BtnSaveP2->setEnabled(true);
    for (int id = 1; id <= kFunctions; ++id) {
        const bool held = DataSetHasValue(*CDSRoleFunc, QStringLiteral("FuncID"),
                                          QString::number(id));
        Check[id]->setChecked(held);
        if (!hasFlags(id))
            continue;
        for (int k = 0; k < 3; ++k)
            Flags[id][k]->setChecked(
                held && CDSRoleFunc->FieldByName(QString::fromLatin1(kFlagFields[k]))->AsString()
                            == QLatin1String("1"));
    }
}

void TFrameSET::BtnSaveP2Click()
{
    if (IsDataSetEmpty(CDSP2))
        ShowMsg(QStringLiteral("请选择记录"), true);
    const QString r = CDSP2->FieldByName(QStringLiteral("ID"))->AsString();
    QString inserts;
    for (int id = 1; id <= kFunctions; ++id) {
        if (!Check[id]->isChecked())
            continue;
        inserts += QStringLiteral("INSERT xRoleFunc(RoleID,FuncID,IsAdd,IsDel,IsUpd) Values(") + r
                   + u',' + QString::number(id);
        if (hasFlags(id)) {
            for (QCheckBox *f : Flags[id])
                inserts += f->isChecked() ? QStringLiteral(",1") : QStringLiteral(",0");
            inserts += u')';
        } else {
            inserts += QStringLiteral(",1,1,1)");
        }
    }
    // The old rows go and the new ones come in one request, which the server commits whole:
    // a refused insert leaves the role with the rights it had.
    int result;
    {
        WaitGuard wait(this);
        result = DoExecSql(QStringLiteral("DELETE xRoleFunc WHERE RoleID=") + r + u' ' + inserts);
    }
    ShowMsg(result >= 0 ? QStringLiteral("操作成功") : QStringLiteral("操作失败"));
}

void TFrameSET::BtnSELClick(QPushButton *Sender)
{
    const bool on = Sender == BtnSELALL;
    for (int id = 1; id <= kFunctions; ++id) {
        Check[id]->setChecked(on);
        for (QCheckBox *f : Flags[id])
            if (f)
                f->setChecked(on);
    }
}
