/*
 * Turns the last error on a SQLite connection into an Error. The message is SQLite's own text, and
 * the error kind comes from the primary result code, with plain SQLITE_ERROR further split by its
 * text.
 */
#include "engine_error.h"

#include <string_view>

namespace qm::sqlite {

wire::Error engineError(sqlite3 *db) {
    using wire::ErrorCode;
    wire::Error error{sqlite3_errmsg(db)};
    const std::string_view text = error.message;
    // Masking with 0xff reduces an extended code to its primary one, e.g. SQLITE_CONSTRAINT_UNIQUE
    // is handled as SQLITE_CONSTRAINT.
    switch (sqlite3_extended_errcode(db) & 0xff) {
    case SQLITE_CONSTRAINT: error.code = ErrorCode::Constraint; break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: error.code = ErrorCode::Busy; break;
    case SQLITE_MISMATCH: error.code = ErrorCode::Conversion; break; // the tsql_* functions
    case SQLITE_INTERRUPT: error.code = ErrorCode::Timeout; break;
    case SQLITE_ERROR:
        // SQLITE_ERROR covers every fault of a statement; its text tells them apart.
        if (text.starts_with("no such "))
            error.code = ErrorCode::UnknownName;
        else if (text.find("syntax error") != std::string_view::npos)
            error.code = ErrorCode::Syntax;
        break;
    // Any other code keeps whatever code the Error was constructed with.
    default: break;
    }
    return error;
}

} // namespace qm::sqlite
