#pragma once
// The rules of a client's contacts, follow-ups and sales, each for one dataset, all reading
// the current client (its ID for the statements, its owner for the owner check and its name
// for the log rows).

#include "RecordRules.h"

class TDetailRules : public TRecordRules {
public:
    TDetailRules(TClientDataSet *DataSet, const TCurrentClient &Client) : TRecordRules(DataSet), m_client(Client) {}

    void BeforeDelete() override;

protected:
    // Table, log type and log message of a deletion.
    virtual QString Table() const = 0;
    virtual QString LogType() const = 0;
    virtual QString LogMessage() const;
    // " WHERE ID=" + the row's ID + " AND CID=" + the client's ID.
    QString RowCondition() const;
    // New rows belong to the current client.
    void SetClient();
    void CheckOwner() const;

    const TCurrentClient &m_client;
};

class TContactRules : public TDetailRules {
public:
    using TDetailRules::TDetailRules;

    // Runs after every post (the follow-ups' contact pick list follows the contacts).
    std::function<void()> OnContactsChanged;

    void NewRecord() override;
    void BeforePost() override;
    void AfterPost() override;

    QString PostSql() const;
    // The query that finds another contact with one of this row's numbers; empty when the
    // row has none.
    QString NumberCheckSql() const;

protected:
    QString Table() const override { return QStringLiteral("ClientLink"); }
    QString LogType() const override { return QStringLiteral("删联系人"); }
    QString LogMessage() const override;
};

struct TFollowUpOptions {
    // How the insert names the recorder column ("GPeople"; the query frame writes "GPEOPLE").
    QString RecorderColumn = QStringLiteral("GPeople");
};

class TFollowUpRules : public TDetailRules {
public:
    TFollowUpRules(TClientDataSet *DataSet, const TCurrentClient &Client, TFollowUpOptions Options = {})
        : TDetailRules(DataSet, Client), m_options(std::move(Options)) {}

    // The contact pick list of the follow-ups; a new follow-up proposes its first name.
    QStringList People;

    void NewRecord() override;
    void BeforePost() override;

    QString PostSql() const;

protected:
    QString Table() const override { return QStringLiteral("ClientRec"); }
    QString LogType() const override { return QStringLiteral("删跟进记录"); }

private:
    TFollowUpOptions m_options;
};

class TSaleRules : public TDetailRules {
public:
    using TDetailRules::TDetailRules;

    void NewRecord() override;
    void BeforePost() override;

    QString PostSql() const;

protected:
    QString Table() const override { return QStringLiteral("ClientSale"); }
    QString LogType() const override { return QStringLiteral("删成单记录"); }
};

// Copies the contacts into the scratch dataset (so the contacts' cursor stays where it is)
// and answers the name of every contact, in the contacts' order.
QStringList ContactNames(const TClientDataSet &Contacts, TClientDataSet &Scratch);
