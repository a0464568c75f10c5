/*
 * Signs a user in without touching any window: the account goes to the platform as JSON or,
 * offline, is looked up in the local account table, and the result lands in the global RunConfig.
 * CloudLogin has to succeed before CompleteCloudSignIn, which takes NowLoginUserID, RunMode and
 * NowDoctor_loginName from RunConfig. The offline and the completed cloud sign-in meet in
 * fillFromLocalRow, which derives institution, signatures, expert level, legal person and default
 * pharmacist from one row. Callers learn the outcome from the return value and, for a platform
 * refusal, from errorText.
 */
#include "uSignInService.h"

#include "commfun.h"
#include "uAccountFrameKit.h"
#include "uIDataVisit.h"
#include "uILogger.h"
#include "uRunConfigEntity.h"
#include "uInstitutionHead.h"
#include "usyncAccountInfoService.h"
#include "utb_dict_operatorDao.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <exception>

namespace {

TDefaultPharmacistQuery& pharmacistQuery()
{
    // Built on first use, so a SetDefaultPharmacistQuery call made during the static
    // initialisation of another source file still finds a constructed object.
    static TDefaultPharmacistQuery q;
    return q;
}

} // namespace

void SetDefaultPharmacistQuery(TDefaultPharmacistQuery query)
{
    pharmacistQuery() = std::move(query);
}

int TSignInService::GetLoginType(const QString& text)
{
    // The order decides: a text that passed both tests would count as 3. Whatever passes neither
    // is taken as a plain account name.
    if (IsEmail(text))
        return 3;
    if (IsMobile(text))
        return 2;
    return 1;
}

