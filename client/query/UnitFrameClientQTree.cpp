// TFrameClientQ: the tree of client groups, the pick lists filled with it, the custom-field
// pickers, the rights the tree build applies, and the click on a group.

#include <QComboBox>
#include <QGroupBox>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>

#include "UnitFrameClientQ.h"
#include "data/ClientDataSet.h"
#include "data/ReferenceLists.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"
#include "data/UnitTool.h"

namespace {

// ImageList1: group, group selected, heading, heading selected, child, child selected.
enum ImagePair { kGroup = 0, kHeading = 2, kChild = 4 };

// Even indexes draw the normal image and odd ones the selected image; index / 2 picks the shape: 0
// a group, 1 a heading, anything higher a child. For example, index 5 is selected (5 % 2 = 1) and
// draws a child (5 / 2 = 2) in the selected fill.
QPixmap nodeImage(int index)
{
    const bool selected = index % 2 == 1;
    const QColor fill = selected ? QColor(0xe8, 0x8a, 0x1a) : QColor(0x3d, 0x7c, 0xc9);
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(fill.darker(130));
    p.setBrush(fill);
    switch (index / 2) {
    case 0: { // a group: two heads
        p.drawEllipse(QRectF(2.5, 2.5, 5, 5));
        p.drawEllipse(QRectF(8.5, 2.5, 5, 5));
        QPainterPath body;
        body.addRoundedRect(QRectF(1.5, 8.5, 13, 6), 2.5, 2.5);
        p.drawPath(body);
        break;
    }
    case 1: { // a heading: a folder
        QPainterPath folder;
        folder.moveTo(1.5, 4.5);
        folder.lineTo(6.5, 4.5);
        folder.lineTo(8, 3);
        folder.lineTo(14.5, 3);
        folder.lineTo(14.5, 13.5);
        folder.lineTo(1.5, 13.5);
        folder.closeSubpath();
        // Only the unselected folder has its own fill and outline; the selected one uses the
        // shared selected colours like the other shapes.
        p.setBrush(selected ? fill : QColor(0xf2, 0xc2, 0x4b));
        p.setPen(selected ? fill.darker(130) : QColor(0xc8, 0x96, 0x20));
        p.drawPath(folder);
        break;
    }
    default: // a child group: one head
        p.drawEllipse(QRectF(5.5, 2.5, 5, 5));
        p.drawRoundedRect(QRectF(3.5, 8.5, 9, 6), 2.5, 2.5);
        break;
    }
    return pm;
}

// pair is an ImagePair value: image pair is the normal state and pair + 1 the Selected state, so
// kHeading (2) uses images 2 and 3.
QIcon nodeIcon(int pair)
{
    QIcon icon(nodeImage(pair));
    icon.addPixmap(nodeImage(pair + 1), QIcon::Selected);
    return icon;
}

// The items of a user or department picker: item 0 (first) then every row, text from one
// column, the row's ID as the item's object.
void fillIds(QComboBox *box, const QString &first, const TClientDataSet &ds, const QString &textField)
{
    box->clear();
    if (!first.isEmpty())
        box->addItem(first);
    // When the dataset is inactive or lacks either column, the box keeps only its first item.
    const int text = ds.Active() ? ds.FieldIndex(textField) : -1;
    const int id = ds.Active() ? ds.FieldIndex(QStringLiteral("ID")) : -1;
    if (text >= 0 && id >= 0)
        for (int r = 0; r < ds.rowCount(); ++r)
            box->addItem(ds.displayText(r, text), ds.value(r, id));
    box->setCurrentIndex(0);
}

void fillTexts(QComboBox *box, const QStringList &items)
{
    box->clear();
    // Item 0 means no condition: every reader adds a condition only when currentIndex() > 0.
    box->addItem(QStringLiteral("-全部-"));
    box->addItems(items);
    box->setCurrentIndex(0);
}

// Custom fields are the columns FLD1 ... FLD10; a definition naming anything else is not
// offered, because the name goes into the condition unquoted.
bool isCustomColumn(const QString &col)
{
    // "FLD1", "fld7" and "FLD10" match; "FLD0", "FLD11" or "FLD1 OR 1=1" do not, since the anchors
    // demand the whole text.
    static const QRegularExpression re(QStringLiteral("^FLD([1-9]|10)$"), QRegularExpression::CaseInsensitiveOption);
    return re.match(col).hasMatch();
}

} // namespace

// The item's UserRole holds its node's position in m_nodes, as addNode stores it; a missing,
// non-integer, negative or too large value gives nullptr.
const TNodeData *TFrameClientQ::NodeData(const QTreeWidgetItem *item) const
{
    if (!item)
        return nullptr;
    bool ok = false;
    const int id = item->data(0, Qt::UserRole).toInt(&ok);
    return ok && id >= 0 && std::size_t(id) < m_nodes.size() ? m_nodes[std::size_t(id)].get() : nullptr;
}

