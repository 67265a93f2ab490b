#include "AppStart.h"

#include <QApplication>
#include <QMainWindow>

#include <memory>

#include "data/UnitDM.h"
#include "data/UnitGlobal.h"

bool RunLogin()
{
    const QString spec = qEnvironmentVariable("CRMDESK_LOGIN");
    const int colon = spec.indexOf(':');
    if (colon < 0)
        return false;
    QString user = spec.left(colon).trimmed().toLower().remove('\'');
    QString pass = spec.mid(colon + 1).trimmed().remove('\'');
    if (user.isEmpty() || pass.isEmpty())
        return false;
    TClientDataSet CDS(QStringLiteral("CDS"));
    DoGetProc(QStringLiteral("PP_Login"), QVariantList{user, pass}, &CDS, 1);
    if (!CDS.Active()) {
        qWarning("连接错误,请重试");
        return false;
    }
    if (!ApplyLoginRow(CDS, pass)) {
        qWarning("账号密码错误");
        return false;
    }
    DM->InitData();
    return true;
}

int RunCrmDesk(int argc, char **argv)
{
    InitFormats();
    Global = new TGlobal;
    QApplication app(argc, argv);
    Global->Title = Global->ProjectName + '[' + GetFileVersionStr(ExecutablePath()) + ']';
    DM = new TDM;

    // Until the main window of the next issue exists, a placeholder stands in for it.
    auto FrmMain = std::make_unique<QMainWindow>();
    FrmMain->setObjectName(QStringLiteral("FrmMain"));
    FrmMain->setWindowTitle(Global->Title);
    FrmMain->hide();

    if (!RunLogin()) {
        FrmMain.reset();
        delete DM;
        DM = nullptr;
        delete Global;
        Global = nullptr;
        return 0;
    }
    FrmMain->show();
    const int rc = app.exec();
    FrmMain.reset();
    delete DM;
    DM = nullptr;
    delete Global;
    Global = nullptr;
    return rc;
}