bool TSignInService::CloudLogin(int kind, const QString& account, const QString& digest, QString& errorText)
{
    errorText.clear();
    try {
        // Indexed by kind, with slot 0 as padding: kind 2 sends the account under accPhone, while
        // a kind outside 1 to 3, say 7, falls back to slot 1 and goes out as account.
        static const char* const keys[4] = {"account", "account", "accPhone", "accEmail"};
        QJsonObject body;
        body.insert(QString::fromLatin1(keys[kind >= 1 && kind <= 3 ? kind : 1]), account);
        body.insert(QStringLiteral("password"), digest);
        const QString reply = PostJson(RunConfig.Platform_server + QStringLiteral("/account/login"), RunConfig.Token.get(),
                                       QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
        if (reply.isEmpty())
            return false;
        const QJsonObject obj = QJsonDocument::fromJson(reply.toUtf8()).object();
        if (GetJsonValue(obj, QStringLiteral("code")) != QLatin1String("0")) {
            errorText = obj.value(QStringLiteral("message")).toString();
            return false;
        }
        const QJsonObject data = obj.value(QStringLiteral("data")).toObject();
        // Code 0 without a data object still fails, with errorText left empty. The test stands
        // before the first assignment, so this method has written nothing to RunConfig when the
        // platform refuses.
        if (data.isEmpty())
            return false;
        auto text = [&data](const char* name) { return GetJsonValue(data, QString::fromLatin1(name)); };
        RunConfig.Token.set(data.value(QStringLiteral("token")).toString());
        QString ry = data.value(QStringLiteral("accToken")).toString();
        // The token can arrive with quote marks as part of its text: "abc" with its quotes is
        // stored as abc.
        ry.remove(QLatin1Char('"')).remove(QLatin1Char('\\'));
        RunConfig.Ry_Token.set(ry);
        RunConfig.RunMode = 1;
        RunConfig.InstitutionCertificationState = QStringLiteral("1");
        RunConfig.DoctorCertificationState = QStringLiteral("1");
        TRunConfigUpdate update; // workers see the new account whole
        RunConfig.NowDoctor_loginName = text("account");
        RunConfig.NowLoginUserID = text("accountId");
        RunConfig.NowDoctor_UserName = text("accName");
        RunConfig.InstitutionId = text("belongInstitutionId");
        // Without a doctorId there is no doctor record to ask for. An answer with another code or
        // with blank data does not undo the sign-in: the account is already accepted at this
        // point.
        if (!text("doctorId").trimmed().isEmpty()) {
            // Percent-encoding keeps the name inside its parameter: a&b goes out as a%26b, where a
            // bare & would end the value after a.
            const QString url = RunConfig.Platform_server + QStringLiteral("/doctor/queryObjectByCode?doctorAccount=")
                + QString::fromLatin1(QUrl::toPercentEncoding(RunConfig.NowDoctor_loginName.trimmed()));
            const QJsonObject d = QJsonDocument::fromJson(GetJson(url, RunConfig.Token.get()).toUtf8()).object();
            if (GetJsonValue(d, QStringLiteral("code")) == QLatin1String("0")
                && !GetJsonValue(d, QStringLiteral("data")).trimmed().isEmpty())
                RunConfig.DoctorIdNumber = GetJsonValue(d.value(QStringLiteral("data")), QStringLiteral("doctorCard"));
        }
        return true;
    } catch (const std::exception& e) {
        Logger()->Debug(QStringLiteral("TfrmLogin.CloudLogin ") + QString::fromUtf8(e.what()));
        return false;
    }
}

void TSignInService::CompleteCloudSignIn(const QString& account, const QString& digest)
{
    // A failed account copy is logged and nothing more; the digest and the local row below are
    // still handled.
    try {
        SyncAccountInfoService()->SaveSyncAccountInfo(account);
    } catch (const std::exception& e) {
        Logger()->Debug(QStringLiteral("SyncAccountInfoService.SaveSyncAccountInfo: ") + QString::fromUtf8(e.what()));
    }
    // The platform accepted this digest: offline sign-in and re-login use it.
    UpdateLocalPassword(RunConfig.NowLoginUserID, digest);
    if (RunConfig.RunMode == 1) {
        QHash<QString, QString> row;
        // When no row is found, RunConfig keeps what CloudLogin took from the platform,
        // InstitutionId included.
        if (readLocalRow(QStringLiteral("o.login_name"), RunConfig.NowDoctor_loginName, QString(), row))
            fillFromLocalRow(row, true);
    }
}

bool TSignInService::OfflineSignIn(int kind, const QString& account, const QString& digest)
{
    static const char* const columns[4] = {"o.login_name", "o.login_name", "o.user_phone", "o.email"};
    QHash<QString, QString> row;
    if (!readLocalRow(QString::fromLatin1(columns[kind >= 1 && kind <= 3 ? kind : 1]), account, digest, row))
        return false;
    // Opened after the row was found, so a refused offline sign-in leaves RunConfig as it was.
    // fillFromLocalRow opens another TRunConfigUpdate inside this one, so the type has to allow
    // nesting.
    TRunConfigUpdate update; // workers see the new account and institution whole
    RunConfig.InstitutionCertificationState = QStringLiteral("1");
    RunConfig.DoctorCertificationState = QStringLiteral("1");
    RunConfig.NowDoctor_loginName = row.value(QStringLiteral("login_name"));
    RunConfig.NowLoginUserID = row.value(QStringLiteral("user_id"));
    RunConfig.NowDoctor_UserName = row.value(QStringLiteral("user_name"));
    // Has to follow the assignment of NowDoctor_loginName, which fillFromLocalRow compares with
    // the legal account.
    fillFromLocalRow(row, false);
    return true;
}

bool TSignInService::readLocalRow(const QString& column, const QString& value, const QString& digest,
                                  QHash<QString, QString>& row)
{
    return Ttb_dict_operatorDao().ReadSignInRow(column, value, digest, row);
}

void TSignInService::fillFromLocalRow(const QHash<QString, QString>& row, bool online)
{
    TRunConfigUpdate update;
    RunConfig.InstitutionCode = row.value(QStringLiteral("institution_code"));
    RunConfig.InstitutionName = row.value(QStringLiteral("institution_name"));
    RunConfig.InstitutionId = row.value(QStringLiteral("ainstitution_id"));
    // Slashes may be stored in their JSON-escaped form: a\/b becomes a/b.
    RunConfig.doctor_signature_url = row.value(QStringLiteral("user_signature_url")).replace(QStringLiteral("\\/"), QStringLiteral("/"));
    RunConfig.institution_signature_url = row.value(QStringLiteral("signet_url")).replace(QStringLiteral("\\/"), QStringLiteral("/"));

    // job_level holds the name of the title and the dictionary gives its code. No query, no
    // matching row or a blank code all end as "0" below.
    QString level;
    {
        auto q = DataVisit()->OpenQuery(
            QStringLiteral("SELECT dict_code FROM tb_dict_basics WHERE is_usable = 1 AND dict_type = 'YSZCDM' "
                           "AND dict_name = ? LIMIT 1"),
            0, {row.value(QStringLiteral("job_level"))});
        if (q && q->next())
            level = q->value(0).toString();
        if (q)
            DataVisit()->CloseDataSet(q.get());
    }
    RunConfig.Doctor_expertLevel = level.trimmed().isEmpty() ? QStringLiteral("0") : level;

    RunConfig.legal_account = row.value(QStringLiteral("legal_account"));
    // Online, an institution with a blank legal account makes the signed-in user its legal person;
    // offline, IsInstitutionHead alone decides.
    RunConfig.isLegalPerson = IsInstitutionHead(RunConfig.legal_account, RunConfig.NowDoctor_loginName)
        || (online && RunConfig.legal_account.trimmed().isEmpty());

    // Comes after the institution fields because the query takes the InstitutionCode set above.
    // The four pharmacist fields are written together, and just when the query returns true.
    if (const TDefaultPharmacistQuery& query = pharmacistQuery()) {
        TDefaultPharmacist p;
        if (query(RunConfig.InstitutionCode, p)) {
            RunConfig.default_pharmacist_name = p.name;
            RunConfig.default_pharmacist_code = p.code;
            RunConfig.default_pharmacist_signature_url = p.signature_url;
            RunConfig.default_pharmacist_card_no = p.card_no;
        }
    }
}
