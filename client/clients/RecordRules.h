#pragma once
// The record rules of clients and of their contacts, follow-ups and sales. A rules object
// is attached to one dataset and takes over its new-record, before-post, after-post and
// before-delete handlers: it runs the owner check, validates, builds the statement, sends it
// and either lets the local change stand or aborts it (the row stays in insert or edit with
// the user's values; a refused owner check cancels). Every single deletion writes one row
// to the operation log.
//
// The rules know nothing of the screen around them. A frame (the client data frame, the
// query frame, the detail window) hands them its dataset, the current client and what to
// run when a list must be reloaded; the few statement forms in which the frames differ are
// options.

#include <QString>
#include <QStringList>

#include <functional>

class TClientDataSet;

// The client whose contacts, follow-ups and sales are shown: its ID and owner as text, "0"
// when there is none, and the list whose current row it is.
struct TCurrentClient {
    QString CID = QStringLiteral("0");
    QString CUID = QStringLiteral("0");
    TClientDataSet *List = nullptr; // not owned

    // Text of ClientName of the list's current row (written into deletion log rows).
    QString ClientName() const;
    void Clear()
    {
        CID = QStringLiteral("0");
        CUID = QStringLiteral("0");
    }
};

// A key of the list's current row: its ID; "<none>" for a closed or empty list, "<new>" for a
// row being inserted or one without ID. Frames load a client's details once per key.
QString CurrentRowKey(const TClientDataSet *List);

// One row of the operation log for the logged-in user; the result is ignored.
void LogDeletion(const QString &sType, const QString &Msg);

class TRecordRules {
public:
    explicit TRecordRules(TClientDataSet *DataSet);
    virtual ~TRecordRules();
    TRecordRules(const TRecordRules &) = delete;
    TRecordRules &operator=(const TRecordRules &) = delete;

    TClientDataSet *DataSet() const { return m_ds; }

    // Runs after a new row was posted, so that the list is loaded again and the row gets
    // the key the server gave it.
    std::function<void()> OnReload;

    // The handlers, public so a frame or a test can run one directly.
    virtual void NewRecord() = 0;
    virtual void BeforePost() = 0;
    virtual void AfterPost();
    virtual void BeforeDelete() = 0;

protected:
    bool Inserting() const;
    // Display text of a field of the current row.
    QString Text(const QString &field) const;
    // The same as an SQL literal (SqlStr in quote form).
    QString Q(const QString &field) const;
    // q(FLD1) "," ... q(FLD10) "," for inserts; "FLD1=" q(FLD1) "," ... for updates.
    QString CustomValues() const;
    QString CustomAssignments() const;
    // "null" for an empty text, else the quoted text.
    QString DateOrNull(const QString &field) const;

private:
    TClientDataSet *m_ds; // not owned
};
