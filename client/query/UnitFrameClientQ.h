#pragma once
// TFrameClientQ: the work area of the tab "客户查询", the first thing every user sees after
// login. Seven tabs (Page1): the tree of client groups with the group's clients and, below
// them, the current client's details ("分组查询"); the contact search ("客户检索"); the
// follow-ups, sales, shares and favourites of the clients the user may see; the conversion
// statistics with their chart ("客户转化率").
//
// The frame is split by job: UnitFrameClientQUi.cpp builds the controls,
// UnitFrameClientQTree.cpp the tree and the pick lists, UnitFrameClientQCond.cpp the
// conditions (visibility and search), UnitFrameClientQResults.cpp the result tabs and
// UnitFrameClientQDetail.cpp the detail tabs. The record rules of the editable lists are
// those of client/clients, attached to this frame's datasets.

#include <QFrame>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "clients/RecordRules.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TClientDataSet;
class TClientRules;
class TContactRules;
class TConversionChart;
class TDateEdit;
class TFollowUpRules;
class TFrameLayout;
class TGridView;
class TSaleRules;
class TSplitterPane;

// Sets a flag for the length of a scope and puts its former value back.
struct TLoadingFlag {
    bool &flag;
    bool was;
    explicit TLoadingFlag(bool &f) : flag(f), was(f) { flag = true; }
    ~TLoadingFlag() { flag = was; }
};

// The record attached to each node of Tree1.
struct TNodeData {
    QString sql;    // condition fragment appended to the client query (" AND ..." or empty)
    QString Filter; // kept for saved layouts of the tree; no node sets it
    int IsSearch = 0; // 2: a group that runs the client query; 0: a heading
    int ID = 0;       // distinct per build, counted up in creation order from 0
};

class TFrameClientQ : public QFrame {
    Q_OBJECT

public:
    explicit TFrameClientQ(QWidget *parent = nullptr);
    ~TFrameClientQ() override;

    // Set-up of the whole frame for the user now in Global; lists the user's own clients.
    void Init();
    // The tree, every pick list, the custom-field pickers and the rights they gate.
    void CreateTree();
    // Runs the client query of the selected group (once per group in a row).
    void Tree1Click();
    // "重新初始化": reloads the reference data, then Init.
    void NINITClick();

    // The clients the user may see, as a condition.
    QString SqlLimit() const;
    // The conditions of the search controls on "客户检索"; trims the typed texts in place.
    QString SqlCst();

    void BtnS1Click();
    void BtnS2Click();
    void BtnS3Click();
    void BtnS4Click();
    void BtnS5Click();
    void BtnS6Click();
    void BtnS7Click();
    // "只保留一个联系人" switched on or off.
    void CheckBox1Click();

    // Makes the current row of CDS1 the current client and loads its five detail tabs.
    void CDS1AfterScroll();
    void View1SelectionChanged();
    void initCDS12();
    void initCDS13();
    void initCDS14();
    // The contact pick list of the follow-ups from the contacts.
    void CDS13PEOPLE();

    // Layout buttons: Sender is the button pressed ("保存布局" / "恢复布局" of a tab).
    void Btn1Click(QObject *Sender);
    void Btn2Click(QObject *Sender, bool fromButton = true);
    void BtnExport1Click(QObject *Sender);
    void BtnSendSMSClick(QObject *Sender);

    // Transfer of the selected clients to the user chosen in the box "转到" of "分组查询"
    // (BtnCHG) and of "客户检索" (BtnCHG2), with a reason and one history row per client moved.
    void BtnCHGClick();
    void BtnCHG2Click();
    // "加收藏" of "分组查询" (BtnFV) and of "客户检索" (Button1): Sender is the button.
    void BtnFVClick(QObject *Sender);
    // "移除所选" of "收藏客户".
    void Btn6DELClick();
    // "删除" of "分组查询": the selected clients, for administrators.
    void BtnDELClick();

    // Saved queries of "客户检索": the menu of "自定义" (BtnCST).
    void BtnCSTMouseUp();
    // "保存到公共个人自定义" (N1) and "保存到个人自定义" (N2): Sender is the item.
    void N1Click(QObject *Sender);
    // "管理自定义": the dialog of the user's own saved queries.
    void N3Click();
    // The query items of PopupMenu1 after CDSSQL.
    void SqlMemu();
    // Runs the saved query of a menu item (Sender) on "客户检索".
    void SqlMuClick(QObject *Sender);
    // The tag of a menu item: a saved query's ID, 0 for the fixed items.
    static qint64 Tag(const QAction *item);

    void View1DblClick();
    // The client detail window for the current row's ID of a result list.
    void DBLVIEW(TClientDataSet *CC);
    void View12DblClick();
    void View13DblClick();
    void View14DblClick();

    // Read-only views of the frame's state, for the tour and the tests.
    const TCurrentClient &CurrentClient() const { return m_client; }
    int PreviousNodeId() const { return PREID; }
    const TNodeData *NodeData(const QTreeWidgetItem *item) const;
    // Column lists behind CCST1 / CCST2 ("FLD3,FLD7,").
    const QString &ClientCstColumns() const { return FLD1; }
    const QString &ContactCstColumns() const { return FLD2; }
    // Index of the checked item of RadioGroup1 (0 "登记" ... 3 "联系人生日").
    int RadioGroup1ItemIndex() const;
    void SetRadioGroup1ItemIndex(int index);

    // ---- controls --------------------------------------------------------------------
    QTabWidget *Page1;
    QWidget *Tab1, *Tab2, *Tab3, *Tab4, *Tab5, *TabFav, *ClientZHL;

