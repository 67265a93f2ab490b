#pragma once
// TFrameClient: the work area of the tab "客户资料". The user's clients in View1 and,
// below a splitter, the current client's contacts, follow-ups, sales, shares and transfer
// history; a toolbar with layouts, the search, import, templates, export and the batch
// change. The main window runs Init on every visit to its tab, so the lists reload each
// time; the client detail window hosts a second instance and runs InitDetail.
//
// The record rules live in ClientRules / DetailRules and the dialogs in UnitFrmClient*:
// this frame only wires them to its datasets and grids.

#include <QFrame>
#include <QStringList>

#include <memory>

#include "RecordRules.h"

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QTabWidget;
class TClientDataSet;
class TClientRules;
class TContactRules;
class TDBMemo;
class TDataSource;
class TFollowUpRules;
class TFrameLayout;
class TGridView;
class TSaleRules;
class TSplitterPane;

class TFrameClient : public QFrame {
    Q_OBJECT

public:
    explicit TFrameClient(QWidget *parent = nullptr);
    ~TFrameClient() override;

    // Set-up, then the user's client list.
    void Init();
    // Set-up, then the one client with this ID.
    void InitDetail(const QString &ID);

    void initCDS();
    void initCDS2();
    void initCDS3();
    void initCDS4();
    void initCDS5();
    void initCDS5_2();
    void initCDS6();
    void initCDS_Detail(const QString &ID);
    // Makes the current row of CDS the current client and loads its detail tabs.
    void CDSAfterScroll();
    // The contact pick list of the follow-ups from the contacts.
    void CDS3PEOPLE();

    // Handlers (run through the slot guard when a control starts them).
    void Btn1Click();
    void Btn2Click(bool fromButton = true);
    void Btn3Click();
    void BtnExport1Click(QAction *item);
    void BtnTpl1Click();
    void Button1Click();
    void View1DblClick();
    void View2DblClick();
    void View3DblClick();
    void View4DblClick();
    void View1SelectionChanged();
    void CDS5AfterPost();

    const TCurrentClient &CurrentClient() const { return m_client; }
    // Column names behind the items of ComboBox1, in the same order.
    const QStringList &BatchColumns() const { return FLD1; }

    // ---- controls --------------------------------------------------------------------
    QWidget *P1;
    QPushButton *Btn1, *Btn2, *Btn3, *BtnIn1, *BtnTpl1, *BtnExport1, *Button1;
    QLineEdit *EF, *Edit1;
    QComboBox *ComboBox1;
    TGridView *View1, *View2, *View3, *View4, *View5, *View6;
    QSplitter *cxSplitter1;
    QWidget *PanelB;
    QTabWidget *Page1;
    QWidget *Tab2, *Tab3, *Tab4, *Tab5, *Tab6;
    QMenu *PopupMenu1, *PopupMenu2;
    QAction *NN1 = nullptr, *NN2 = nullptr, *NN3 = nullptr, *NN4 = nullptr;
    QAction *N1, *N2, *N3, *N4;
    TDBMemo *V3sContent;

    // ---- datasets --------------------------------------------------------------------
    TClientDataSet *CDS, *CDS2, *CDS3, *CDS4, *CDSTMP, *CDS5, *CDSSHARE, *CDS6;

private:
    void buildToolbar();
    void buildViews();
    void buildDetailPages();
    void initControls();
    void initImportMenu();
    void NN1Click();
    void NN2Click();
    void NN3Click();
    void NN4Click();
    void applyRights();
    // A key of the current client row: its ID, or a mark for a new or missing row.
    QString currentKey() const;
    // Statements of the detail loads end in the client's ID; the views go to their first row.
    void loadDetail(const QString &sql, TClientDataSet *ds);

    TCurrentClient m_client;
    QStringList FLD1;
    std::unique_ptr<TClientRules> m_clientRules;
    std::unique_ptr<TContactRules> m_contactRules;
    std::unique_ptr<TFollowUpRules> m_recRules;
    std::unique_ptr<TSaleRules> m_saleRules;
    std::unique_ptr<TFrameLayout> m_layout;
    TDataSource *m_recSource;
    QString m_loadedKey;
    bool m_loading = false;
    TSplitterPane *m_panelB;
};
