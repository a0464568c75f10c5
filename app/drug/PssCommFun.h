#pragma once
// Procedures the stock module shares: the numbers of stock bills and
// stock-takes, bill type names and codes, two lookups of drug values by
// code, whether a batch is usable, and the money of a stock quantity.
#include "uDecimal.h"

#include <QDate>
#include <QString>

// The next free number of a stock-bill counter of tb_sys_param (CGRK, PYRK,
// QTRK, THCK, PKCK, QTCK, XSCK, RK, CK): the row's param_name, the server's
// year and the counter padded to at least four digits (CGRK20250013,
// CGRK202510000). The counter never restarts. Each draw is atomic and
// journaled; a number a bill head already has is skipped (at most 100
// draws). Empty, and nothing written, when the counter cannot be drawn
// (no row of the code, a value that is not a number, a failed write).
QString GetBillsNo(const QString& code);
// The same for stock-take numbers (PD), checked against tb_pss_checkbills.
QString GetCheckBillsNo(const QString& code);

// The name of a bill type code "1".."7" (blanks around it ignored); empty
// for any other text.
QString GetBillsTypeName(const QString& code);
// The code 1..7 of a bill type name (blanks around it ignored); 0 for any
// other text ("全部" included).
int GetBillsTypeCode(const QString& name);

// The drug's preparation unit name, a comma and its pack name; empty when
// no drug has that code.
QString GetDrugUnitList(const QString& drug_code);
// One column of the drug as text; empty when no drug has that code or the
// column is not a column of tb_dict_drug (refused, logged).
QString GetDrugFieldByCode(const QString& drug_code, const QString& column);

// A batch is usable while its expiry date is not before the server's date;
// a batch without a date is not. The one rule for every caller.
bool IsBatchUsable(const QDate& indate, const QDate& serverToday);
// The same rule as an SQL condition on the expiry column of a stock table
// (alias: the table's alias in the caller's statement, or empty).
QString UsableBatchCondition(const QString& alias = QString());
// The server's current date; invalid when it cannot be read.
QDate ServerDate();

// The money of a stock quantity: quantity × cost, rounded to four places,
// halves to even. Throws std::overflow_error out of range.
TDecimal StockMoney(const TDecimal& quantity, const TDecimal& cost);
