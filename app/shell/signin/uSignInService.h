#pragma once
// The sign-in without its window: the platform's sign-in request, the local
// account row that fills the signed-in part of RunConfig, the account copy
// after a cloud sign-in and the offline sign-in against the local digest.
#include <QHash>
#include <QString>

#include <functional>

// The signed-in institution's default pharmacist, as the pharmacist service
// of the account pages reports it.
struct TDefaultPharmacist {
    QString name;
    QString code;
    QString signature_url;
    QString card_no;
};
// Asks for the default pharmacist of an institution code; false when there
// is none. Installed by the program; without it no pharmacist is taken.
using TDefaultPharmacistQuery = std::function<bool(const QString& institutionCode, TDefaultPharmacist& out)>;
void SetDefaultPharmacistQuery(TDefaultPharmacistQuery query);

class TSignInService {
public:
    // Account kinds of the sign-in text: 3 e-mail, 2 mobile number, 1 other.
    static int GetLoginType(const QString& text);

    // The platform's sign-in; on success RunConfig holds the account, its
    // tokens and run mode 1. errorText is the platform's refusal, empty when
    // the platform could not be reached.
    bool CloudLogin(int kind, const QString& account, const QString& digest, QString& errorText);
    // After a cloud sign-in (and the first synchronisation): the account copy,
    // the accepted digest in the local row, the local row into RunConfig.
    void CompleteCloudSignIn(const QString& account, const QString& digest);
    // Offline: the local account row by the kind of the account text and the
    // digest; true fills RunConfig.
    bool OfflineSignIn(int kind, const QString& account, const QString& digest);

private:
    bool readLocalRow(const QString& column, const QString& value, const QString& digest,
                      QHash<QString, QString>& row);
    void fillFromLocalRow(const QHash<QString, QString>& row, bool online);
};
