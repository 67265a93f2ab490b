#pragma once
// The file version of an executable. The version is compiled into crmdesk as a small tagged
// record (see FileVersionRecord); GetFileVersionStr finds that record in any file, the way
// the version resource of a Windows executable is read.

#include <QByteArray>
#include <QString>

// "major.minor.release.build" of the file's version record; "" when the file has none or
// cannot be read.
QString GetFileVersionStr(const QString &FileName);

// The bytes of a version record for "a.b.c.d" (what the build places in the executable).
QByteArray FileVersionRecord(const QString &version);
