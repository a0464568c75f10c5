#pragma once
// The stock-management controller of the stock pages and bill editors: the
// four audits that move stock (stock-in, stock-out, stock-take with its
// overflow and loss bills), the list statements and the deletes of bills
// and stock-takes.
//
// Each audit and delete runs in one transaction of its own (a savepoint when
// the caller already holds one on the work connection): it locks the head
// FOR UPDATE, goes on only while the head is not audited (any status but
// "2": saved is "1", other values show blank and count as not audited) and writes the
// audited mark ("2") in the same transaction, so a bill moves stock once and
// completely or not at all, whichever workstation audits it. Locks are taken
// in one order: bill-number counters, head, stock rows.
#include "uBillsEditController.h"

#include <QString>

class TQuery;

class TInventoryMgrController {
public:
    // The head is already audited: nothing moved.
    static constexpr int AlreadyAudited = -2;
    static QString AuditedText() { return QStringLiteral("此单据已审核！"); }
    static QString DeleteAuditedText() { return QStringLiteral("已审核单据不能删除！"); }

    // 0 when audited (or the bill has no line: nothing changes), -1 on a
    // failure (nothing stays), AlreadyAudited.
    int CheckInbills(const QString& bills_id);
    // As CheckInbills; a line whose stock row holds less than the line's
    // quantity fails the whole audit with ErrMsg "“<drug name>”库存不足".
    // A line without a stock-row reference moves nothing.
    int CheckOutbills(const QString& bills_id, QString& ErrMsg);
    // Stock-take audit: every line's variance applied to its batch, the
    // overflow (PYRK, type 2) and loss (PKCK, type 5) bills of each supplier
    // stored audited, and the stock-take marked audited, all or nothing.
    int Checkbills(const QString& Acheckbills_id);
    // The overflow and loss bills of a stock-take alone (in a level of its
    // own). 0 or -1.
    int ReportLossesOrOverflows(const QString& Acheckbills_id);

    // Bills dated Asdate..Aedate (texts "yyyy-MM-dd", bounds included) whose
    // type is one of AbilltypeList ("'1','2'": quoted codes 1 to 7, each
    // bound; any other item refuses the list), newest first. 0 or -1.
    int QueryBillsList(const QString& Asdate, const QString& Aedate, const QString& AbilltypeList, TQuery* Afdquery);
    // Stock-takes dated Asdate..Aedate, by number descending. 0 or -1.
    int QueryCheckBillsList(const QString& Asdate, const QString& Aedate, TQuery* Afdquery);
    // The stock balance: one row per warehouse, drug, supplier, batch and
    // expiry, with the pack and preparation quantities as whole numbers and
    // item_balance ("3盒5粒"); batches holding nothing are left out. The
    // flags do not change the statement (the page filters). 0 or -1.
    int QueryInventoryList(bool bItemIndate, bool bWarningNum, TQuery* Afdquery);

    // The views of one bill: its head (every column and the check time as
    // text, blank when never audited: bills_check_time_s) and its lines in
    // line order. 0 or -1.
    int QueryBillsView(const QString& bills_id, TQuery* Ahead, TQuery* Alines);
    // The same for a stock-take (checkbills_check_time_s).
    int QueryCheckBillsView(const QString& checkbills_id, TQuery* Ahead, TQuery* Alines);

    // The status of a bill or stock-take as stored now, as a number (0 when
    // blank, not a number or there is no such head).
    int BillsCheckStatus(const QString& bills_id);
    int CheckBillsCheckStatus(const QString& checkbills_id);

    // Deletes an unaudited bill head with its lines (the sum of the rows
    // deleted), -1 on a failure, AlreadyAudited for an audited bill.
    int DeleteBybills_id(const QString& bills_id);
    // Deletes an unaudited stock-take head with its lines; as above.
    int DeleteByCheckbills_id(const QString& bills_id);
};
