/*
 * Maps class names to factories and builds a form from its name alone. Registering, removing,
 * querying and creating all use the same hash under one mutex, so they may be called from
 * different threads. Creation takes a copy of the factory under the lock and runs it afterwards.
 * PageClassNames is a separate fixed list that never consults the hash, so a name in it may still
 * have no factory.
 */
#include "uFormRegistry.h"

#include <QHash>
#include <QMutex>

namespace {

QMutex g_lock;

// Hands out a reference to the shared hash, so callers must hold g_lock for as long as they use
// it.
QHash<QString, TFormFactory>& registry()
{
    // Built on the first call, so a registration made during static initialisation elsewhere still
    // finds a constructed hash.
    static QHash<QString, TFormFactory> r;
    return r;
}

} // namespace

void RegisterFormClass(const QString& className, TFormFactory factory)
{
    QMutexLocker l(&g_lock);
    registry().insert(className, std::move(factory));
}

void UnregisterFormClass(const QString& className)
{
    QMutexLocker l(&g_lock);
    registry().remove(className);
}

bool IsFormClassRegistered(const QString& className)
{
    QMutexLocker l(&g_lock);
    return registry().contains(className);
}

QStringList RegisteredFormClasses()
{
    QMutexLocker l(&g_lock);
    QStringList names = registry().keys();
    // QHash returns its keys in no defined order; sorting gives the same list for the same
    // registrations.
    names.sort();
    return names;
}

QWidget* CreateRegisteredForm(const QString& className)
{
    TFormFactory f;
    {
        // The lock ends with this block, before the factory runs. The mutex is not recursive, so a
        // form whose constructor used the registry would otherwise deadlock.
        QMutexLocker l(&g_lock);
        // An unknown name yields an empty std::function, which the test below turns into nullptr.
        f = registry().value(className);
    }
    return f ? f() : nullptr;
}

const QStringList& PageClassNames()
{
    static const QStringList names{
        // start-up, sign-in and main window
        QStringLiteral("TfrmShortcutLauncher"), QStringLiteral("TfrmShortcutConfig"), QStringLiteral("TfrmWelcome"),
        // foundation
        QStringLiteral("TfrmConfigParam"), QStringLiteral("TfrmClinicConfig"),
        // registration and outpatient encounter
        QStringLiteral("TfrmNowClinicRecord"), QStringLiteral("TfrmClincReg"), QStringLiteral("TfrmClincRegFee"),
        // prescriptions and templates
        QStringLiteral("TfrmSelectTemplate"), QStringLiteral("TfrmCaseHistoryTemplate"),
        QStringLiteral("TfrmRecipeTemplate"), QStringLiteral("TfrmTcmRecipeTemplate"),
        // drug catalogue and stock
        QStringLiteral("TfrmInBills"), QStringLiteral("TfrmOutBills"), QStringLiteral("TfrmInventory"),
        QStringLiteral("TfrmCheckBills"), QStringLiteral("TfrmDrug"), QStringLiteral("TfrmChineseDrug"),
        // fee items, charging and income
        QStringLiteral("Tfrm_clinic_charge"), QStringLiteral("TfrmDrugSaleRecord"),
        QStringLiteral("TfrmLabExamination"), QStringLiteral("TfrmAccessoryExamination"),
        QStringLiteral("TfrmOtherExpenses"), QStringLiteral("TfrmClinicRecord"),
        QStringLiteral("Tfrm_clinic_transaction_detail"), QStringLiteral("TfrmClinicIncomeStatD"),
        QStringLiteral("TfrmClinicIncomeStatYM"), QStringLiteral("Tfrmdict_medical"),
        // online consultation
        QStringLiteral("TfrmOnlineClinic"), QStringLiteral("TfrmMsgList"),
        // accounts, practitioners and institution
        QStringLiteral("TfrmSubAccountMgr"), QStringLiteral("TfrmAccountMgr"), QStringLiteral("TfrmPersonalInfo"),
        QStringLiteral("TfrmDoctorAuth"), QStringLiteral("TfrmAccountSecurity"), QStringLiteral("TfrmInstitutionAuth"),
    };
    return names;
}

#include "ufrmShortcutConfig.h"
#include "ufrmShortcutLauncher.h"
#include "ufrmWelcome.h"

void RegisterShellForms()
{
    // The key is written out because the template cannot derive it from T. It must match the
    // spelling in PageClassNames exactly, as the lookup is case-sensitive.
    RegisterFormClass<TfrmShortcutLauncher>(QStringLiteral("TfrmShortcutLauncher"));
    RegisterFormClass<TfrmShortcutConfig>(QStringLiteral("TfrmShortcutConfig"));
    RegisterFormClass<TfrmWelcome>(QStringLiteral("TfrmWelcome"));
}
