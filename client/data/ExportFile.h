#pragma once
// Writing an export so that a failure never costs the user his old file. The content goes
// to a temporary file beside the target; the writer's own reader checks that what reached
// the disk is complete; the file gets the old file's permissions (a new one the user's usual
// mode) and only then takes the target's name. Every failure is one Chinese sentence with
// its cause (磁盘已满, 没有写入权限, 文件被占用 ...) and the system's text after it.

#include <QString>

#include <cstdint>
#include <functional>
#include <span>

#include "wire/result.h"

// The cause of a failed file operation as the user reads it, followed by the system's text
// in parentheses: "磁盘已满 (No space left on device)".
QString FileErrorText(int errnoValue);

class TExportFile {
public:
    // Checks the target (a read-only file, a file another program holds open, a folder that
    // does not exist or cannot be written are refused before anything is written) and
    // creates the temporary file beside it.
    static wire::Result<TExportFile> Open(const QString &target);

    TExportFile(TExportFile &&other) noexcept;
    TExportFile &operator=(TExportFile &&) = delete;
    TExportFile(const TExportFile &) = delete;
    ~TExportFile(); // removes the temporary file unless it was committed

    // The temporary file, for writers that open files by name.
    const QString &TempPath() const { return m_temp; }
    // Writes the whole content to the temporary file.
    wire::Result<void> Write(std::span<const std::uint8_t> content);
    // Flushes the temporary file to the disk, lets `verify` read it back, sets its
    // permissions and renames it over the target. On failure the target is untouched.
    wire::Result<void> Commit(const std::function<wire::Result<void>(const QString &)> &verify);

private:
    TExportFile(QString target, QString temp) : m_target(std::move(target)), m_temp(std::move(temp)) {}
    QString m_target;
    QString m_temp; // empty once committed or moved from
};

// A failure text for content that did not reach the disk whole (the writer's reader found
// it cut short); detail says what was missing.
wire::Error IncompleteFileError(const QString &detail);