QTreeWidgetItem *TFrameClientQ::addNode(QTreeWidgetItem *parent, const QString &caption, int IsSearch,
                                        const QString &sql, int imagePair)
{
    auto data = std::make_unique<TNodeData>();
    data->sql = sql;
    data->IsSearch = IsSearch;
    // The size before push_back, so ID equals the node's index in m_nodes: the first node gets 0,
    // the second 1.
    data->ID = int(m_nodes.size());
    // m_nodes owns the node data; the tree item keeps only its index.
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(Tree1);
    item->setText(0, caption);
    item->setIcon(0, nodeIcon(imagePair));
    item->setData(0, Qt::UserRole, data->ID);
    m_nodes.push_back(std::move(data));
    return item;
}

void TFrameClientQ::CreateTree()
{
    // IsSearch 2 marks nodes whose sql is a search condition: Tree1Click runs BtnS1Click for them
    // and BtnS1Click appends their sql. Headings use 0 and only group their children.
    addNode(nullptr, QStringLiteral("我的客户"), 2, QStringLiteral(" AND UUID=") + Global->UID, kGroup);
    addNode(nullptr, QStringLiteral("全部客户"), 2, QString(), kGroup);

    QTreeWidgetItem *orgs = addNode(nullptr, QStringLiteral("部门分组"), 0, QString(), kHeading);
    const TClientDataSet &org = DM->CDSORG;
    // If CDSORG is inactive or lacks a column, the heading stays without children.
    if (const int name = org.FieldIndex(QStringLiteral("OrgName")), id = org.FieldIndex(QStringLiteral("ID"));
        org.Active() && name >= 0 && id >= 0)
        for (int r = 0; r < org.rowCount(); ++r)
            addNode(orgs, org.displayText(r, name), 2, QStringLiteral(" AND  OrgID=") + org.displayText(r, id), kChild);
    // Filled from the same dataset as the tree, so the search picker offers the same department
    // names.
    fillTexts(COrgName, FieldTexts(org, QStringLiteral("OrgName")));

    // The four classifications of a client: tree heading, condition and search picker.
    const struct {
        const char *list;
        const char *fragment;
        QComboBox *picker;
    } classes[] = {{"客户等级", " AND   sLevel=", CsLevel},
                   {"客户类型", " AND   sType=", CsType},
                   {"咨询方式", " AND   consultType=", CconsultType},
                   {"客户行业", " AND Trade=", CTrade}};
    for (const auto &c : classes) {
        const QString list = QString::fromUtf8(c.list);
        QTreeWidgetItem *heading = addNode(nullptr, list, 0, QString(), kHeading);
        // The list name is both the heading's caption and the key the dictionary items are read
        // under; each value is quoted with SqlStr in its child's condition.
        const QStringList values = DictItems(list);
        for (const QString &v : values)
            addNode(heading, v, 2, QString::fromUtf8(c.fragment) + SqlStr(v), kChild);
        fillTexts(c.picker, values);
    }
    DM->CDSDICT.SetFiltered(false);

    const struct {
        const char *caption;
        const char *fragment;
        const TClientDataSet &ds;
        QComboBox *picker;
    } places[] = {{"省份", " AND   Province=", DM->CDSProvince, CProvince},
                  {"城市", " AND   City=", DM->CDSCITY, CCity}};
    for (const auto &p : places) {
        QTreeWidgetItem *heading = addNode(nullptr, QString::fromUtf8(p.caption), 0, QString(), kHeading);
        // Both place lists take their values from the column "SV".
        const QStringList values = FieldTexts(p.ds, QStringLiteral("SV"));
        for (const QString &v : values)
            addNode(heading, v, 2, QString::fromUtf8(p.fragment) + SqlStr(v), kChild);
        fillTexts(p.picker, values);
    }

    // Each condition calls GetDate() on the server, so it is worked out again whenever the node's
    // search runs; DATEDIFF(WEEK, LDATE, GetDate()) = 0 means last contact fell in the current
    // week.
    const char *const dated[][2] = {
        {"今天已联系", " AND  DATEDIFF(DAY,LDATE,GetDate())=0"},
        {"本周已联系", " AND DATEDIFF(WEEK,LDATE,GetDate())=0"},
        {"本月已联系", " AND DATEDIFF(MONTH,LDATE,GetDate())=0"},
        {"今天需联系", " AND  DATEDIFF(DAY,GetDate(),NextDATE)=0"},
        {"本周需联系", " AND DATEDIFF(WEEK,GetDate(),NextDATE)=0"},
        {"本月需联系", " AND DATEDIFF(MONTH,GetDate(),NextDATE)=0"},
        {"今天登记", " AND  DATEDIFF(DAY,INDATE,GetDate())=0"},
        {"本周登记", " AND DATEDIFF(WEEK,INDATE,GetDate())=0"},
        {"本月登记", " AND DATEDIFF(MONTH,INDATE,GetDate())=0"},
    };
    for (const auto &d : dated)
        addNode(nullptr, QString::fromUtf8(d[0]), 2, QString::fromLatin1(d[1]), kGroup);

    // Saved queries keep each quote of their condition as "@@".
    QTreeWidgetItem *saved = addNode(nullptr, QStringLiteral("自定义"), 0, QStringLiteral(" "), kHeading);
    const TClientDataSet &sql = DM->CDSSQL;
    // The condition is the stored text with each "@@" turned back into a quote, as SqlMuClick
    // does.
    if (const int sn = sql.FieldIndex(QStringLiteral("SN")), text = sql.FieldIndex(QStringLiteral("Sql")),
        pub = sql.FieldIndex(QStringLiteral("IsPub"));
        sql.Active() && sn >= 0 && text >= 0 && pub >= 0)
        for (int r = 0; r < sql.rowCount(); ++r)
            addNode(saved,
                    sql.displayText(r, sn) + (sql.displayText(r, pub) == QLatin1String("1") ? QStringLiteral("-公用") : QString()),
                    2, sql.displayText(r, text).replace(QStringLiteral("@@"), QStringLiteral("'"), Qt::CaseInsensitive),
                    kChild);

    // Runs after the tree so the pick lists, the custom pickers and the saved-query menu are
    // refilled from the same datasets, and the rights are applied to controls that already exist.
    fillPickLists();
    fillCstPickers();
    SqlMemu();
    applyTreeRights();
}

