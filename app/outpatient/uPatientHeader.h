#pragma once
// The patient header of the registration dialog (and of the visit form):
// identity, contact, personal data and address of the patient, with the
// input rules and exit checks of each field, the drop-down lists of the
// dictionary fields and of the region chain, the address joining and
// splitting, and the reading of a resident identity card.
//
// The header lives on a form that owns the drop-down search panel; the
// form tells the header what to do after the identity number was checked
// (OnIdNumberLoad: load the patient's stored data).
#include "uClincRegController.h"

#include <QWidget>

#include <functional>
#include <optional>

class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TDictSearchPanel;

class TPatientHeader : public QWidget {
    Q_OBJECT
public:
    TPatientHeader(TDictSearchPanel* panel, QWidget* parent);

    QLineEdit* edt_id_number;
    QPushButton* btn_readcard;
    QLineEdit* edt_name;
    QLineEdit* edt_home_phone;
    QRadioButton* rbtn_m;
    QRadioButton* rbtn_w;
    QLineEdit* edt_age;
    QLineEdit* edt_weight;
    QLineEdit* edt_stature;
    QDateEdit* dtp_birthday;
    QLineEdit* edt_nation;
    QLineEdit* edt_literacy;
    QLineEdit* edt_marital_status;
    QLineEdit* edt_job;
    QLineEdit* edt_blood_type;
    QLineEdit* edt_native_place;
    QLineEdit* edt_region1;
    QLineEdit* edt_region2;
    QLineEdit* edt_region3;
    QLineEdit* edt_home_address;
    QLineEdit* edt_work_unit;

    // Run after the identity number's own checks (step 3 of its exit).
    std::function<void()> OnIdNumberLoad;

    // Exit checks (also run when the field loses the focus).
    void edt_id_numberExit();
    void edt_ageExit();
    void edt_statureExit();
    void edt_weightExit();
    void edt_home_phoneExit();
    void edt_nationExit();
    void edt_marital_statusExit();
    void edt_jobExit();
    void edt_literacyExit();
    void edt_blood_typeExit();

    // List openers (a click on the field).
    void edt_nationClick();
    void edt_marital_statusClick();
    void edt_jobClick();
    void edt_literacyClick();
    void edt_blood_typeClick();
    void edt_native_placeClick();
    void edt_region1Click();
    void edt_region2Click();
    void edt_region3Click();

    // Province, city, county and detail joined by ","; empty when all four are.
    QString SetAddr() const;
    // Fills the address fields from a stored address.
    void PutAddr(const QString& addr);

    // Reads the card on the reader into the header.
    void ReadCard();
    void btn_readcardClick();

    // The birth date field: none shows blank.
    bool BirthdayEntered() const;
    void ClearBirthday();
    // The header's values as the patient row stores them.
    TRegPatientInput Values() const;
    // Fills the header from a stored patient row of the identity number:
    // texts as stored, the sex, the birth date and age from the number (or
    // the stored age), an empty native place from the number's region.
    void FillFromStored(const Ttemp_clinic_basic_infoEntity& row, const QString& AidNumber);

    // A refusal of a save: its message and icon, the field that takes the
    // focus, and whether that field is emptied.
    struct TRefusal {
        QString message;
        int icon = 0;
        QWidget* field = nullptr;
        bool clear = false;
    };
    // The identity checks of a save, in their order: an empty identity
    // number first becomes ten random digits (not checked further); a number
    // of 15 or 18 characters must pass CheckIDCard; a name; a birth date not
    // after today; an age of at most three digits. None when all pass.
    std::optional<TRefusal> CheckIdentityForSave();
    // The personal checks of a save, in their order: stature (at most 300)
    // and weight (at most 999) as numbers, nation, marital status and job
    // from their dictionaries, a phone number that is a mobile number,
    // education and blood type, then a phone number at all, and one that is
    // a telephone number. None when all pass.
    std::optional<TRefusal> CheckPersonalForSave() const;
    // Shows the refusal (caption "操作提示"), then focuses and, when asked,
    // empties its field. False when the header was deleted meanwhile.
    bool Refuse(const TRefusal& r);

    // The dictionary of a dictionary field and the message of a name not in it.
    struct TDictField {
        QLineEdit* edit;
        const char* dictType;
        const char* message;
    };
    // Nation, marital status, job, education, blood type, in the save's order
    // of checks (nation, marital status, job, then education, blood type).
    QList<TDictField> DictFields() const;
    // The field's text is blank or a usable name of its dictionary.
    static bool DictFieldValid(const TDictField& f);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void dictExit(QLineEdit* edit);
    void digitsExit(QLineEdit* edit, const QString& message);
    // Code of the level-1 region named by the province field; empty when none.
    QString provinceCode() const;
    QString cityCode(const QString& province) const;

    TDictSearchPanel* m_panel;
    bool m_checking = false;   // an exit check's message is on screen
};

// "yyyy-MM-dd" of the birth date that a valid-length identity number
// carries; an invalid date when it has none.
QDate BirthdayOfIdNumber(const QString& idNumber);
