#pragma once
// Reads the conformance corpus: cases of client statements with what each
// must produce. Format (lines starting "-- " are directives or comments):
//
//   -- name: what the case shows            starts a case
//   -- as: LOGIN [PASSWORD]                  who logs in (admin / 807219 by default)
//   -- call: GetSql | ExecSql | GetValue | GetProc NAME
//   -- expect: rows N | changes N | value X | error [fragment]
//   -- expect-column: COL = v1 | v2 | ...    that column of the rows, in order
//   -- expect-row: COL=v; COL=v              some row holds all these cells
//   -- check: STATEMENT => VALUE             a GetValue after the case, as the administrator
//   -- check-login: LOGIN PASSWORD => N      rows PP_Login answers after the case
//   STATEMENT                                one request per line, verbatim
//
// Every line of a case is one request, sent as it stands (blanks included);
// the expectation applies to the last, the earlier ones must succeed. For
// GetProc a line holds the arguments, separated by " | ".

#include <cstdint>
#include <string>
#include <vector>

#include "wire/result.h"

namespace qm::conformance {

enum class Call { GetSql, ExecSql, GetValue, GetProc };

struct Expectation {
    enum class Kind { Rows, Changes, Value, Error } kind = Kind::Rows;
    std::int64_t count = 0; // Rows, Changes
    std::string text;       // Value: the value shown; Error: a fragment of sErr
};

struct CellMatch {
    std::string column;
    std::string value;
};

struct Check {
    std::string statement; // a GetValue, or the login name for a login check
    std::string password;  // login checks only
    std::string expected;
    bool login = false;
};

struct CorpusCase {
    std::string name;
    int line = 0; // of the "-- name:" line
    std::string login = "admin";
    std::string password = "807219";
    Call call = Call::GetSql;
    std::string procName;
    Expectation expect;
    std::string columnName; // expect-column
    std::vector<std::string> columnValues;
    std::vector<std::vector<CellMatch>> rowMatches; // expect-row
    std::vector<Check> checks;
    std::vector<std::string> requests;
};

// The cases of a corpus text; an error names the line that is wrong.
wire::Result<std::vector<CorpusCase>> parseCorpus(const std::string &text);

wire::Result<std::vector<CorpusCase>> readCorpus(const std::string &path);

// The statements of a fixture file: one request per line, comments and
// blank lines skipped.
wire::Result<std::vector<std::string>> readStatements(const std::string &path);

// A gtest-safe name: letters and digits, the rest as "_".
std::string testName(const std::string &caseName);

} // namespace qm::conformance
