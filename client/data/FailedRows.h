#pragma once
// The rows an import could not store, saved beside its source as "<name>-失败.xlsx": the
// source's columns as read, plus "失败原因". The user corrects those rows and imports the
// file again.

#include <QString>

#include "data/ImportRows.h"
#include "wire/result.h"

class TImportTable;

QString FailedRowsPath(const QString &sourcePath);

wire::Result<void> WriteFailedRows(const QString &path, const TImportTable &table,
                                   const std::vector<TImportRun::Failure> &failures);
