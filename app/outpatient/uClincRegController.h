#pragma once
// The data work of the registration dialog: a returning patient's newest
// stored data, the save of a visit's patient row, its registration row and
// the registration fee's row of the cash journal, and a doctor's fee.
// Class-level operations, no state.
//
// A save is one transaction: the patient row, the registration row and the
// cash row are written together or not at all (SaveRegistration). The
// single writes join a transaction the caller holds open on the work
// connection as savepoints.
#include "uDecimal.h"
#include "uSqlText.h"
#include "utemp_clinic_basic_infoEntity.h"

#include <QString>

#include <memory>

class TfrmClincRegEdit;

// What the patient header of the dialog holds, as the patient row stores it.
struct TRegPatientInput {
    QString patient_name;
    QString sex;              // "1" male, "2" female
    QString stature;
    QString weight;
    QString nation;
    QString id_number;
    QString native_place;
    QString blood_type;
    QString marital_status;
    QString job;
    QString age;
    QString educational_level;
    QString birthday;         // "yyyy-MM-dd"; "1899-12-30" when none
    QString work_unit;
    QString home_address;     // province, city, county, detail joined by ","
    QString home_phone;
    QString contacts;         // the visit form's contact person; the registration has none
};

// The identifiers of the visit the dialog works on; the save fills the ones
// it creates.
struct TRegVisitIds {
    QString FOutpatientNo;
    QString FPatientId;
    QString FBasicInfoId;
    int Flocal_flag = 1;
};

// The dialog's modes (its Tag).
enum TRegMode : int { rmRegister = 0, rmEdit = 1, rmRefund = 2 };

// Everything one save of the dialog writes.
struct TRegSave {
    int Tag = rmRegister;
    TRegPatientInput patient;
    TDecimal FAmount;          // fee of the chosen doctor (register, edit)
    QString DivisionCode;
    QString DivisionName;
    QString PaymentCode;
    QString PaymentName;
    QString AcceptDoctor;      // user name of the chosen doctor
};

class TClincRegController {
public:
    TClincRegController() = delete;

    // The newest patient row (by update time, else create time) of the
    // identity number in the current and the history visit tables, narrowed
    // to AbasicInfoId when that is given; every column as stored text. None
    // for an empty number, no row, or a failed query.
    static std::unique_ptr<Ttemp_clinic_basic_infoEntity> QueryNewestBasicInfo(const QString& AidNumber,
                                                                               const QString& AbasicInfoId);

    // Fills the dialog from the newest stored visit of the identity number
    // (the patient header) and from its registration FRegisterId (department,
    // doctor, fee, payment). False, with the form unchanged, when no stored
    // visit of that number exists. The fee shown for a refund is the one
    // charged; for an edit, the doctor's current fee.
    static bool LoadOutpatientsData(TfrmClincRegEdit* AForm, const QString& AidNumber, const QString& AbasicInfoId,
                                    const QString& AOutpatientNo);

    // Writes the visit's patient row: an update of the row AbasicInfoId
    // when it exists (its patient number goes to ids.FPatientId), else a new
    // row with a new BR patient number and identifier (stored into ids).
    // Rows written, or -1 (also when no patient number could be drawn).
    static int SavePatientInfo(const TRegPatientInput& APatient, TRegVisitIds* ids, const QString& AbasicInfoId,
                               bool UseTrans);

    // Writes the registration row of the outpatient number: a new row when
    // none exists, else the edit (ATag 1) or the refund (ATag 2) of it. An
    // edit stores the department given; a refund keeps the stored one. False
    // when the existence count, the load or the write failed, or when an
    // edit or a refund finds no registration.
    static bool ClinicRegistration(int ATag, const QString& AOutpatientNo, TDecimal AAmount,
                                   const QString& ADivisionCode, const QString& ADivisionName,
                                   const QString& APaymentCode, const QString& AAcceptDoctor, int Alocal_flag,
                                   const QString& APatientId, bool UseTrans);

    // Writes (or overwrites) the visit's cash-journal row of direction AType
    // ("收入" / "支出"). Rows written, or -1 (the lookup or the write failed).
    static int AddCharges(TDecimal AAmount, const QString& APayCode, const QString& APayName, const QString& AType,
                          const QString& AOpType, const QString& AOutpatientNo);

    // The first column of the first row of a statement (run on the work
    // connection, so inside an open transaction it sees its rows) as text;
    // empty for NULL, no row or a failure. *ok false on a failure, *found
    // whether there was a row.
    static QString ScalarText(const QString& sql, const TSqlParams& params, bool* ok = nullptr, bool* found = nullptr);

    // The doctor's registration fee as decimal text; "0.00" when none.
    static QString GetAmount(const QString& AUserid);

    // The fee a refund of the registration pays back: its stored
    // receivable_reg_money. ok false when there is no such row or it cannot
    // be read.
    static TDecimal ChargedAmount(const QString& AOutpatientNo, bool* ok);

    // The whole save of the dialog in one transaction: patient row,
    // registration row, cash row (the fee, or for a refund the negative of
    // what was charged). False when any of them failed or the outpatient
    // number is empty: then nothing of it is stored (ids may carry
    // identifiers of rows that were rolled back; the next save looks them up
    // and writes new ones).
    static bool SaveRegistration(const TRegSave& ASave, TRegVisitIds* ids);
};
