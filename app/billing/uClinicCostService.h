#pragma once
// The charge of a visit's charge lines, without widgets: what the charge
// window (Tfrm_clinic_cost) reads and writes. Every call works on the calling
// thread's DataVisit connections, so several workstations (threads, each with
// its own connection) may charge at once.
//
// A scope names the lines a window works on: the visit's charge lines of the
// signed-in institution, restricted to some prescriptions when a list of
// quoted prescription numbers was given (each number bound).
//
// The charge takes the chosen lines once: inside its transaction it reads
// them FOR UPDATE and goes on only when they are still unpaid and are the
// lines, and the amount, the window showed. The platform is told of a
// circulated prescription's payment after the commit; a refusal undoes the
// charge in a second, journaled transaction.
#include "uDecimal.h"
#include "uSqlText.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct TCostScope {
    QString outpatientNo;                 // trimmed; empty: the window shows nothing
    std::optional<QStringList> recipeNos; // restriction to these prescriptions, or the whole visit
    bool valid = true;                    // false: the list was not a list of quoted numbers

    bool Empty() const { return !valid || outpatientNo.isEmpty() || (recipeNos && recipeNos->isEmpty()); }
    // A copy restricted to the given numbers.
    TCostScope Restricted(const QStringList& numbers) const;
};

struct TPaymentMethod {
    QString code;
    QString name;
};

struct TCostTotals {
    TDecimal receivable;
    TDecimal discount;
    TDecimal actual;
    TDecimal Paid() const { return receivable - discount; }
};

// One charge line as the grid shows it.
struct TCostLine {
    QString cost_detail_id;
    QString outpatient_no;
    QString recipe_no;
    QString item_id;
    QString item_name;
    TDecimal item_count;
    TDecimal item_unit_price;
    TDecimal receivable_money;
    TDecimal actual_money;
    TDecimal discount_money;
    QString is_payment;   // "0" unpaid, "1" paid, "9" consultation ended (money zeroed)
    QString is_refund;
    QString in_select;    // "是" / "否"
    QString cost_name;
    QString create_time;  // "yyyy-MM-dd hh:mm:ss", empty when none

    bool Chosen() const { return in_select == QStringLiteral("是"); }
    // "已收费", "未收费", or empty for a line whose consultation ended.
    QString PaymentText() const;
};

// What a click needs to know about the clicked line.
struct TCostLineState {
    bool found = false;
    QString recipe_no;
    QString item_id;
    QString is_payment;
    QString in_select;
    QString item_status = QStringLiteral("1");   // of the prescription line behind it
    QString is_recede_drug = QStringLiteral("0");
    QString header_status;                       // of its prescription header
};

struct TChargeRequest {
    TCostScope scope;
    int local_flag = 0;
    QString paymentName;                 // the chosen entry of the payment list
    QStringList shownIds;                // the chosen unpaid lines the window showed
    TDecimal shownPaid;                  // and their Σ(receivable − discount)
    bool autoDispense = false;
    // Called (on the calling thread) just before the platform is asked, with
    // what the window should say it waits for.
    std::function<void(const QString&)> waiting;
};

struct TChargeResult {
    enum Outcome {
        Charged,
        NothingChosen,      // "未选择需要收费的项目！"
        NoPaymentMethod,    // "请选择支付方式！"
        Changed,            // the lines are not what the window showed: nothing written
        Failed,             // a statement failed: nothing written
        MarkFailed,         // the circulated headers could not be marked: nothing written
        PlatformRefused,    // the platform refused or did not answer: the charge undone
        UndoFailed,         // ... and undoing it failed (logged at ERROR)
        StockShort,         // automatic dispensing: the stock does not cover a line (message: the
                            // stock text); nothing of the charge remains
        DispenseFailed,     // automatic dispensing failed: nothing of the charge remains
    };
    Outcome outcome = Failed;
    QString message;                // the text for the user
    QString reason;                 // the error text behind it
    QString selectedRecipeNoList;   // 'R1','R2' handed to the automatic dispensing
    QStringList dispensed;          // the prescriptions it dispensed
    TDecimal balance;               // the cash row's amount
    QString tcl_id;                 // the cash row
};

