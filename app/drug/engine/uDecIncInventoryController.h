#pragma once
// The stock engine: the only code that moves stock for prescriptions. It
// checks a prescription against the usable stock (ShowWarnMsg), takes its
// dispensed lines out of stock first-expiring-first (DecreaseInventory) and
// puts returned lines back (IncreaseInventory), each with an audited bill
// (XSCK sales-out, QTRK other-in) and the trail of the stock rows touched
// (tb_pss_inventory_dec_record).
//
// One process-wide object, DecIncInventoryController(). It keeps no state
// between calls: workstations (threads with their own connections) call it
// at once.
//
// Each call is all or nothing: one transaction on the calling thread's work
// connection, or a savepoint inside the transaction the caller holds open
// there (the caller's marks then commit or roll back with the stock). Locks
// are taken in one order: the bill counter, then every stock row of the
// prescription's drugs (by drug code, then by drug_id), read again under
// the lock before a batch is chosen; a return locks the trail rows of its
// lines first. A deadlock or lock time-out of the call's own transaction
// runs the call again from the start (at most 3 more times).
//
// tbPrefixName is "temp" (the current visit tables) or "tb" (the history
// tables); anything else is refused.
#include "uDbConnection.h"
#include "uIDrugDao.h"
#include "uTbDictDrug.h"

#include <QString>

#include <map>
#include <memory>

class TDecIncInventoryController {
public:
    TDecIncInventoryController();
    ~TDecIncInventoryController();
    TDecIncInventoryController(const TDecIncInventoryController&) = delete;
    TDecIncInventoryController& operator=(const TDecIncInventoryController&) = delete;

    // The stock warning of a prescription's charged, selected, unreturned
    // lines: "药品%s的库存不足，无法发药！" naming every drug whose usable
    // stock does not cover its line, or empty (also for an empty number or
    // a line query that fails). Writes nothing.
    QString ShowWarnMsg(const QString& recipeNO, const QString& tbPrefixName);
    // Takes the prescription's dispensed, selected, unreturned lines out of
    // stock and writes the audited sales-out bill with their lines. False
    // (nothing written) when there is no such line, a line cannot be served
    // (no present stock in a unit it could come from, no usable batch, packs
    // only and the drug not sold by the piece, 0 units per pack) or a write
    // fails. Lines without a drug record or in neither unit of the drug are
    // skipped; a usable batch short under the lock goes below zero.
    bool DecreaseInventory(const QString& recipeNO, const QString& tbPrefixName);
    // Puts back the sales-out lines of the returned, dispensed, selected
    // lines of the listed prescriptions ("'R1','R2'"), removes their trail
    // and writes the audited QTRK bill. False (nothing written) for a list
    // that is not such a list, when no trail is found, or when a write fails.
    bool IncreaseInventory(const QString& recipeNO, const QString& tbPrefixName);
    // Whether the drug's stock text (drugnum) covers its whole drugCount in
    // its dispensing_unit. False for none.
    bool kcjc(const TTbDictDrug* gDictDrug);

private:
    // The drug's dictionary row, read once per drug while a
    // TDrugRecordReuse is open on this thread, else read each time.
    std::unique_ptr<TTbDictDrug> drugRecord(const QString& drugId);

    std::unique_ptr<IDrugDao> FDrugDao; // stateless: shared by every caller
};

// Opened by a caller that runs several calls of the engine inside one
// transaction it holds open on its work connection (a charge: the stock
// check, then the decrease of each prescription): while it lives and that
// transaction is open, the calls of this thread read each drug's dictionary
// row once and reuse it. Within one repeatable-read transaction a consistent
// read sees a row as it was at the transaction's first read, and nothing
// here writes tb_dict_drug, so the row read again would be the same. Only
// the dictionary row is reused: the stock is read by every call as before,
// by the decrease under its lock. A transaction on another connection, or
// one no longer open, reuses nothing. Lives inside the transaction's scope,
// on the thread that opened it.
class TDrugRecordReuse {
public:
    explicit TDrugRecordReuse(const TDbTransaction& within);
    ~TDrugRecordReuse();
    TDrugRecordReuse(const TDrugRecordReuse&) = delete;
    TDrugRecordReuse& operator=(const TDrugRecordReuse&) = delete;

private:
    friend class TDecIncInventoryController;
    TDrugRecordReuse* m_outer;
    const TDbTransaction& m_within;
    std::map<QString, std::unique_ptr<TTbDictDrug>> m_rows;
};

// The process-wide engine, created on first use and freed at exit.
TDecIncInventoryController* DecIncInventoryController();
