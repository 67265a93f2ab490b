/*
 * Builds the main window as a tab control whose pages host working frames, plus a last page for
 * change of user, exit and change of password. Init runs on each non-spontaneous show and after a
 * successful change of user. It frees the previous user's frames, shows each gated page only when
 * DM->CheckAuth grants its function, places new frames and initialises the query frame. Gated
 * frames load their data later, from Page1Change, whenever their page becomes current.
 */
#include "UnitFrmMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFormLayout>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTabWidget>
#include <QTranslator>
#include <QVBoxLayout>

#include <algorithm>

#include "UnitFrmLogin.h"
#include "admin/UnitFrameLog.h"
#include "admin/UnitFrameSET.h"
#include "admin/UnitFrameSmsLog.h"
#include "admin/UnitFrameUser.h"
#include "clients/UnitFrameClient.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"
#include "data/UnitTool.h"
#include "query/UnitFrameClientQ.h"
#include "widgets/Slot.h"

namespace {

// Runs Init of the frame hosted by a page; pages without a frame are left alone.
template <class Frame> void initFrameOn(QWidget *page) {
    // Only direct children are searched, so a frame is found only where placeFrame put one; a
    // hidden page has none and nothing runs.
    if (auto *frame = page->findChild<Frame *>(QString(), Qt::FindDirectChildrenOnly))
        frame->Init();
}

} // namespace

TFrmMain::TFrmMain(QWidget *parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QStringLiteral("CRM"));
    placeOnScreen();
    setWindowState(Qt::WindowMaximized);
    buildControls();
    FormCreate();
}

// As a QObject child the translator would otherwise be deleted by the base destructor, which runs
// after m_localizerData is destroyed; when DevChs.sys was missing this deletes null and does
// nothing.
TFrmMain::~TFrmMain() {
    // Before the bytes it reads from go.
    delete cxLocalizer1;
}

void TFrmMain::placeOnScreen() {
    // Where no window manager maximises the window (a bare X server, some desktops), it
    // opens at this normal size: large enough for the frames' toolbars, centred.
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Example: an area of 1920x1040 gives 85% as 1632x884, which lies between the 1024x700 floor
    // and the area, and a top left of (143,77) centres it.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    const QSize size = QSize(1024, 700).expandedTo(area.size() * 0.85);
    const QSize fitted = size.boundedTo(area.size()).expandedTo(QSize(1024, 700));
    QPoint topLeft = area.center() - QPoint(fitted.width() / 2, fitted.height() / 2);
    // On an area smaller than 1024x700 the floor wins over the bound, so these clamps keep the top
    // left corner on screen and the window runs past the right and bottom edges.
    topLeft.setX(std::max(topLeft.x(), area.left()));
    topLeft.setY(std::max(topLeft.y(), area.top()));
    setGeometry(QRect(topLeft, fitted));
}

// The margin-free layout lets the one frame placed on the page fill it; crmshots uses the object
// name in its picture names.
QWidget *TFrmMain::addPage(const char *name, const QString &caption) {
    auto *page = new QWidget(Page1);
    page->setObjectName(QString::fromLatin1(name));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Page1->addTab(page, caption);
    return page;
}

