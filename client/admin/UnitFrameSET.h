#pragma once
// The settings frame of the tab "系统设置": five pages over the reference data that every
// desk loads at login. "组别部门": roles, search roles and departments; "权限组设置": the
// function rights of each role; "查询组设置": the members of each search role; "自定义": the
// dictionary and the captions of the custom fields; "系统参数": the system settings and the
// reassignment of clients between users.
//
// Init runs on every visit to the tab and starts again on the first page; each page loads
// its lists whenever it is entered (Page1Change). The implementation is split by page:
// UnitFrameSETRole.cpp, UnitFrameSETGroup.cpp, UnitFrameSETCst.cpp, UnitFrameSETSetting.cpp.

#include <QFrame>
#include <QMetaObject>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TClientDataSet;
class TGridView;

class TFrameSET : public QFrame {
    Q_OBJECT

public:
    explicit TFrameSET(QWidget *parent = nullptr);
    ~TFrameSET() override;

    // Fills the department and user lists of the settings page from the data module, then
    // makes the first page current and loads it.
    void Init();

private:
    // One half of the custom field captions: client fields (TID 1) or contact fields (TID 2).
    struct TCstHalf {
        int TID = 0;
        TClientDataSet *CDS = nullptr;
        TGridView *Grid = nullptr;
        QLineEdit *Edit = nullptr;
        QCheckBox *IsUse = nullptr;
        QPushButton *Button = nullptr;
    };

    void buildTab1();
    void buildTabRole();
    void buildTabSRole();
    void buildTabCst();
    QWidget *buildCstHalf(TCstHalf &half, const QString &title, const char *suffix);
    void buildTabSETTING();
    TClientDataSet *addDataSet(const char *name);
    // A grid view on the dataset: an editable list (new-item row, navigator with insert,
    // delete, post and cancel), or a read-only one without group-by box and navigator.
    enum class GridKind { EditableList, ReadOnly };
    static TGridView *makeGrid(QWidget *parent, const char *name, TClientDataSet *ds,
                               GridKind kind);
    // Loads a list whose after-scroll handler shows the details of its current row: the
    // handler is detached while the list loads and the row whose field reads s (the first
    // row when s is empty) becomes current, then the handler is attached again.
    static void loadMaster(TClientDataSet *ds, const QString &sql, const QString &field,
                           const QString &s, std::function<void()> afterScroll);

    void Page1Change();

    // ---- roles and rights (UnitFrameSETRole.cpp) ----
    void initRole();
    void initCDSP2(const QString &s);
    void CDSP2AfterScroll();
    void BtnSaveP2Click();
    void BtnSELClick(QPushButton *Sender);

    // ---- search roles, departments, members (UnitFrameSETGroup.cpp) ----
    void initSRole();
    void initOrg();
    void initCDSSRole1(const QString &s);
    void initCDSSRole2(const QString &s);
    void CDSSRole1AfterScroll();
    void BtnSRoleDClick(QPushButton *Sender);

    // ---- dictionary and custom fields (UnitFrameSETCst.cpp) ----
    void initDict();
    void initCDSCst(const QString &s);
    void initCDSCst1(const QString &s);
    void initCst(TCstHalf &half, const QString &s);
    void cstAfterScroll(TCstHalf &half);
    void cstUpdate(TCstHalf &half);
    void CDSCstAfterScroll() { cstAfterScroll(m_cst); }
    void CDSCst1AfterScroll() { cstAfterScroll(m_cst1); }
    void BtnCstClick() { cstUpdate(m_cst); }
    void BtnUpdCst1Click() { cstUpdate(m_cst1); }

    // ---- settings and reassignment (UnitFrameSETSetting.cpp) ----
    void fillLists();
    void showSettings();
    void BtnSETTINGClick();
    void BtnActClick();
    void EActUserID2Change();
    void Button2Click();

    QTabWidget *Page1 = nullptr;
    QWidget *Tab1 = nullptr;
    QWidget *TabRole = nullptr;
    QWidget *TabSRole = nullptr;
    QWidget *TabCst = nullptr;
    QWidget *TabSETTING = nullptr;
    QMetaObject::Connection m_page1Change;

    // Datasets, children of the frame.
    TClientDataSet *CDSROLE = nullptr;
    TClientDataSet *CDSSRole = nullptr;
    TClientDataSet *CDSOrg = nullptr;
    TClientDataSet *CDSP2 = nullptr;
    TClientDataSet *CDSRoleFunc = nullptr;
    TClientDataSet *CDSSROLE1 = nullptr;
    TClientDataSet *CDSSROLE2 = nullptr;
    TClientDataSet *CDS_xSRoleD = nullptr;
    TClientDataSet *CDSDict = nullptr;
    TClientDataSet *CDSCst = nullptr;
    TClientDataSet *CDSCst1 = nullptr;
    TClientDataSet *CDS = nullptr;

    // "组别部门"
    TGridView *ViewRole = nullptr;
    TGridView *ViewSRole = nullptr;
    TGridView *ViewOrg = nullptr;

    // "权限组设置": the box of function n is Check[n] (Check[0] unused); the "增", "删", "改"
    // boxes of the functions 3, 4, 5 and 7 are Flags[n][0..2], null for the others.
    TGridView *Grid2 = nullptr;
    std::array<QCheckBox *, 18> Check{};
    std::array<std::array<QCheckBox *, 3>, 18> Flags{};
    QPushButton *Button1 = nullptr;
    QPushButton *BtnSaveP2 = nullptr;
    QPushButton *BtnSELALL = nullptr;
    QPushButton *BtnSELNONE = nullptr;

    // "查询组设置"
    TGridView *Grid3 = nullptr;
    TGridView *View1 = nullptr;
    QPushButton *BtnSRoleD = nullptr;
    QPushButton *BtnSRoleD1 = nullptr;

    // "自定义"
    TGridView *ViewDICT = nullptr;
    TCstHalf m_cst;  // EUpdCst, CCstIsUse, BtnUpdCst over CDSCst in GridCst
    TCstHalf m_cst1; // EUpdCst1, CCst1IsUse, BtnUpdCst1 over CDSCst1 in GridCst1

    // "系统参数"
    QLineEdit *EWSULOGIN = nullptr;
    QLineEdit *EWSPASS = nullptr;
    QLineEdit *EMAXREC = nullptr;
    QPushButton *BtnSETTING = nullptr;
    QComboBox *EActOrg = nullptr;
    QLineEdit *EActDay = nullptr;
    QComboBox *EActUserID = nullptr;
    QPushButton *BtnAct = nullptr;
    QComboBox *EActUserID2 = nullptr;
    QComboBox *EActUserID1 = nullptr;
    QPushButton *Button2 = nullptr;
    TGridView *cxGridDBTableView1 = nullptr;
};
