#include "AppStart.h"

#include <QApplication>

#include <memory>

#include "data/UnitDM.h"
#include "data/UnitGlobal.h"
#include "data/UnitTool.h"
#include "import/ImportCommand.h"
#include "shell/UnitFrmLogin.h"
#include "shell/UnitFrmMain.h"
#include "widgets/QtPrompts.h"
#include "widgets/Style.h"

namespace {

// The session object lives from before the application object to after it.
struct GlobalLifetime {
    ~GlobalLifetime()
    {
        delete Global;
        Global = nullptr;
    }
};

// The data module goes before the application object does.
struct DataModuleLifetime {
    ~DataModuleLifetime()
    {
        delete DM;
        DM = nullptr;
    }
};

} // namespace

int RunCrmDesk(int argc, char **argv)
{
    // "--import" and "--help" run without a window.
    if (auto code = RunImportCommand(argc, argv))
        return *code;
    InitFormats();
    Global = new TGlobal;
    GlobalLifetime globalLifetime;
    QApplication app(argc, argv);
    ApplyStyle(app);
    QtPrompts prompts;
    PromptsScope promptsScope(prompts);
    Global->Title = Global->ProjectName + '[' + GetFileVersionStr(ExecutablePath()) + ']';
    DM = new TDM;
    DataModuleLifetime dataModuleLifetime;

    auto FrmMain = std::make_unique<TFrmMain>();
    FrmMain->hide();

    if (!TFrmLogin::Execute())
        return 0;
    FrmMain->show();
    return app.exec();
}
