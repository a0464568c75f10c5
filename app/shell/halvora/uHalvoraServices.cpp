#include "uHalvoraServices.h"

#include "uFormRegistry.h"
#include "uGlobalVar.h"
#include "uHalvoraStart.h"
#include "uILogger.h"
#include "uRunConfigEntity.h"
#include "uShellSeams.h"
#include "ufrmClinicConfig.h"
#include "ufrmConfigParam.h"

void RegisterHalvoraForms()
{
    RegisterShellForms();
    RegisterFormClass<TfrmConfigParam>(QStringLiteral("TfrmConfigParam"));
    RegisterFormClass<TfrmClinicConfig>(QStringLiteral("TfrmClinicConfig"));
}

void RunSignInWindow()
{
    // The sign-in window joins here; until then nobody can sign in.
    Logger()->Error(QStringLiteral("RunSignInWindow: no sign-in window in this build"));
    RunConfig.isLogin = false;
}

void InstallHalvoraServices()
{
    SetConfigParamDialogHook([](int tag) { OpenConfigParamDialog(tag); });
    ShellSeams().CheckNewVersion = CheckPlatformVersion;
    ShellSeams().RunSignIn = RunSignInWindow;
}
