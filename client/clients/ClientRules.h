#pragma once
// The rules of a client list: new-row defaults, the checks before a post, the INSERT and
// UPDATE statements (with the outstanding amount "待收款金额" as a number), the DELETE
// with its log row. The client data frame uses them as they are; the query frame's list
// adds the stricter field checks (RequireFields).

#include "RecordRules.h"

struct TClientRuleOptions {
    // The query frame's list: a client whose level contains "待收款" needs an amount, and
    // the seven fields from the name to the trade must not be empty.
    bool RequireFields = false;
};

class TClientRules : public TRecordRules {
public:
    TClientRules(TClientDataSet *DataSet, TClientRuleOptions Options = {});

    void NewRecord() override;
    void BeforePost() override;
    void BeforeDelete() override;

    // The statement a post of the current row sends (after the checks).
    QString PostSql() const;
    QString DeleteSql() const;

private:
    void CheckFields() const;
    // The outstanding amount as the number the field holds, or "null".
    QString Amount() const;
    // " AND UUID=" + the user's id for users who are not administrators.
    static QString OwnerCondition();

    TClientRuleOptions m_options;
};
