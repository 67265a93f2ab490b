// The four edit dialogs on the frame's datasets: rights on navigator and editors, pick
// lists, custom fields, and a record typed in as a user does.
#include <QCheckBox>
#include <QLabel>
#include <QKeyEvent>
#include <QTimer>
#include <QToolButton>

#include "FrameFixture.h"
#include "clients/UnitFrmClientEdit.h"
#include "clients/UnitFrmClientLinkEdit.h"
#include "clients/UnitFrmClientRecEdit.h"
#include "clients/UnitFrmClientSaleEdit.h"
#include "widgets/DBNavigator.h"
#include "widgets/DataSource.h"

namespace {

// Types text as a keyboard would (any characters, not only those with a key of their own).
void typeText(QWidget *w, const QString &text)
{
    w->setFocus();
    for (const QChar ch : text) {
        // Key_unknown with the character as the event text lets the widget insert any character,
        // Chinese included, through its key-press handling. Only presses are sent.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
    }
}

// Expected state of the contact dialog for one set of grants: the insert, edit and delete
// navigator buttons, and whether the editors take typing.
struct DialogRightsCase {
    const char *name;
    std::vector<Grant> grants; // for the contact function
    bool insert, edit, del, typing;
};

class ContactDialogRights : public FrameTest, public ::testing::WithParamInterface<DialogRightsCase> {};

TEST_P(ContactDialogRights, NavigatorAndEditorsFollowTheBits)
{
    const DialogRightsCase &c = GetParam();
    // The clients grant is always given, and the case's contact grants are appended after it.
    // Traced through the cases, the three numbers are the add, change and delete bits.
    std::vector<Grant> grants{{kClients, 1, 1, 1}};
    grants.insert(grants.end(), c.grants.begin(), c.grants.end());
    AddUser(QStringLiteral("u1"), QStringLiteral("用户一"), grants);
    LoginAs(QStringLiteral("u1"));
    TFrmClientLinkEdit dlg;
    dlg.show();
    // Moving between records is offered whatever the rights.
    for (TNavigateBtn b : {nbFirst, nbPrior, nbNext, nbLast})
        EXPECT_TRUE(dlg.DBNavigator1->ButtonVisible(b));
    EXPECT_EQ(dlg.DBNavigator1->ButtonVisible(nbInsert), c.insert);
    EXPECT_EQ(dlg.DBNavigator1->ButtonVisible(nbEdit), c.edit);
    // Post and Cancel follow the change bit together with Edit.
    EXPECT_EQ(dlg.DBNavigator1->ButtonVisible(nbPost), c.edit);
    EXPECT_EQ(dlg.DBNavigator1->ButtonVisible(nbCancel), c.edit);
    EXPECT_EQ(dlg.DBNavigator1->ButtonVisible(nbDelete), c.del);
    // Typing follows the change bit only, so the add bit alone leaves the editors read-only.
    EXPECT_EQ(dlg.ESNAME->isReadOnly(), !c.typing);
    EXPECT_EQ(dlg.ESEX->isEnabled(), c.typing);
    EXPECT_EQ(dlg.EBorn->isReadOnly(), !c.typing);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, ContactDialogRights,
    ::testing::Values(DialogRightsCase{"All", {{kContacts, 1, 1, 1}}, true, true, true, true},
                      // Only adding: insert is offered, the editors take no typing.
                      DialogRightsCase{"AddOnly", {{kContacts, 1, 0, 0}}, true, false, false, false},
                      DialogRightsCase{"AddAndDelete", {{kContacts, 1, 0, 1}}, true, false, true, false},
                      // A role without the function has no rights here, as in the grid.
                      DialogRightsCase{"NotHeld", {}, false, false, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

// A user with only the add bit on clients gets the client dialog with the name, pick lists and
// dates locked, while DBEdit11 stays editable.
TEST_F(FrameTest, ClientDialogWithoutChangeRightStillTakesTheAmount)
{
    AddUser(QStringLiteral("u1"), QStringLiteral("用户一"), {{kClients, 1, 0, 0}});
    // Turns on custom field FLD3 with a caption. The dialog should then show its label and editor
    // and hide those of the fields left off.
    Exec(QStringLiteral("UPDATE xCstFld SET IsUse=1, Cap='来源' WHERE TID=1 AND Col='FLD3'"));
    LoginAs(QStringLiteral("u1"));
    TFrmClientEdit dlg;
    EXPECT_EQ(dlg.windowTitle(), "客户编辑");
    EXPECT_TRUE(dlg.EClientName->isReadOnly());
    EXPECT_FALSE(dlg.EsLevel->isEnabled());
    EXPECT_FALSE(dlg.EProvince->isEnabled());
    EXPECT_FALSE(dlg.DBEdit11->isReadOnly());
    EXPECT_FALSE(dlg.EINDATE->isEnabled());
    EXPECT_FALSE(dlg.ELDATE->isEnabled());
    // Pick lists from the dictionary; custom fields by their definitions.
    EXPECT_GT(dlg.EsLevel->count(), 0);
    EXPECT_EQ(dlg.EsLevel->findText(QStringLiteral("待收款客户")) >= 0, true);
    // Visibility only means something once the dialog is shown, so the label and editor checks
    // come after show().
    dlg.show();
    EXPECT_EQ(dlg.findChild<QLabel *>(QStringLiteral("Label13"))->text(), "来源");
    EXPECT_TRUE(dlg.findChild<QWidget *>(QStringLiteral("DBEdit3"))->isVisible());
    EXPECT_FALSE(dlg.findChild<QWidget *>(QStringLiteral("DBEdit4"))->isVisible());
    EXPECT_FALSE(dlg.findChild<QLabel *>(QStringLiteral("Label14"))->isVisible());
}

// The dialog is bound to the frame's own contact dataset, so the row inserted through it becomes
// the grid's current row.
TEST_F(FrameTest, NewContactTypedInTheDialogIsStored)
{
    const QString a = AddClient(QStringLiteral("甲公司"));
    LoginAdmin();
    OpenFrame();
    TFrmClientLinkEdit dlg(frame.get());
    dlg.DataSource1->SetDataSet(frame->CDS2);
    dlg.show();
    dlg.DBNavigator1->BtnClick(nbInsert);
    typeText(dlg.ESNAME, QStringLiteral("王小明"));
    // The sex editor is a combo box, so it is set by index rather than typed.
    dlg.ESEX->setCurrentIndex(dlg.ESEX->findText(QStringLiteral("女")));
    typeText(dlg.findChild<QLineEdit *>(QStringLiteral("EPhone")), QStringLiteral("13900001111"));
    dlg.DBNavigator1->BtnClick(nbPost);
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'|').toStdString();
    EXPECT_EQ(Value(QStringLiteral("SELECT SEX+'/'+Phone FROM ClientLink WHERE CID=%1 AND SNAME='王小明'").arg(a)),
              "女/13900001111");
    // The dialog moved the grid's dataset: the new contact is current, with its key.
    EXPECT_EQ(frame->CDS2->FieldByName(QStringLiteral("SNAME"))->AsString(), "王小明");
    EXPECT_FALSE(frame->CDS2->FieldByName(QStringLiteral("ID"))->IsNull());
}

// On an empty sale grid the amount editor is blank until insert fills in today's date and 0.
// "100*3" is worked out to 300 once editing finishes.
TEST_F(FrameTest, SaleDialogOnAnEmptyGridStartsATodaySale)
{
    AddClient(QStringLiteral("甲公司"));
    LoginAdmin();
    OpenFrame();
    ASSERT_TRUE(frame->CDS4->IsEmpty());
    TFrmClientSaleEdit dlg(frame.get());
    dlg.DataSource1->SetDataSet(frame->CDS4);
    dlg.show();
    EXPECT_TRUE(dlg.EsMoney->text().isEmpty());
    dlg.DBNavigator1->BtnClick(nbInsert);
    EXPECT_EQ(dlg.EsDate->date(), QDate::currentDate());
    EXPECT_EQ(dlg.EsMoney->text(), "0");
    EXPECT_FALSE(dlg.EIsKP->isChecked());
    dlg.EIsKP->click();
    dlg.EsMoney->setText(QStringLiteral("100*3"));
    // The amount is only taken up on editingFinished, which setText alone does not emit.
    emit dlg.EsMoney->editingFinished();
    dlg.DBNavigator1->BtnClick(nbPost);
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'|').toStdString();
    EXPECT_EQ(Value(QStringLiteral("SELECT sMoney FROM ClientSale")), "300");
    EXPECT_EQ(Value(QStringLiteral("SELECT IsKP FROM ClientSale")), "1");
}

// The follow-up dialog opened by a double click lists the client's contacts with the one added
// last first.
TEST_F(FrameTest, FollowUpDialogOffersTheContactsNewestFirst)
{
    const QString a = AddClient(QStringLiteral("甲公司"));
    AddContact(a, QStringLiteral("张三"));
    AddContact(a, QStringLiteral("李四"));
    LoginAdmin();
    OpenFrame();
    QStringList offered;
    QString caption;
    // The double click opens the dialog modally; it is read and closed from inside.
    QTimer::singleShot(0, [&] {
        if (auto *dlg = qobject_cast<TFrmClientRecEdit *>(QApplication::activeModalWidget())) {
            caption = dlg->windowTitle();
            for (int i = 0; i < dlg->EPeople->count(); ++i)
                offered << dlg->EPeople->itemText(i);
            dlg->close();
        }
    });
    frame->View3DblClick();
    EXPECT_EQ(caption, "跟进记录");
    EXPECT_EQ(offered, (QStringList{"李四", "张三"}));
}

} // namespace
