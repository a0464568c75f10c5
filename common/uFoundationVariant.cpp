/*
 * Holds one process-wide settings value behind a read-write lock, hands out copies of it, and
 * builds presets that start from the defaults and override selected fields. A scope object swaps
 * another value in and puts the earlier one back when destroyed.
 */
#include "uFoundationVariant.h"

#include <QReadWriteLock>

namespace {
QReadWriteLock g_lock;
TFoundationVariant& current()
{
    // Built on the first call; callers hold g_lock for as long as they use the reference.
    static TFoundationVariant v;
    return v;
}
} // namespace

TFoundationVariant FoundationVariant()
{
    QReadLocker l(&g_lock);
    return current();
}

void SetFoundationVariant(const TFoundationVariant& variant)
{
    QWriteLocker l(&g_lock);
    current() = variant;
}

TFoundationVariant HalvoraVariant()
{
    return TFoundationVariant();
}

TFoundationVariant SyncServiceVariant()
{
    TFoundationVariant v;
    v.requestAttempts = 3;
    v.offlineSwitch = false;
    v.computerNameHeader = false;
    v.logExchangeText = false;
    v.firstAttemptNumber = 0;
    v.jsonKeepsEmptyStructures = true;
    v.journal = false;
    v.openQueryDoublesBackslashes = false;
    v.logStatementText = false;
    v.pictureKeepsFormat = true;
    v.picturePlainNames = true;
    v.base64DecodeStripsLineBreaks = false;
    v.serviceDescription =
        QStringLiteral("Qirun云医疗数据同步服务程序，如果禁用此服务，则Qirun云医疗的某些功能无法正常使用。");
    v.logFolder = QStringLiteral("Synclog");
    return v;
}

TFoundationVariant UpdaterVariant()
{
    TFoundationVariant v;
    v.requestAttempts = 1;
    v.offlineSwitch = false;
    v.computerNameHeader = false;
    v.getTimeoutMs = 6000;
    v.reLoginOn401 = false;
    v.requestFailureBoxes = true;
    v.journal = false;
    v.dataVisitPool = QStringLiteral("MyConn");
    v.logLevelFilter = false;
    return v;
}

TFoundationVariantScope::TFoundationVariantScope(const TFoundationVariant& variant) : m_previous(FoundationVariant())
{
    SetFoundationVariant(variant);
}

TFoundationVariantScope::~TFoundationVariantScope()
{
    // Nested scopes must end in reverse order: if the outer one ended first, the inner one would
    // later bring the outer's variant back.
    SetFoundationVariant(m_previous);
}
