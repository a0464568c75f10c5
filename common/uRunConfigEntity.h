#pragma once
// The process-wide state of a program: the signed-in user and institution,
// the run mode, the platform addresses, the token and the user's rights.
// Filled at start-up and at sign-in; read everywhere. Worker threads write
// only RunMode and the tokens, which are guarded.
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

using TWindowHandleValue = quintptr;

struct TRunConfig {
    QString appPath;                 // program folder, with a trailing separator
    std::atomic<int> RunMode{0};     // 1 online, 2 offline
    QString PrintName;
    int PrintNum = 0;
    QString IsPreview;
    QString InstitutionCode;
    QString InstitutionName;
    QString Client_Id;
    QString InstitutionId;
    QString DoctorIdNumber;
    QString InstitutionCertificationState;
    QString DoctorCertificationState;
    QString NowLoginUserID;
    QString NowLoginDoctorID;
    QString NowDoctor_loginName;
    QString NowDoctor_UserName;
    QString NowLoginDoctor_code;
    QString divisionCode;
    QString Doctor_expertLevel;
    QString divisionName;
    QString DefaultPicPath;
    QString Platform_server;
    QString Sync_Server;
    QString Prescription_Server;
    QString Platform_EMRServer;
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
    QString visits_state;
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
    QString appVersion;
    QString DBVersion;
    QString PrivateKeyStr;           // never logged or stored
    std::atomic<TWindowHandleValue> MainWindowHandle{0};
    QString DBServerId;
    bool AutoDispendDrug = false;
    bool TakeOrderWndIsOpen = false;
    bool TcmRecipeIsOpen = false;

    // Back to the empty start state (texts empty, numbers 0, flags false).
    void Clear();
};

extern TRunConfig RunConfig;
