#pragma once
// Dosing and stock text: the one component by which a Western prescription
// line turns the doctor's dosing into a number of dispensing units, by which
// a drug's units and their prices are offered, and by which a quantity is
// checked against the unexpired stock. The prescription editors, the retail
// sale and the stock engine all use it; it works on plain values and the
// drug record (TTbDictDrug) and keeps no state.
//
// The stock text (TTbDictDrug::drugnum) is "12盒" (one part: a whole number
// and a unit name) or "3盒,5片" (packs, one ASCII comma, pieces); a drug
// without usable stock reads "0盒" when its pack and piece unit are one,
// else "盒,片" (both numbers empty), which covers no quantity.
#include "uDecimal.h"
#include "uTbDictDrug.h"

#include <QSqlRecord>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class TQuery;

// Number of administrations of a frequency text over `days` days (texts
// compared without regard to case); none for a text outside the table.
// Every-n-days and weekly frequencies round up: ⌈d/2⌉, ⌈d/3⌉, ⌈d/7⌉,
// 2 × ⌈d/7⌉.
std::optional<std::int64_t> AdministrationCount(const QString& frequency, std::int64_t days);

// A total dose in the dose unit converted into dispensing units, rounded
// up; the divisions are exact (1.1 ÷ 0.1 is 11). Throws std::runtime_error
// "Error Message" when the pair of units is not covered, and
// std::domain_error / std::overflow_error on a zero ratio (unit_metering 0,
// preparation_num below 1) or a result out of range.
std::int64_t DoseToDispenseCount(const TDecimal& totalDose, const QString& doseUnit,
                                 const QString& dispensingUnit, const TTbDictDrug& drug);

// The quantity to dispense as decimal text, from the editor's texts of
// frequency, single dose, days, dose unit and dispensing unit and the drug
// (none: empty). Empty when no rule applies or an input is not a number
// (days must be a 32-bit whole number). Never throws.
QString getSumDrugCount(const QString& frequency, const QString& singleDose, const QString& days,
                        const QString& doseUnit, const QString& dispensingUnit, const TTbDictDrug* drug);

// The units the drug can be dispensed in: the pack alone when the piece
// unit is the pack unit (case ignored) or packs may not be broken
// (is_piece not 1), else the piece unit, then the pack unit.
QStringList DrugUnitList(const TTbDictDrug& drug);
// The price of one dispensing unit as plain decimal text ("12.5", "3"):
// retail_price for the pack, retail_sell_price for the piece of a drug
// with is_piece 1, empty otherwise.
QString DrugUnitPrice(const TTbDictDrug& drug, const QString& unit);

// Sets drug.drugnum from the two sums of the available-stock query, as the
// query gives them as text (empty when the drug has no row).
void BuildStockText(TTbDictDrug& drug, const QString& packNum, const QString& preparationNum);
// The same from one row of the available-stock query (columns pack_num and
// preparationnum; an empty record gives the no-stock text).
void BuildStockText(TTbDictDrug& drug, const QSqlRecord& row);

// True when drug->drugnum covers `quantity` (a 32-bit whole number as
// text) in `dispensingUnit`. Passes when localFlag is not 1 (that kind of
// prescription does not draw on the clinic's stock), when the quantity is
// empty and when no drug is given; any error (a number that is not one,
// preparation_num below 1 where packs must be broken) fails. Never throws.
// The stock engine passes localFlag 1: it checks whatever the kind.
bool CheckStock(const QString& quantity, const QString& dispensingUnit, const TTbDictDrug* drug, int localFlag);

// The available-stock statement without a condition: per drug with usable
// stock (the one usability rule of the stock tables), item_id, item_no,
// item_name, item_specification, item_manufacture, pack_num (whole packs),
// item_pack_unit, preparationnum (whole pieces), item_preparation_unit,
// then every column of tb_dict_drug; only drugs whose pack_num or
// preparationnum is above 0. A condition on tb_dict_drug's columns may be
// appended with " WHERE ..." (the drug table drives the statement, the
// stock of each drug is read through the stock's item_id index).
QString AvailableStockSql();
// Every column of the plain drug table, for prescriptions that do not draw
// on the clinic's stock; a condition may be appended the same way.
QString PlainDrugSql();
// AvailableStockSql for local flag 1, else PlainDrugSql.
QString DrugStatementFor(int localFlag);

// The statement of the local flag restricted to one drug (drug_id bound),
// opened on the work connection (inside an open transaction it sees that
// transaction's rows); none when the statement failed. No row: the drug has
// no usable stock (or no record).
std::unique_ptr<TQuery> QueryDrugRow(const QString& drugId, int localFlag = 1);
// Reads the drug's row of the available-stock query and builds its stock
// text (the no-stock text when there is no row). False, drugnum untouched,
// when the statement failed.
bool LoadStockText(TTbDictDrug& drug);