void TFrmMain::buildControls() {
    Page1 = new QTabWidget(this);
    Page1->setObjectName(QStringLiteral("Page1"));
    Page1->setDocumentMode(true);
    setCentralWidget(Page1);

    Tab1 = addPage("Tab1", QStringLiteral("客户查询"));
    TabClient = addPage("TabClient", QStringLiteral("客户资料"));
    TabSET = addPage("TabSET", QStringLiteral("系统设置"));
    TabUser = addPage("TabUser", QStringLiteral("用户管理"));
    TabSmsLog = addPage("TabSmsLog", QStringLiteral("短信记录"));
    TabLog = addPage("TabLog", QStringLiteral("日志"));
    TabCommon = addPage("TabCommon", QStringLiteral("其他"));

    GroupBox1 = new QGroupBox(QStringLiteral("系统"), TabCommon);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    BtnChgUser = new QPushButton(QStringLiteral("更换用户"), GroupBox1);
    BtnChgUser->setObjectName(QStringLiteral("BtnChgUser"));
    BtnExit = new QPushButton(QStringLiteral("退出系统"), GroupBox1);
    BtnExit->setObjectName(QStringLiteral("BtnExit"));
    auto *sys = new QHBoxLayout(GroupBox1);
    sys->addWidget(BtnChgUser);
    sys->addWidget(BtnExit);
    sys->addStretch(1);

    GroupBox2 = new QGroupBox(QStringLiteral("更改密码"), TabCommon);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto makeEdit = [this](const char *name) {
        auto *e = new QLineEdit(GroupBox2);
        e->setObjectName(QString::fromLatin1(name));
        e->setEchoMode(QLineEdit::Password);
        e->setFixedWidth(200);
        return e;
    };
    auto makeLabel = [this](const char *name, const QString &text, QLineEdit *buddy) {
        auto *l = new QLabel(text, GroupBox2);
        l->setObjectName(QString::fromLatin1(name));
        l->setBuddy(buddy);
        return l;
    };
    EPASS1 = makeEdit("EPASS1");
    EPASS2 = makeEdit("EPASS2");
    EPASS3 = makeEdit("EPASS3");
    LPASS1 = makeLabel("LPASS1", QStringLiteral("原密码"), EPASS1);
    LPASS2 = makeLabel("LPASS2", QStringLiteral("新密码"), EPASS2);
    LPASS3 = makeLabel("LPASS3", QStringLiteral("密码验证"), EPASS3);
    BtnChgPass = new QPushButton(QStringLiteral("更改密码"), GroupBox2);
    BtnChgPass->setObjectName(QStringLiteral("BtnChgPass"));
    auto *pass = new QFormLayout(GroupBox2);
    pass->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
    pass->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    pass->addRow(LPASS1, EPASS1);
    pass->addRow(LPASS2, EPASS2);
    pass->addRow(LPASS3, EPASS3);
    pass->addRow(QString(), BtnChgPass);

    // The cast holds because addPage gave every page a QVBoxLayout.
    auto *common = static_cast<QVBoxLayout *>(TabCommon->layout());
    common->setContentsMargins(8, 8, 8, 8);
    common->setSpacing(8);
    common->addWidget(GroupBox1);
    common->addWidget(GroupBox2);
    common->addStretch(1);

    connect(BtnChgUser, &QPushButton::clicked, this, Slot([this] { BtnChgUserClick(); }));
    connect(BtnExit, &QPushButton::clicked, this, Slot([this] { BtnExitClick(); }));
    connect(BtnChgPass, &QPushButton::clicked, this, Slot([this] { BtnChgPassClick(); }));
}

void TFrmMain::FormCreate() {
    QFile localizer(Global->AppPath + QStringLiteral("DevChs.sys"));
    // A missing or unreadable file leaves cxLocalizer1 null and Qt's texts untranslated.
    if (!localizer.open(QIODevice::ReadOnly))
        return;
    // Loaded from its bytes: loading by name would also try other files beside it
    // ("DevChs.sys.qm", "DevChs.qm", ...).
    m_localizerData = localizer.readAll();
    cxLocalizer1 = new QTranslator(this);
    if (cxLocalizer1->load(reinterpret_cast<const uchar *>(m_localizerData.constData()),
                           int(m_localizerData.size())))
        QCoreApplication::installTranslator(cxLocalizer1);
}

void TFrmMain::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    // A window coming back from the task bar is not a new showing.
    if (!event->spontaneous())
        RunGuarded([this] { Init(); });
}

void TFrmMain::closeEvent(QCloseEvent *event) {
    QMainWindow::closeEvent(event);
    // Quitting ends the event loop even while other top-level windows are open, so closing this
    // window ends the program.
    QCoreApplication::quit();
}

void TFrmMain::freeFrame(QWidget *page) {
    const auto children = page->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    if (!children.isEmpty())
        delete children.first();
}

void TFrmMain::placeFrame(QWidget *page, QWidget *frame) {
    page->layout()->addWidget(frame);
}

