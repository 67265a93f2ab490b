#pragma once
// User management, the tab "用户管理": the users in one editable grid whose handlers send every
// insert, change and deletion as a statement on UserInfo; a reset to the default password, the
// import from a spreadsheet and its template, export and the grid's layout. Passwords are
// stored only as the database's MD5 digest of their text.
//
// Init runs on every visit to the tab. A row added in the grid is stored at once but keeps a
// null ID until the list is loaded again; until then it can be neither changed nor deleted.

#include "GridFrame.h"

class QLineEdit;
class TClientDataSet;

class TFrameUser : public TGridFrame {
    Q_OBJECT

public:
    explicit TFrameUser(QWidget *parent = nullptr);

    // Loads the departments, roles and search roles and offers their names in the grid,
    // restores the layout, then lists the users.
    void Init();
    // Lists the users whose name or login name contains the search text (all when it is
    // empty), newest first, and empties the search box.
    void initCDS();

private:
    void Button4Click() { initCDS(); }
    void BtnSearchClick() { initCDS(); }
    void BtnPassClick();
    void BtnIn1Click();
    void BtnTpl1Click();

    void CDSNewRecord(TClientDataSet *DataSet);
    void CDSBeforeEdit(TClientDataSet *DataSet);
    void CDSBeforePost(TClientDataSet *DataSet);
    void CDSBeforeDelete(TClientDataSet *DataSet);

    // Loads the three name lists; a list whose load fails keeps what it held.
    void loadNameLists();
    void fillNameColumns();

    QPushButton *Button4 = nullptr;
    QPushButton *BtnPass = nullptr;
    QPushButton *BtnIn1 = nullptr;
    QPushButton *BtnTpl1 = nullptr;
    QPushButton *BtnSearch = nullptr;
    QLineEdit *Edit1 = nullptr;

    TClientDataSet *CDS1 = nullptr; // departments
    TClientDataSet *CDS2 = nullptr; // roles
    TClientDataSet *CDS3 = nullptr; // search roles
};