void TFrameClientQ::fillPickLists()
{
    const QString all = QStringLiteral("-全部-");
    fillIds(EUSER, all, DM->CDSUSER_LIMIT, QStringLiteral("UNAME"));
    fillIds(EORG, all, DM->CDSORG, QStringLiteral("OrgName"));
    for (QComboBox *box : {CUNAME, CUSER3, CUSER4, CUSER5_1, CUSER5_2, CUSER6})
        fillIds(box, all, DM->CDSUSER, QStringLiteral("UNAME"));
    // Nothing chosen (-1) counts as "-全部-" in idCondition, which adds a condition only above 0, so
    // the favourites start unfiltered by user.
    CUSER6->setCurrentIndex(-1);
    // Here item 0 is "-无-", which transfer treats as no target chosen.
    for (QComboBox *box : {CCHGTO, CCHGTO2})
        fillIds(box, QStringLiteral("-无-"), DM->CDSUSER, QStringLiteral("UNAME"));
}

void TFrameClientQ::fillCstPickers()
{
    CCST1->clear();
    CCST2->clear();
    // Cleared so that a rebuild starts both column lists afresh instead of appending to the old
    // ones.
    FLD1.clear();
    FLD2.clear();
    const TClientDataSet &cst = DM->CDSCST;
    const int tid = cst.FieldIndex(QStringLiteral("TID")), col = cst.FieldIndex(QStringLiteral("Col")),
              cap = cst.FieldIndex(QStringLiteral("Cap")), use = cst.FieldIndex(QStringLiteral("IsUse"));
    if (cst.Active() && tid >= 0 && col >= 0 && cap >= 0 && use >= 0)
        for (int r = 0; r < cst.rowCount(); ++r) {
            const QString column = cst.displayText(r, col);
            // A skipped row adds neither an item nor a column, so picker item i matches entry i of
            // its list. Rows for FLD3 and FLD7 with TID 1 give two items and FLD1 "FLD3,FLD7,";
            // picking item 1 makes columnAt return "FLD7", and the empty entry after the last
            // comma is beyond every item.
            if (cst.displayText(r, use) != QLatin1String("1") || !isCustomColumn(column))
                continue;
            // TID "1" fields belong to the client and SqlCst tests them directly; the others are
            // contact fields, which SqlCst tests through the ClientLink subquery.
            const bool client = cst.displayText(r, tid) == QLatin1String("1");
            (client ? CCST1 : CCST2)->addItem(cst.displayText(r, cap));
            (client ? FLD1 : FLD2) += column + u',';
        }
    // No field is chosen until the user picks one.
    CCST1->setCurrentIndex(-1);
    CCST2->setCurrentIndex(-1);
}

void TFrameClientQ::applyTreeRights()
{
    // Without the right only the private save remains, since N1Click stores IsPub 1 only when the
    // sender is N1.
    if (DM->CheckAuth(QStringLiteral("公共查询定义")) == -1)
        N1->setVisible(false);
    // Both buttons: sending from the favourites is sending all the same, and a user without
    // the right must not reach the gateway through either tab.
    if (DM->CheckAuth(QStringLiteral("发送短信")) == -1) {
        BtnSendSMS->setVisible(false);
        BtnSendSMS6->setVisible(false);
    }
    if (DM->CheckAuth(QStringLiteral("客户转移")) == -1) {
        GroupBoxCHG->setVisible(false);
        GroupBoxCHG2->setVisible(false);
    }
}

// PREID holds the last node handled, which BtnS1Click also sets: clicking the same node again does
// nothing, and a heading is recorded but runs no search.
void TFrameClientQ::Tree1Click()
{
    const TNodeData *node = NodeData(Tree1->currentItem());
    if (!node || node->ID == PREID)
        return;
    PREID = node->ID;
    if (node->IsSearch == 2)
        BtnS1Click();
}
