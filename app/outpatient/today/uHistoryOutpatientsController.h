#pragma once
// The reads of the finished-visit viewer (TfrmHistoryOutpatients): the
// visit's patient row, case history, payment sums, prescriptions of the
// signed-in doctor and their lines, and fee items, all from the history
// tables. Nothing is written.
#include "uDecimal.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

namespace historyvisit {

using TRow = QHash<QString, QString>; // column → text (NULL: empty)

// The newest of at most 100 patient rows of the ID number (and visit, when
// outpatientNo is set); false when there is none or the query failed.
bool Patient(const QString& idNumber, const QString& outpatientNo, TRow* out);
// The case history of the visit; false when there is none.
bool CaseHistory(const QString& outpatientNo, TRow* out);
// Still to pay (unpaid, not refunded receivable_money) and paid (paid, not
// refunded actual_money); both 0 when there are no rows.
void PaymentSums(const QString& outpatientNo, TDecimal* toPay, TDecimal* paid);
// The visit's prescriptions of the signed-in doctor (institution "0" or
// the signed-in one), newest first.
QStringList RecipeNumbers(const QString& outpatientNo);
// The lines of one of those prescriptions: the grid's columns in order.
QVector<QStringList> RecipeLines(const QString& outpatientNo, const QString& recipeNo);
// The visit's fee items outside prescriptions (recipe_no "0").
QVector<QStringList> FeeItems(const QString& outpatientNo);

} // namespace historyvisit