    // 分组查询
    QTreeWidget *Tree1;
    QMenu *PopupTree;
    QAction *NINIT;
    QSplitter *Splitter1;   // tree | list and details
    QSplitter *cxSplitter1; // list / details
    QPushButton *Btn1, *Btn2, *BtnS1, *BtnExport1, *BtnFV, *BtnDEL, *BtnCHG;
    QComboBox *EF, *EUSER, *EORG, *CCHGTO;
    QGroupBox *GroupBoxCHG;
    QLabel *LT, *LINFO1;
    TGridView *View1;
    QWidget *PanelB;
    QTabWidget *PageControl1;
    QWidget *TabSheet1, *TabSheet2, *TabSheet3, *TabSheet4, *Tab6;
    TGridView *View12, *View13, *View14, *View15, *View16;

    // 客户检索
    QLineEdit *EClientName, *ESNAME, *ELINK, *EsMemo, *ECST1, *ECST2;
    QComboBox *CUNAME, *CsLevel, *CsType, *CconsultType, *CTrade, *COrgName, *CProvince, *CCity;
    QComboBox *CCST1, *CCST2, *CCHGTO2;
    TDateEdit *Date1, *Date2;
    QGroupBox *RadioGroup1;
    QButtonGroup *RadioGroup1Items;
    QPushButton *BtnS2, *BtnCST, *BtnSendSMS, *Button1, *Btn12, *Btn22, *BtnExport2, *BtnCHG2;
    QCheckBox *CheckBox1;
    QGroupBox *GroupBoxCHG2;
    QLabel *LT2, *LINFO2;
    QMenu *PopupMenu1;
    QAction *N1, *N2, *N3, *N4;
    TGridView *View2;

    // 跟进信息, 成单信息, 共享检索, 收藏客户
    QComboBox *CUSER3, *CUSER4, *CUSER5_1, *CUSER5_2, *CUSER6;
    TDateEdit *DATE3_1, *DATE3_2, *Date4_1, *Date4_2;
    QLineEdit *EGPEOPLE3, *E4GPEOPLE, *EF6;
    QPushButton *BtnS3, *BtnS4, *BtnS5, *BtnS6, *Btn6DEL, *BtnSendSMS6;
    QPushButton *Btn13, *Btn23, *Btn14, *Btn24, *Btn15, *Btn25, *Btn16, *Btn26;
    QPushButton *BtnExport3, *BtnExport4, *BtnExport5, *BtnExport6;
    TGridView *View3, *View4, *View5, *View6;

    // 客户转化率
    TDateEdit *DATE7_1, *DATE7_2;
    QPushButton *BtnS7, *BtnExport7;
    QLabel *LZHL;
    TGridView *cxGridDBTableView1, *cxGridDBTableView2;
    QSplitter *SplitterZHL;
    TConversionChart *ChartZHL;

    // ---- datasets --------------------------------------------------------------------
    TClientDataSet *CDS1, *CDS2, *CDS3, *CDS4, *CDS5, *CDS6, *CDS7, *CDS8;
    TClientDataSet *CDS12, *CDS13, *CDS14, *CDS15, *CDS16, *CDSTMP;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // UnitFrameClientQTransfer.cpp
    void transfer(TGridView *view, QComboBox *target, void (TFrameClientQ::*refresh)());

    // UnitFrameClientQUi.cpp
    void buildTab1();
    QWidget *buildTab1Toolbar();
    void buildDetailPages();
    void buildTab2();
    QWidget *buildSearchForm();
    void buildListTabs();
    void buildConversionTab();
    void connectHandlers();
    // A tab of Page1 with a toolbar row above its grid.
    QWidget *addResultTab(const char *name, const QString &caption, QWidget *toolbar, QWidget *body);

    // UnitFrameClientQTree.cpp
    QTreeWidgetItem *addNode(QTreeWidgetItem *parent, const QString &caption, int IsSearch,
                             const QString &sql, int imagePair);
    void fillPickLists();
    void fillCstPickers();
    void applyTreeRights();

    // UnitFrameClientQ.cpp
    void applyGridRights();

    // UnitFrameClientQDetail.cpp
    QString currentKey() const;
    void loadDetail(const QString &sql, TClientDataSet *ds);

    int PREID = -1;
    QString FLD1;
    QString FLD2;
    // Client ids already shown while "只保留一个联系人" filters CDS2.
    QSet<QString> CDS2_TS;
    // Node records by ID; released when the tree is cleared.
    std::vector<std::unique_ptr<TNodeData>> m_nodes;

    TCurrentClient m_client;
    std::unique_ptr<TClientRules> m_clientRules;
    std::unique_ptr<TContactRules> m_contactRules;
    std::unique_ptr<TFollowUpRules> m_recRules;
    std::unique_ptr<TSaleRules> m_saleRules;
    // Btn1/Btn2: the list, the detail views and the pane sizes.
    std::unique_ptr<TFrameLayout> m_layout1;
    // The other pairs of layout buttons, one grid each ("客户资料查询2" ... "客户资料查询6").
    struct TabLayout {
        QPushButton *save;
        QPushButton *restore;
        std::unique_ptr<TFrameLayout> layout;
    };
    std::vector<TabLayout> m_tabLayouts;
    TSplitterPane *m_panelB = nullptr;
    TSplitterPane *m_treeWidth = nullptr;
    QString m_loadedKey;
    bool m_loading = false;
};
