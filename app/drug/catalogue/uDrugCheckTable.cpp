#include "uDrugCheckTable.h"

#include "uModalHost.h"

#include <QPointer>

int RunDrugChecks(const std::vector<TDrugCheck>& checks)
{
    for (int i = 0; i < int(checks.size()); ++i) {
        const TDrugCheck& c = checks[i];
        if (c.pass && !c.pass()) {
            QPointer<QWidget> focus(c.focus);
            ShowMsgBox(c.message, QStringLiteral("操作提示"), 1, 0);
            if (focus && focus->isEnabled() && focus->isVisibleTo(focus->window()))
                focus->setFocus();
            return i;
        }
        if (c.copy)
            c.copy();
    }
    return -1;
}
