/*
 * Connects the program's pages and services to the shared shell before the event loop starts. Page
 * classes go into the form registry under their names, and function hooks are filled so that shell
 * code can open the parameter dialog, check the version, run the sign-in and create messaging
 * threads. main() calls the form registration first, then the service installation, and only then
 * runs the program. The sign-in hook reports its outcome through the shared flag
 * RunConfig.isLogin, not through a return value.
 */
#include "uHalvoraServices.h"

#include "uAccountServices.h"
#include "uFormRegistry.h"
#include "uGlobalVar.h"
#include "uHalvoraStart.h"
#include "uILogger.h"
#include "uRunConfigEntity.h"
#include "uShellSeams.h"
#include "ufrmClinicConfig.h"
#include "ufrmClincReg.h"
#include "ufrmClincRegFee.h"
#include "ufrmConfigParam.h"
#include "ufrmBillsEdit.h"
#include "ufrmdict_medical.h"
#include "ufrmBillsList.h"
#include "ufrmInventory.h"
#include "ufrmDrugSaleRecord.h"
#include "ufrmChineseDrug.h"
#include "ufrmDrug.h"
#include "uFeeItemPage.h"
#include "ufrmLogin.h"
#include "ufrmNowClinicRecord.h"
#include "ufrmRecipeTemplate.h"
#include "ufrmSelectTemplate.h"
#include "uModalHost.h"
#include "uOnlineClinic.h"
#include "uOrderMessagingThreads.h"

void RegisterHalvoraForms()
{
    RegisterShellForms();
    RegisterFormClass<TfrmConfigParam>(QStringLiteral("TfrmConfigParam"));
    RegisterFormClass<TfrmClinicConfig>(QStringLiteral("TfrmClinicConfig"));
    RegisterFormClass<TfrmClincReg>(QStringLiteral("TfrmClincReg"));
    RegisterFormClass<TfrmClincRegFee>(QStringLiteral("TfrmClincRegFee"));
    RegisterFormClass<TfrmNowClinicRecord>(QStringLiteral("TfrmNowClinicRecord"));
    RegisterFormClass<TfrmSelectTemplate>(QStringLiteral("TfrmSelectTemplate"));
    RegisterFormClass<TfrmRecipeTemplate>(QStringLiteral("TfrmRecipeTemplate"));
    RegisterFormClass<TfrmInventory>(QStringLiteral("TfrmInventory"));
    RegisterFormClass<TfrmInBills>(QStringLiteral("TfrmInBills"));
    RegisterFormClass<TfrmOutBills>(QStringLiteral("TfrmOutBills"));
    RegisterFormClass<TfrmCheckBills>(QStringLiteral("TfrmCheckBills"));
    InstallBillsEditors();
    RegisterFormClass<TfrmDrugSaleRecord>(QStringLiteral("TfrmDrugSaleRecord"));
    RegisterFormClass<TfrmOnlineClinic>(QStringLiteral("TfrmOnlineClinic"));
    RegisterFormClass<TfrmDrug>(QStringLiteral("TfrmDrug"));
    RegisterFormClass<TfrmChineseDrug>(QStringLiteral("TfrmChineseDrug"));
    RegisterFormClass<Tfrmdict_medical>(QStringLiteral("Tfrmdict_medical"));
    RegisterFormClass<TfrmAccessoryExamination>(QStringLiteral("TfrmAccessoryExamination"));
    RegisterFormClass<TfrmOtherExpenses>(QStringLiteral("TfrmOtherExpenses"));
}

// Clears the flag before the form opens, so a value left from an earlier session cannot pass for a
// new sign-in. On acceptance nothing is set here: the flag keeps whatever value it was given while
// the form was open.
void RunSignInWindow()
{
    RunConfig.isLogin = false;
    TfrmLogin form;
    // Only an accepted sign-in opens the main window.
    if (ExecModal(&form) != QDialog::Accepted)
        RunConfig.isLogin = false;
}

void InstallHalvoraServices()
{
    SetConfigParamDialogHook([](int tag) { OpenConfigParamDialog(tag); });
    ShellSeams().CheckNewVersion = CheckPlatformVersion;
    ShellSeams().RunSignIn = RunSignInWindow;
    // Each call builds a new object and hands its ownership to the caller through the unique_ptr.
    MainLifeSeams().CreateMessagingThreads = [] { return std::make_unique<TOrderMessagingThreads>(); };
    InstallAccountServices();
}