void TFrmMain::Init() {
    setWindowTitle(Global->Title + QStringLiteral("---用户:") + Global->UNAME);
    // Hiding the current page and choosing Tab1 below change the current tab; with the handler
    // disconnected those changes do not Init frames that are being replaced. On the first Init the
    // connection is empty and nothing is disconnected.
    disconnect(m_page1Change);
    // What one user typed for a password change is never left for the next one.
    for (QLineEdit *e : {EPASS1, EPASS2, EPASS3})
        e->clear();

    // The last page, TabCommon, is skipped because its first direct child is GroupBox1, not a
    // frame; pages that held no frame are left as they are.
    for (int i = 0; i < Page1->count() - 1; ++i)
        freeFrame(Page1->widget(i));

    struct Gate {
        QWidget *page;
        const char *function;
        QWidget *(*create)(QWidget *page);
    };
    const Gate gates[] = {
        {TabSET, "权限设置", [](QWidget *p) -> QWidget * { return new TFrameSET(p); }},
        {TabUser, "用户管理", [](QWidget *p) -> QWidget * { return new TFrameUser(p); }},
        {TabClient, "客户资料", [](QWidget *p) -> QWidget * { return new TFrameClient(p); }},
        {TabSmsLog, "短信记录", [](QWidget *p) -> QWidget * { return new TFrameSmsLog(p); }},
        {TabLog, "日志", [](QWidget *p) -> QWidget * { return new TFrameLog(p); }},
    };
    for (const Gate &g : gates) {
        // A negative answer means the user lacks the function: for example a user without 日志 gets
        // TabLog hidden and no TFrameLog created.
        const bool visible = DM->CheckAuth(QString::fromUtf8(g.function)) >= 0;
        Page1->setTabVisible(Page1->indexOf(g.page), visible);
        // These frames load their lists when their tab is entered (Page1Change).
        if (visible)
            placeFrame(g.page, g.create(g.page));
    }

    // The query page is not gated and is initialised here, because it becomes current below while
    // Page1Change is still disconnected.
    auto *query = new TFrameClientQ(Tab1);
    placeFrame(Tab1, query);
    query->Init();

    Page1->setCurrentWidget(Tab1);
    m_page1Change = connect(Page1, &QTabWidget::currentChanged, this,
                            Slot([this](int index) { Page1Change(index); }));
}

// Tab1 and TabCommon match no branch: the query frame was initialised by Init and the last page
// holds no frame. Each entry into a gated page runs Init of its frame again.
void TFrmMain::Page1Change(int index) {
    QWidget *page = Page1->widget(index);
    if (page == TabSET)
        initFrameOn<TFrameSET>(page);
    else if (page == TabUser)
        initFrameOn<TFrameUser>(page);
    else if (page == TabClient)
        initFrameOn<TFrameClient>(page);
    else if (page == TabSmsLog)
        initFrameOn<TFrameSmsLog>(page);
    else if (page == TabLog)
        initFrameOn<TFrameLog>(page);
}

// A cancelled dialog leaves the window and Global as they were.
void TFrmMain::BtnChgUserClick() {
    if (TFrmLogin::Execute(this))
        Init();
}

void TFrmMain::BtnExitClick() {
    close();
}

void TFrmMain::BtnChgPassClick() {
    // The trimmed texts are written back, so the checks, the statement and Global->PASS all see
    // the same values.
    for (QLineEdit *e : {EPASS1, EPASS2, EPASS3})
        e->setText(e->text().trimmed());

    auto refuse = [](QLineEdit *focus, const char *message) {
        focus->setFocus();
        ShowMsg(QString::fromUtf8(message), true);
    };
    if (EPASS1->text().isEmpty())
        refuse(EPASS1, "请输入原密码");
    if (EPASS2->text().isEmpty())
        refuse(EPASS2, "请输入新密码");
    if (EPASS3->text().isEmpty())
        refuse(EPASS3, "请输入密码验证");
    if (EPASS1->text() != Global->PASS)
        refuse(EPASS1, "原密码错误");
    if (EPASS2->text() != EPASS3->text())
        refuse(EPASS3, "密码验证错误");

    // The new password is hashed on the server with HashBytes and md5, and the row is chosen by
    // the logged-in user's Global->UID.
    const QString sql = QStringLiteral("update Userinfo SET Pwd=HashBytes(") + SqlStr("md5") +
                        QStringLiteral(",") + SqlStr(EPASS2->text()) +
                        QStringLiteral(") WHERE ID=") + Global->UID;
    if (DoExecSql(sql) >= 0) {
        // The next change in this run is checked against the password now in force, kept
        // in the form a login keeps it (trimmed, without single quotes).
        Global->PASS = QString(EPASS2->text()).remove(u'\'');
        ShowMsg(QStringLiteral("操作成功"));
    } else {
        ShowMsg(QStringLiteral("操作失败"));
    }
}
