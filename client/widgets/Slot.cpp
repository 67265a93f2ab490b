// The guarded runner behind Slot().

#include "Slot.h"

#include <QString>

#include <exception>

#include "data/Abort.h"
#include "data/UnitTool.h"

// EAbort counts as an intended stop and shows nothing. Any other exception shows its message once.
// Every end other than a normal return gives false.
bool RunGuarded(const std::function<void()> &fn)
{
    try {
        fn();
        return true;
    } catch (const EAbort &) {
        return false;
    } catch (const std::exception &e) {
        Prompts().showMessage(QStringLiteral("信息"), QString::fromUtf8(e.what()));
    } catch (...) {
        Prompts().showMessage(QStringLiteral("信息"), QStringLiteral("未知错误"));
    }
    return false;
}
