#pragma once
// What the dispensing dialog (药房发药 / 药房退药) reads and writes of the
// prescription lines of a visit: the count that decides its mode, the
// working choice (in_select) and its lines. Dispensing and taking back
// themselves run through the dispensing routine (uDispensing.h).
//
// The prescription list is the quoted form "'R1','R2'", parsed into its
// numbers and each bound; a list of another form (or an empty one) finds
// nothing and writes nothing. A non-empty local flag limits the lines to
// that kind of visit.
#include "uDecimal.h"
#include "uDispensing.h"

#include <QString>
#include <QVector>

struct TDispensingLine {
    QString recipe_detail_id;
    QString recipe_no;
    QString in_select;   // "是" / "否"
    QString item_status; // "1" issued, "2" dispensed
    QString drug_code;
    QString drug_name;
    TDecimal drug_count;
    QString dispensing_unit;
    TDecimal unit_price;
    TDecimal receivable_money;
    QString drug_size;
};

class TDispensingDrugController {
public:
    // Paid, issued lines of the listed prescriptions (dispensing mode when
    // above 0); 0 for no list, -1 when the query failed.
    static int CountToDispense(const QString& RecipeNoList, dispensing::TTableSet set, const QString& local_flag);
    // The choice as the dialog opens, in one journaled statement committed
    // on its own (institution of RunConfig): local flag "1" chooses every
    // paid, unreturned line (the whole prescription goes); any other clears
    // every choice (the user ticks lines). False when it failed.
    static bool PrepareChoice(const QString& RecipeNoList, dispensing::TTableSet set, const QString& local_flag);
    // The lines of the mode: paid and issued (dispensing), or paid,
    // dispensed and not returned (returns); in their prescription's order.
    // False when the query failed (*lines then empty).
    static bool LoadLines(const QString& RecipeNoList, dispensing::TTableSet set, const QString& local_flag,
                          bool isFaYao, QVector<TDispensingLine>* lines);
    // Sets the choice of one line of the institution (journaled, committed
    // on its own). False when it failed (the data layer logged why).
    static bool SetChoice(const QString& recipe_detail_id, dispensing::TTableSet set, const QString& in_select);
};
