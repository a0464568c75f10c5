#pragma once
// TRecipeWriter: writes one prescription of a visit (its lines, its header
// and one charge row per line) into the working tables, inside the caller's
// transaction on the work connection. No widget, no message box: the
// editors, the online editor and the charge rebuild of circulated
// prescriptions call it and tell the user themselves. A circulated
// prescription's lines and header are stored by its import with values of
// their own; for it the writer takes only the paid guard, the numbers and
// the charge rows (chargesOnly).
//
// Locks, always in this order, so that a save never waits in a circle with
// another save or with a charge (the charge locks its charge rows first,
// then headers and lines):
//   1. the stored prescription's charge rows, FOR UPDATE; any of them paid
//      refuses the write (another workstation charged it meanwhile);
//   2. the counters CF (a new prescription only), SFD, FP, Zq;
//   3. the lines, the header and the charge rows written.
// Run the transaction through BeginTransaction: it reads committed rows, so
// that the locking reads take no gap locks (two saves adding rows next to
// each other's never wait for each other).
#include "uClinicRecipeController.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TDbTransaction;

class TRecipeWriter {
public:
    TRecipeWriter() = delete;

    enum class TOutcome {
        Saved,
        Paid,   // a charge row of the prescription is paid: nothing written
        Failed, // a statement failed: the caller rolls back
    };
    struct TResult {
        TOutcome outcome = TOutcome::Failed;
        QString reason;     // for the log
        QString recipe_no;  // the stored number (drawn for a new prescription)
        QString receipt_no; // SFD
        QString invoice_no; // FP
        QString clinic_no;  // Zq
    };

    // What the header and the charge rows are built from; the defaults are
    // the Western editor's (TClinicRecipeController).
    using THeaderBuilder =
        std::function<std::unique_ptr<Ttemp_clinic_recipe_collectEntity>(const TClinicRecipeEditorData&)>;
    using TChargeBuilder = std::function<std::unique_ptr<TCostDetailList>(
        const TClinicRecipeEditorData&, const QString& receipt_no, const QString& clinic_no, const QString& invoice_no)>;
    // The insert of one new charge row.
    using TChargeStatement =
        std::function<void(const Ttemp_clinic_cost_detailEntity&, QString* sql, TSqlParams* values)>;

    struct TRequest {
        // The prescription: its number (set to the drawn one when isNew),
        // header id, visit, patient and the working table of its lines.
        TClinicRecipeEditorData* editor = nullptr;
        // A new prescription: its number is drawn from CF; nothing of it is
        // stored yet.
        bool isNew = false;
        // Ids of stored lines that leave the prescription; each goes with
        // the prescription's charge rows of its drug.
        QStringList deleteIds;
        THeaderBuilder header;
        TChargeBuilder charges;
        // The caller stored the lines and the header itself: the writer
        // locks and checks the charge rows, draws SFD, FP, Zq and writes the
        // charge rows built from the stored lines; the working table,
        // deleteIds and header are not used.
        bool chargesOnly = false;
        // The prescription's charge rows are deleted before the new ones are
        // written (each is then added), so that no charge row outlives its
        // line.
        bool replaceCharges = false;
        // Default: the charge row's own insert (Ttemp_clinic_cost_detailDao).
        TChargeStatement addCharge;
    };

    // Starts the save's transaction on the work connection (read committed
    // when it is the outermost one).
    static std::unique_ptr<TDbTransaction> BeginTransaction();

    // The whole write, in the caller's open transaction. On Saved the
    // editor's RecipeNo holds the stored number and the working table's
    // recipe_no column too. On Paid or Failed the caller rolls back (a new
    // prescription's RecipeNo keeps the number drawn).
    static TResult Write(TRequest& request);

    // The stock of the lines, first to last, for prescriptions that draw on
    // the clinic's stock: the name of the first drug whose usable stock does
    // not cover its line, or empty. A line whose check fails with an error
    // is logged and counts as covered (dispensing checks again).
    static QString FirstShortDrug(const TMemTable& lines);
};