struct TRefundRequest {
    TCostScope scope;
    int local_flag = 0;
    QStringList shownIds;           // the chosen paid lines the window showed
    bool autoDispense = false;
};

struct TRefundResult {
    enum Outcome {
        Refunded,
        NothingChosen,      // "未选择需要退费的项目！"
        Changed,            // the lines are not the paid lines the window showed: nothing written
        ReturnFailed,       // the drugs could not be taken back: nothing written
        Failed,             // a statement failed: nothing written
    };
    Outcome outcome = Failed;
    QString message;
    QString reason;
    QString selectedRecipeNoList;   // the prescriptions handed to the return
    QStringList returned;           // those whose drugs came back
    TDecimal balance;               // the cash row's amount (negative)
    QString tcl_id;
};

class TClinicCostService {
public:
    TClinicCostService() = delete;

    // The scope of a window. A RecipeNoList that is not quoted numbers joined
    // by "," gives an invalid scope (logged at ERROR).
    static TCostScope Scope(const QString& outpatient_no, const QString& RecipeNoList);

    // The usable "收款方式" rows ordered by sort; nothing when the query failed.
    static std::optional<QList<TPaymentMethod>> PaymentMethods();
    // dict_code of the usable payment method of that name, empty when none.
    static QString PaymentCode(const QString& name);
    // dict_name of the usable payment method of that code, empty when none.
    static QString PaymentName(const QString& code);

    // Sums over the scope's unpaid lines (is_payment "0").
    static std::optional<TCostTotals> UnpaidSums(const TCostScope& scope);
    // "是" on the scope's unpaid lines, "否" on every other line, journaled,
    // in a transaction of its own.
    static bool Preselect(const TCostScope& scope);
    // Circulated prescriptions: asks the platform for each prescription of the
    // scope and returns the numbers still to be listed here. A prescription
    // another institution dispensed is deleted locally.
    static QStringList ListCirculated(const TCostScope& scope, const QString& institutionCode);

    // The grid: the scope's charge lines ordered by visit and prescription.
    static std::optional<QList<TCostLine>> Lines(const TCostScope& scope);
    // Sums over the chosen lines: unpaid ones, or (refund view) paid and not
    // refunded ones.
    static std::optional<TCostTotals> ChosenSums(const TCostScope& scope, bool refundView);

    static TCostLineState LineState(const QString& cost_detail_id);
    // The mixing rule: 1 when an unpaid line is chosen and the clicked line is
    // paid, 2 when a paid line is chosen and the clicked line is unpaid, else 0.
    static int MixingCheck(const TCostScope& scope, bool clickedPaid);
    // Toggles the choice of a line (whole prescription or this line by the
    // visit's flag). A line whose consultation ended is never chosen. False
    // with the error text when the write failed.
    static bool ToggleChoice(const TCostScope& scope, const QString& cost_detail_id, int local_flag, QString* error);

    enum class TDiscount { Written, TooLarge, NotUnpaid, Failed };
    // Writes the discount of an unpaid line; one above its receivable amount
    // resets the line's discount to 0 instead.
    static TDiscount SetDiscount(const QString& cost_detail_id, const TDecimal& discount);

    // Unpaid lines left in the scope; -1 when the query failed.
    static int UnpaidCount(const TCostScope& scope);

    // The charge, steps 4 to 11 of the window (and the platform's report of
    // a circulated prescription's payment after the commit).
    static TChargeResult Charge(const TChargeRequest& request);

    // The refund of the chosen paid lines: with automatic dispensing their
    // dispensed drugs come back first, all in one transaction; the cash row
    // pays back what the lines were charged.
    static TRefundResult Refund(const TRefundRequest& request);
    // Whether "退费" is enabled for a clicked paid line, by the automatic
    // dispensing switch and its prescription line's marks.
    static bool RefundAllowed(bool autoDispense, const QString& item_status, const QString& is_recede_drug);

    // After a charge: drops the doctor's access to the patient's records
    // (online, with an identity number). The reply is not examined.
    static void DeleteVisitAuth(const QString& id_number);

    // The restriction of a scope as SQL ("" or " AND recipe_no IN (?,...)")
    // with its values appended to params.
    static QString ScopeCondition(const TCostScope& scope, TSqlParams& params, const QString& column = "recipe_no");
};
