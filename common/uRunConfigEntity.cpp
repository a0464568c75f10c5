/*
 * Keeps two copies of each shared text: the QString the assigning thread works with, and a
 * published one for other threads. An assignment changes the first and then publishes it, at once
 * or, while a TRunConfigUpdate is open on that thread, when the outermost update ends. One lock
 * covers all published copies, which is what lets Snapshot() read a matching set. The nesting
 * depth and the list of waiting texts belong to the thread, so an open update does not change what
 * other threads read.
 */
#include "uRunConfigEntity.h"

#include <QList>

TRunConfig RunConfig;

namespace {

QMutex g_sharedLock;                            // guards every published value
thread_local int g_updateDepth = 0;             // TRunConfigUpdate nesting of this thread
// Non-null exactly while g_updateDepth is above 0; publish() relies on that and does not test it.
// It holds bare pointers, so a text assigned during an update must outlive that update.
thread_local QList<TSharedText*>* g_pending = nullptr; // assigned meanwhile

} // namespace

TSharedText& TSharedText::operator=(const QString& v)
{
    // The base operator is named explicitly; a plain assignment here would call this operator
    // again without end.
    QString::operator=(v);
    publish();
    return *this;
}

TSharedText& TSharedText::operator=(QString&& v)
{
    QString::operator=(std::move(v));
    publish();
    return *this;
}

void TSharedText::publish()
{
    if (g_updateDepth > 0) {
        // A text is listed once however often it is assigned. Its value is read only when the
        // update ends, so the last assignment is the one published.
        if (!g_pending->contains(this))
            g_pending->append(this);
        return;
    }
    QMutexLocker l(&g_sharedLock);
    m_published = *this;
}

QString TSharedText::shared() const
{
    if (g_updateDepth > 0)
        return *this; // the thread in the middle of an update sees its own values
    QMutexLocker l(&g_sharedLock);
    return m_published;
}

TRunConfigUpdate::TRunConfigUpdate()
{
    // Only the step from 0 to 1 creates the list; a nested update, such as the one in Clear(),
    // joins the list of the outer one.
    if (g_updateDepth++ == 0)
        g_pending = new QList<TSharedText*>;
}

TRunConfigUpdate::~TRunConfigUpdate()
{
    if (--g_updateDepth > 0)
        return;
    {
        // The lock is held across the whole loop. Taking it per text would let a snapshot fall
        // between two copies and mix old and new values.
        QMutexLocker l(&g_sharedLock);
        for (TSharedText* t : *g_pending)
            t->m_published = *t;
    }
    delete g_pending;
    g_pending = nullptr;
}

TRunConfigSnapshot TRunConfig::Snapshot() const
{
    // The thread in the middle of an update (the only one that assigns these
    // texts) sees its own values; every other thread the published ones.
    const bool own = g_updateDepth > 0;
    // Returns a reference into the published copy, so it may be called only once the lock below is
    // held.
    auto pick = [own](const TSharedText& t) -> const QString& { return own ? t : t.m_published; };
    QMutexLocker l(&g_sharedLock);
    TRunConfigSnapshot s;
    s.InstitutionCode = pick(InstitutionCode);
    s.InstitutionName = pick(InstitutionName);
    s.InstitutionId = pick(InstitutionId);
    s.NowLoginUserID = pick(NowLoginUserID);
    s.NowLoginDoctorID = pick(NowLoginDoctorID);
    s.NowDoctor_loginName = pick(NowDoctor_loginName);
    s.NowDoctor_UserName = pick(NowDoctor_UserName);
    s.DoctorIdNumber = pick(DoctorIdNumber);
    s.Platform_server = pick(Platform_server);
    s.Sync_Server = pick(Sync_Server);
    s.Prescription_Server = pick(Prescription_Server);
    s.Platform_EMRServer = pick(Platform_EMRServer);
    s.DBVersion = pick(DBVersion);
    s.DBServerId = pick(DBServerId);
    s.appVersion = pick(appVersion);
    return s;
}

// Inside an outer update the emptied shared texts stay unpublished until that one ends. The
// atomics and the guarded texts take no part in the update and change immediately, one by one.
void TRunConfig::Clear()
{
    TRunConfigUpdate update; // the shared texts go empty together
    appPath.clear();
    RunMode = 0;
    PrintName.clear();
    PrintNum = 0;
    IsPreview.clear();
    InstitutionCode.clear();
    InstitutionName.clear();
    Client_Id.clear();
    InstitutionId.clear();
    DoctorIdNumber.clear();
    InstitutionCertificationState.clear();
    DoctorCertificationState.clear();
    NowLoginUserID.clear();
    NowLoginDoctorID.clear();
    NowDoctor_loginName.clear();
    NowDoctor_UserName.clear();
    NowLoginDoctor_code.clear();
    divisionCode.clear();
    Doctor_expertLevel.clear();
    divisionName.clear();
    DefaultPicPath.clear();
    Platform_server.clear();
    Sync_Server.clear();
    Prescription_Server.clear();
    Platform_EMRServer.clear();
    SMTP_Host.clear();
    SMTP_Port = 0;
    SMTP_UserName.clear();
    SMTP_Password.clear();
    MQ_HostName.clear();
    MQ_HostPort.clear();
    DBServerIP.clear();
    DBServerPort.clear();
    Token.clear();
    patientRealName.clear();
    visitsRecordAuth.clear();
    isOnline.clear();
    supportOnlineVisits.clear();
    supportPicTextVisits.clear();
    supportPrivateDoctor.clear();
    supportVideoVisits.clear();
    supportVoiceVisits.clear();
    visits_state.clear();
    region_code.clear();
    region_longitude.clear();
    region_latitude.clear();
    legal_account.clear();
    isLegalPerson = false;
    isLogin = false;
    Ry_Token.clear();
    IsDebug = 0;
    doctor_signature_url.clear();
    institution_signature_url.clear();
    default_pharmacist_name.clear();
    default_pharmacist_code.clear();
    default_pharmacist_signature_url.clear();
    default_pharmacist_card_no.clear();
    authority.clear();
    appVersion.clear();
    DBVersion.clear();
    PrivateKeyStr.clear();
    MainWindowHandle = 0;
    DBServerId.clear();
    AutoDispendDrug = false;
    TakeOrderWndIsOpen = false;
    TcmRecipeIsOpen = false;
}
