#pragma once
// The import menu items of the client data frame, and the import of user management, each in
// one call:
//
//   void TFrameClient::NN1Click() { if (RunClientImport(ImportKind::Clients, this)) initCDS(); }
//
// asks for the file (TDM::CheckImport), checks the required columns, imports the rows with
// the frame disabled, the busy cursor and a progress window whose cancel stops after the
// current row, shows the summary "成功[s],失败[f]" and, when rows failed, offers to save
// them beside the source. True when rows were read, so the caller reloads its list.

#include "data/ImportRows.h"

class QWidget;

bool RunClientImport(ImportKind kind, QWidget *frame);

// What the progress window and the messages call each kind: "客户", "联系人" ...
QString ImportKindCaption(ImportKind kind);
