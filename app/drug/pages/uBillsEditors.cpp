// The list pages' 新增 and 修改 open the bill editors through this opener.
#include "ufrmBillsEdit.h"
#include "ufrmCheckBillsEdit.h"
#include "ufrmBillsList.h"
#include "ufrmInBillsEdit.h"
#include "ufrmOutBillsEdit.h"
#include "uModalHost.h"

#include <QPointer>

// Registers one callback that builds the editor for the bill kind the list page asks for, runs it
// modally and then disposes of it.
void InstallBillsEditors()
{
    TfrmBillsList::SetEditorOpener([](QWidget* parent, TfrmBillsList::Kind kind, int AddFlag, const QString& id) {
        // Guarded, because the dialog may be destroyed while its modal loop runs; the pointer then
        // reads null and the cleanup is skipped.
        QPointer<QDialog> dlg;
        switch (kind) {
        case TfrmBillsList::InBills: {
            auto* f = new TfrmInBillsEdit(parent);
            f->SetAddFlag(AddFlag);
            f->SetNowBillsId(AddFlag == 1 ? QString() : id);
            dlg = f;
            break;
        }
        case TfrmBillsList::OutBills: {
            auto* f = new TfrmOutBillsEdit(parent);
            f->SetAddFlag(AddFlag);
            f->SetNowBillsId(AddFlag == 1 ? QString() : id);
            dlg = f;
            break;
        }
        case TfrmBillsList::CheckBills: {
            auto* f = new TfrmCheckBillsEdit(parent);
            f->SetAddFlag(AddFlag);
            f->SetNowCheckBillsId(AddFlag == 1 ? QString() : id);
            dlg = f;
            break;
        }
        }
        // Flag and id must be set by now, since the first showEvent of the stock-in and stock-out
        // editors reads them.
        ExecModal(dlg);
        if (dlg) dlg->deleteLater();
    });
}
