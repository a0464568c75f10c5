#pragma once
// The process-wide state of a program: the signed-in user and institution,
// the run mode, the platform addresses, the token and the user's rights.
// Filled at start-up and at sign-in; read everywhere. Worker threads write
// only RunMode, the tokens and the doctor's busy flag, which are guarded.
//
// The texts that worker threads read (institution, user, server addresses,
// versions; see TRunConfigSnapshot) are TSharedText: the user-interface
// thread assigns and reads them as plain QStrings, and every assignment also
// publishes the value under one lock. Worker threads never read those fields
// directly: they take RunConfig.Snapshot(), a copy of all of them made under
// that lock. A sign-in that assigns several of them holds a
// TRunConfigUpdate meanwhile, so a snapshot never mixes two sign-ins.
#include <QHash>
#include <QMutex>
#include <QString>

#include <atomic>

// A text that worker threads may write while the user-interface thread reads.
class TGuardedText {
public:
    QString get() const { QMutexLocker l(&m_lock); return m_value; }
    void set(const QString& v) { QMutexLocker l(&m_lock); m_value = v; }
    void clear() { set(QString()); }
private:
    mutable QMutex m_lock;
    QString m_value;
};

// A short state text that a worker thread may write while the user-interface
// thread reads it (the doctor's busy flag, which the order list's thread
// clears when it ends a consultation). Every read and write holds its lock;
// it reads and compares like the QString it holds.
class TGuardedState : private TGuardedText {
public:
    TGuardedState() = default;
    TGuardedState(const TGuardedState&) = delete;
    TGuardedState& operator=(const TGuardedState&) = delete;
    TGuardedState& operator=(const QString& v) { set(v); return *this; }
    TGuardedState& operator=(const char* v) { set(QString::fromUtf8(v)); return *this; }
    operator QString() const { return get(); }
    using TGuardedText::get;
    using TGuardedText::set;
    using TGuardedText::clear;
    QString trimmed() const { return get().trimmed(); }
    friend bool operator==(const TGuardedState& a, const QString& b) { return a.get() == b; }
    friend bool operator==(const TGuardedState& a, QLatin1String b) { return a.get() == b; }
    friend bool operator==(const TGuardedState& a, const char* b) { return a.get() == QString::fromUtf8(b); }
    friend bool operator!=(const TGuardedState& a, const QString& b) { return !(a == b); }
    friend bool operator!=(const TGuardedState& a, QLatin1String b) { return !(a == b); }
    friend bool operator!=(const TGuardedState& a, const char* b) { return !(a == b); }
};

using TWindowHandleValue = quintptr;

// A text of RunConfig that worker threads read. Only the user-interface
// thread assigns it (and reads it as the QString it is); each assignment
// publishes a copy under the lock of RunConfig, which Snapshot() reads.
class TSharedText : public QString {
public:
    TSharedText() = default;
    TSharedText(const TSharedText& other) : QString(other) {}
    TSharedText& operator=(const TSharedText& v) { return *this = static_cast<const QString&>(v); }
    TSharedText& operator=(const QString& v);
    TSharedText& operator=(QString&& v);
    TSharedText& operator=(QLatin1String v) { return *this = QString(v); }
    TSharedText& operator=(const char* v) { return *this = QString::fromUtf8(v); }
    void clear() { *this = QString(); }
    // The published value, for any thread.
    QString shared() const;

private:
    friend struct TRunConfig;
    friend class TRunConfigUpdate;
    void publish();
    QString m_published; // guarded by the lock of RunConfig
};

// The texts of RunConfig that worker threads read, copied at one moment.
struct TRunConfigSnapshot {
    QString InstitutionCode;
    QString InstitutionName;
    QString InstitutionId;
    QString NowLoginUserID;
    QString NowLoginDoctorID;
    QString NowDoctor_loginName;
    QString NowDoctor_UserName;
    QString DoctorIdNumber;
    QString Platform_server;
    QString Sync_Server;
    QString Prescription_Server;
    QString Platform_EMRServer;
    QString DBVersion;
    QString DBServerId;
    QString appVersion;
};

// Held on the user-interface thread while several shared texts change
// together (a sign-in): their new values are published at once when the
// outermost update ends.
class TRunConfigUpdate {
public:
    TRunConfigUpdate();
    ~TRunConfigUpdate();
    TRunConfigUpdate(const TRunConfigUpdate&) = delete;
    TRunConfigUpdate& operator=(const TRunConfigUpdate&) = delete;
};

struct TRunConfig {
    QString appPath;                 // program folder, with a trailing separator
    std::atomic<int> RunMode{0};     // 1 online, 2 offline
    QString PrintName;
    int PrintNum = 0;
    QString IsPreview;
    TSharedText InstitutionCode;
    TSharedText InstitutionName;
    QString Client_Id;
    TSharedText InstitutionId;
    TSharedText DoctorIdNumber;
    QString InstitutionCertificationState;
    QString DoctorCertificationState;
    TSharedText NowLoginUserID;
    TSharedText NowLoginDoctorID;
    TSharedText NowDoctor_loginName;
    TSharedText NowDoctor_UserName;
    QString NowLoginDoctor_code;
    QString divisionCode;
    QString Doctor_expertLevel;
    QString divisionName;
    QString DefaultPicPath;
    TSharedText Platform_server;
    TSharedText Sync_Server;
    TSharedText Prescription_Server;
    TSharedText Platform_EMRServer;
    QString SMTP_Host;
    int SMTP_Port = 0;
    QString SMTP_UserName;
    QString SMTP_Password;           // never logged or shown
    QString MQ_HostName;
    QString MQ_HostPort;
    QString DBServerIP;
    QString DBServerPort;
    TGuardedText Token;              // platform access token, header "token"; never logged
    QString patientRealName;
    QString visitsRecordAuth;
    QString isOnline;
    QString supportOnlineVisits;
    QString supportPicTextVisits;
    QString supportPrivateDoctor;
    QString supportVideoVisits;
    QString supportVoiceVisits;
    TGuardedState visits_state;      // "Y" while the doctor is in a consultation; any thread
    QString region_code;
    QString region_longitude;
    QString region_latitude;
    QString legal_account;
    bool isLegalPerson = false;
    bool isLogin = false;
    TGuardedText Ry_Token;           // chat-service token; never logged
    int IsDebug = 0;
    QString doctor_signature_url;
    QString institution_signature_url;
    QString default_pharmacist_name;
    QString default_pharmacist_code;
    QString default_pharmacist_signature_url;
    QString default_pharmacist_card_no;
    QHash<QString, bool> authority;  // rights of the signed-in user by menu caption
    TSharedText appVersion;
    TSharedText DBVersion;
    QString PrivateKeyStr;           // never logged or stored
    std::atomic<TWindowHandleValue> MainWindowHandle{0};
    TSharedText DBServerId;
    bool AutoDispendDrug = false;
    bool TakeOrderWndIsOpen = false;
    bool TcmRecipeIsOpen = false;

    // Back to the empty start state (texts empty, numbers 0, flags false).
    void Clear();

    // The shared texts as published, copied under one lock: for any thread.
    TRunConfigSnapshot Snapshot() const;
};

extern TRunConfig RunConfig;
