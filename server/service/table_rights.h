#pragma once
// Which function rights open a change of which table: the one table of the
// server's write rules. Each row names the table, the kind of change and,
// where the screens that send it differ, the columns; the first row that
// fits decides. A change is allowed when the user holds any of the row's
// grants; administrators hold every right.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "principal.h"
#include "tsql/translator.h"

namespace qm {

// The function ids of the role editor and the names the client checks.
enum Function : int {
    kSystemSettings = 1, // "权限设置"
    kUserAdmin = 2,      // "用户管理"
    kClients = 3,        // "客户资料"
    kContacts = 4,       // "客户联系人"
    kFollowUps = 5,      // "客户跟进"
    kSales = 7,          // "客户成单"
    kSharing = 8,        // "客户共享"
    kTransfer = 9,       // "客户转移"
    kPublicQueries = 10, // "公共查询定义"
    kSendSms = 11,       // "发送短信"
    kImport = 12,        // "导入"
    kBatchChange = 15,   // "批量修改"
    kConversion = 17,    // "客户转化率"
};

std::string_view functionName(int function);

// One right: the function held (bit 0), or one of its bits 1 add, 2 change,
// 4 delete as the client reads them (a function the role lacks reads as -1,
// every bit set: the query frame's grids then allow all three).
struct Grant {
    int function;
    int bit = 0;
};

// Whether `who` may make the change `facts` describes; when not, the text
// the user reads, naming the table and the right.
std::optional<std::string> refusedChange(const Principal &who, const StatementFacts &facts);

} // namespace qm
