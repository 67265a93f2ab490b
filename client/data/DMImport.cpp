// TDM::CheckImport: the file dialog and the first sheet of the chosen file in ADO1.
#include "data/SheetReader.h"
#include "data/UnitDM.h"
#include "data/UnitTool.h"

bool TDM::CheckImport()
{
    const QString path =
        Prompts().openFile(QStringLiteral("打开"), OpenDialog1Filter, GetSpecialDir(CSIDL_PERSONAL));
    if (path.isEmpty())
        return false;
    ADO1.Close();
    if (auto failed = ReadFirstSheet(path, ADO1)) {
        ShowMsg(SheetErrorMessage(*failed));
        return false;
    }
    return true;
}
