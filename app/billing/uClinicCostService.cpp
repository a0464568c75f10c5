/*
 * Reads and changes the charge lines of a clinic visit: which ones are chosen, what they add up
 * to, and how they pass between unpaid ('0') and paid ('1') along with their prescription lines,
 * headers and a cash row. A TCostScope, a visit with an optional list of prescription numbers,
 * becomes a WHERE fragment plus its parameters. The choice lives in the column in_select, so
 * Preselect or ToggleChoice has to run before ChosenSums, Charge or Refund finds something to work
 * on. Charge and Refund lock the chosen lines, compare them with what the window showed and write
 * inside a transaction; undoCharge reverses a charge that was already committed.
 */
#include "uClinicCostService.h"

#include "uDispensing.h"

#include "commfun.h"
#include "uDbConnection.h"
#include "uIDataVisit.h"
#include "uILogger.h"
#include "uPrescriptionController.h"
#include "uRunConfigEntity.h"
#include "utb_current_listDao.h"
#include "utb_prescriptionDao.h"

#include <QDateTime>
#include <QSet>
#include <QUrl>

namespace {

// The two values of in_select, in the charge lines as well as in the prescription lines. They are
// stored and compared as text, so rows already written depend on exactly these characters.
const QString kChosen = QStringLiteral("是");
const QString kNotChosen = QStringLiteral("否");

// Local time of this computer, not of the database server. Charge and Refund call it once and
// reuse the text, so the lines, headers and cash row of one operation carry the same time.
QString nowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Reads the current setting at the time of the call. Charge and Refund take the institution for
// their own statements from a RunConfig snapshot instead.
QString institutionId()
{
    return RunConfig.InstitutionId.shared();
}

// Builds the marker list of an IN condition: 3 gives "?,?,?". Zero gives an empty text, and "IN
// ()" is not valid SQL, so callers have to rule out an empty list first.
QString markers(qsizetype n)
{
    QStringList m;
    for (qsizetype i = 0; i < n; ++i) m << QStringLiteral("?");
    return m.join(QLatin1Char(','));
}

// Parameters are matched to markers by position, so this call has to stand where the IN list
// stands among the markers of the statement.
void appendAll(TSqlParams& p, const QStringList& values)
{
    for (const QString& v : values) p << v;
}

// NULL becomes a null QString, which equals neither "0" nor "1"; a line whose is_payment is NULL
// therefore counts as neither unpaid nor paid in the comparisons below.
QString text(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

// Gives a date-time column one fixed format whatever the locale; a value that arrives as another
// type is passed on in its own text form.
QString timeText(const QVariant& v)
{
    if (v.isNull()) return {};
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return v.toString();
}

void logError(const QString& operation, const QString& why)
{
    Logger()->ErrorFmt(QStringLiteral("TClinicCostService.%s error:%s"), {operation, why});
}

// The base condition of a scope's charge lines (visit and institution) with
// its restriction.
QString visitCondition(const TCostScope& scope, TSqlParams& p)
{
    // The visit and the institution come first, then ScopeCondition adds the prescription numbers,
    // in the order of the markers. The text starts with a blank and is complete in itself, so
    // callers put it right after "WHERE" and append further " AND ..." parts, whose parameters go
    // in after this call.
    p << scope.outpatientNo << institutionId();
    return QStringLiteral(" outpatient_no = ? AND institution_id = ?") + TClinicCostService::ScopeCondition(scope, p);
}

// Returns nullopt when the query fails, which lets a caller tell an error from a total of zero. A
// SUM without GROUP BY yields one row even if no line matches; its columns are then NULL.
std::optional<TCostTotals> sums(const QString& condition, const TSqlParams& p)
{
    auto q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT SUM(receivable_money), SUM(actual_money), SUM(discount_money) "
                       "FROM temp_clinic_cost_detail WHERE") + condition,
        0, p);
    if (!q) return std::nullopt;
    TCostTotals t;
    if (q->next()) {
        t.receivable = TDecimal::fromVariant(q->value(0));
        t.actual = TDecimal::fromVariant(q->value(1));
        t.discount = TDecimal::fromVariant(q->value(2));
    }
    return t;
}

// The state of the lines, headers and charge lines a charge changes, as they
// were before it (to undo it).
struct TBefore {
    // Holds the columns that Charge overwrites in a charge line. A column added to that UPDATE has
    // to be added here, to the read that fills it and to undoCharge, or an undone charge would
    // leave it changed.
    struct Cost {
        QString id;
        QVariant is_payment, chargeable_time, operator_code, operator_name, payment, in_select;
        TDecimal actual_money;
    };
    // The same for prescription lines. Charge records the lines of the affected prescriptions in
    // full, including those it does not charge; for these the undo writes back what they already
    // had.
    struct Line {
        QString id;
        QVariant is_pay, update_time, item_status, is_recede_drug, in_select;
        TDecimal actual_money;
    };
    struct Head {
        // charge_code and charge_name are kept although the header UPDATE in Charge does not set
        // them: UpdatePayPrescription also marks the headers of a circulated prescription after
        // they were read.
        QString id;
        QVariant status, is_payment, update_time, charge_time, charge_code, charge_name;
        QVariant actual_money;
    };
    QList<Cost> costs;
    QList<Line> lines;
    QList<Head> heads;
};

// Undoes a committed charge in a journaled transaction of its own: the
// charge lines still paid by it, the prescription lines and headers as
// before, the cash row deleted.
bool undoCharge(const TBefore& before, const QString& tclId, QString* why)
{
    // The charge was committed before this runs, so a rollback can no longer remove it and the old
    // values are written back under a new transaction. Returns before Commit leave that
    // transaction uncommitted, with the cause in why.
    const QString inst = institutionId();
    TDbTransaction tr;
    if (!tr.Active()) {
        *why = tr.ErrorText();
        return false;
    }
    QStringList ids;
    for (const TBefore::Cost& c : before.costs) ids << c.id;
    TSqlParams lp;
    appendAll(lp, ids);
    lp << inst;
    // Locks the charge lines and makes sure each is still paid. If three lines were charged and
    // one has been refunded since, two rows come back and the undo stops rather than write old
    // values over the newer state.
    auto q = DataVisit()->OpenQuery(QStringLiteral("SELECT cost_detail_id FROM temp_clinic_cost_detail "
                                                   "WHERE cost_detail_id IN (%1) AND institution_id = ? "
                                                   "AND is_payment = '1' FOR UPDATE")
                                        .arg(markers(ids.size())),
                                    0, lp);
    if (!q || q->RecordCount() != ids.size()) {
        *why = q ? QStringLiteral("the charge lines are no longer paid") : QStringLiteral("the charge lines cannot be read");
        return false;
    }
    // Statements and parameters are collected side by side, so their order must agree. Two charge
    // lines, one prescription line and one header bind 2 x 9 + 8 + 9 values, and the cash row adds
    // one more: 36.
    QStringList sql;
    TSqlParams p;
    for (const TBefore::Cost& c : before.costs) {
        sql << QStringLiteral("UPDATE temp_clinic_cost_detail SET is_payment = ?, chargeable_time = ?, operator_code = ?, "
                              "operator_name = ?, actual_money = ?, payment = ?, in_select = ? "
                              "WHERE cost_detail_id = ? AND institution_id = ?");
        p << c.is_payment << c.chargeable_time << c.operator_code << c.operator_name
          << QVariant::fromValue(c.actual_money) << c.payment << c.in_select << c.id << inst;
    }
    for (const TBefore::Line& l : before.lines) {
        sql << QStringLiteral("UPDATE temp_clinic_recipe_detail SET is_pay = ?, actual_money = ?, update_time = ?, "
                              "item_status = ?, is_recede_drug = ?, in_select = ? "
                              "WHERE recipe_detail_id = ? AND institution_id = ?");
        p << l.is_pay << QVariant::fromValue(l.actual_money) << l.update_time << l.item_status << l.is_recede_drug
          << l.in_select << l.id << inst;
    }
    for (const TBefore::Head& h : before.heads) {
        sql << QStringLiteral("UPDATE temp_clinic_recipe_collect SET status = ?, is_payment = ?, actual_money = ?, "
                              "update_time = ?, charge_time = ?, charge_code = ?, charge_name = ? "
                              "WHERE recipe_collect_id = ? AND institution_id = ?");
        p << h.status << h.is_payment << h.actual_money << h.update_time << h.charge_time << h.charge_code
          << h.charge_name << h.id << inst;
    }
    // The random tcl_id that Charge created identifies the cash row, so no further condition is
    // needed.
    sql << QStringLiteral("DELETE FROM tb_current_list WHERE tcl_id = ?");
    p << tclId;
    // A negative result means failure. Statements inside an open transaction pass false as the
    // first flag, as here; those that stand alone, in Preselect and ToggleChoice, pass true.
    if (DataVisit()->ExecuteSQL(sql.join(QLatin1Char(';')), false, true, p) < 0) {
        *why = QStringLiteral("the undo statements failed");
        return false;
    }
    if (!tr.Commit()) {
        *why = tr.ErrorText();
        return false;
    }
    return true;
}

// A value read as it was, NULL kept NULL (a NULL text column reads as a null
// QString, which would be written back as an empty text).
QVariant keep(const QVariant& v)
{
    return v.isNull() ? QVariant() : v;
}

// The counterpart of keep for amounts: a header whose amount was NULL gets NULL back on undo, not
// 0.
QVariant decimalOrNull(const QVariant& v)
{
    return v.isNull() ? QVariant() : QVariant::fromValue(TDecimal::fromVariant(v));
}

// Builds the quoted list handed to the dispensing functions. Duplicates are dropped and the order
// of first appearance is kept: R2, R1, R2 gives 'R2','R1'.
QString quotedList(const QStringList& numbers)
{
    QStringList quoted;
    for (const QString& r : numbers)
        if (!quoted.contains(QLatin1Char('\'') + r + QLatin1Char('\''))) quoted << QLatin1Char('\'') + r + QLatin1Char('\'');
    return quoted.join(QLatin1Char(','));
}

// in_select of the prescriptions' lines, journaled, inside the open
// transaction of the calling thread (or its own).
bool markLines(const QStringList& recipeNos, const QString& value)
{
    // Nothing to mark counts as success; without this return the statement below would contain an
    // empty IN list and fail.
    if (recipeNos.isEmpty()) return true;
    QStringList distinct;
    for (const QString& r : recipeNos)
        if (!distinct.contains(r)) distinct << r;
    // The new value goes in first because the SET marker stands before the IN list, and the
    // institution goes in last.
    TSqlParams p{value};
    appendAll(p, distinct);
    p << institutionId();
    return DataVisit()->ExecuteSQL(QStringLiteral("UPDATE temp_clinic_recipe_detail SET in_select = ? "
                                                  "WHERE recipe_no IN (%1) AND institution_id = ?")
                                       .arg(markers(distinct.size())),
                                   false, true, p) >= 0;
}

} // namespace

// Works on a copy, so the scope it is called on stays as it was. An empty list is still a
// restriction: recipeNos is then set but empty, and ScopeCondition matches no line instead of the
// whole visit.
TCostScope TCostScope::Restricted(const QStringList& numbers) const
{
    TCostScope s = *this;
    s.recipeNos = numbers;
    return s;
}

// Other states, such as '9' for an ended consultation, give an empty text.
QString TCostLine::PaymentText() const
{
    if (is_payment == QLatin1String("1")) return QStringLiteral("已收费");
    if (is_payment == QLatin1String("0")) return QStringLiteral("未收费");
    return {};
}

// A blank list leaves recipeNos unset, which means the whole visit; 'R1','R2' restricts it to two
// numbers. A malformed list leaves recipeNos unset as well, so valid is what tells it from a blank
// one and has to be respected, otherwise a bad list would widen to the whole visit.
TCostScope TClinicCostService::Scope(const QString& outpatient_no, const QString& RecipeNoList)
{
    TCostScope s;
    s.outpatientNo = outpatient_no.trimmed();
    if (!RecipeNoList.trimmed().isEmpty()) {
        auto numbers = rxdao::ParseRecipeNoList(RecipeNoList.trimmed());
        if (!numbers) {
            logError(QStringLiteral("Scope"), QStringLiteral("the prescription number list is not a list of quoted numbers"));
            s.valid = false;
        } else {
            s.recipeNos = *numbers;
        }
    }
    return s;
}

// Three cases: no restriction adds nothing, an empty restriction adds a condition that is never
// true, and two numbers add " AND recipe_no IN (?,?)" with two parameters when column is
// recipe_no. The numbers are appended to params at once, so those of the preceding markers must
// already be there. The column name becomes part of the SQL text and cannot be passed as a
// parameter.
QString TClinicCostService::ScopeCondition(const TCostScope& scope, TSqlParams& params, const QString& column)
{
    if (!scope.recipeNos) return {};
    if (scope.recipeNos->isEmpty()) return QStringLiteral(" AND 1 = 0");
    appendAll(params, *scope.recipeNos);
    return QStringLiteral(" AND %1 IN (%2)").arg(column, markers(scope.recipeNos->size()));
}

// nullopt means the dictionary could not be read; an empty list means it holds no usable payment
// method. The order is that of the dictionary's sort column.
std::optional<QList<TPaymentMethod>> TClinicCostService::PaymentMethods()
{
    auto q = DataVisit()->OpenQuery(QStringLiteral("SELECT dict_code, dict_name FROM tb_dict_basics "
                                                   "WHERE dict_type = ? AND is_usable = 1 ORDER BY sort"),
                                    0, {QStringLiteral("收款方式")});
    if (!q) return std::nullopt;
    QList<TPaymentMethod> out;
    while (q->next()) out.append({text(q->value(0)), text(q->value(1))});
    return out;
}

// Gives an empty text for an unknown code, for a method no longer usable and for a failed read
// alike.
QString TClinicCostService::PaymentName(const QString& code)
{
    auto q = DataVisit()->OpenQuery(QStringLiteral("SELECT dict_name FROM tb_dict_basics "
                                                   "WHERE dict_type = ? AND is_usable = 1 AND dict_code = ? LIMIT 1"),
                                    0, {QStringLiteral("收款方式"), code});
    return q && q->next() ? text(q->value(0)) : QString();
}

// The reverse of PaymentName, with the same empty result on failure. Charge takes an empty code as
// "no payment method chosen", so a failed read also stops the charge before anything is written.
QString TClinicCostService::PaymentCode(const QString& name)
{
    auto q = DataVisit()->OpenQuery(QStringLiteral("SELECT dict_code FROM tb_dict_basics "
                                                   "WHERE dict_type = ? AND is_usable = 1 AND dict_name = ? LIMIT 1"),
                                    0, {QStringLiteral("收款方式"), name});
    return q && q->next() ? text(q->value(0)) : QString();
}

// Counts the unpaid lines whether chosen or not; ChosenSums is the one that follows in_select. An
// empty scope gives zero totals, not an error.
std::optional<TCostTotals> TClinicCostService::UnpaidSums(const TCostScope& scope)
{
    if (scope.Empty()) return TCostTotals{};
    TSqlParams p;
    const QString c = visitCondition(scope, p) + QStringLiteral(" AND is_payment = '0'");
    return sums(c, p);
}

// Brings in_select to its starting state: unpaid lines chosen, the others not. Refund uses it
// after its commit, so that the lines just paid back can be charged again.
bool TClinicCostService::Preselect(const TCostScope& scope)
{
    if (scope.Empty()) return true;
    // Both statements need the scope's parameters, so the condition is built twice. The second
    // uses <=> because with a plain "=" a NULL is_payment would make the condition NULL and the
    // line would keep an old choice.
    TSqlParams p1, p2;
    const QString c1 = visitCondition(scope, p1);
    const QString c2 = visitCondition(scope, p2);
    TSqlParams p{kChosen};
    // Follows the markers across both statements. With one prescription number these are eight
    // values: 是, visit, institution, number, then 否, visit, institution, number.
    p << p1 << kNotChosen << p2;
    // A line whose consultation ended (is_payment 9) is never chosen.
    return DataVisit()->ExecuteSQL(QStringLiteral("UPDATE temp_clinic_cost_detail SET in_select = ? WHERE") + c1 +
                                       QStringLiteral(" AND is_payment = '0';"
                                                      "UPDATE temp_clinic_cost_detail SET in_select = ? WHERE") +
                                       c2 + QStringLiteral(" AND NOT (is_payment <=> '0')"),
                                   true, true, p) >= 0;
}

// Asks the platform about each header of the scope and returns the numbers that may still be
// shown. It also changes data: a prescription done at another institution is deleted locally. A
// failed read returns an empty list, just like a scope without prescriptions.
QStringList TClinicCostService::ListCirculated(const TCostScope& scope, const QString& institutionCode)
{
    QStringList listed;
    if (scope.Empty()) return listed;
    TSqlParams p{scope.outpatientNo, institutionId()};
    const QString c = ScopeCondition(scope, p);
    QList<QPair<QString, QString>> heads;
    {
        // Collects the rows first and lets the query end with this block, so that no result set
        // stays open during the platform calls and the deletes. DISTINCT applies to the pair, so a
        // number with two headers is asked about twice and can appear twice in the result.
        auto q = DataVisit()->OpenQuery(QStringLiteral("SELECT DISTINCT recipe_no, recipe_collect_id FROM temp_clinic_recipe_collect "
                                                       "WHERE outpatient_no = ? AND institution_id = ?") +
                                            c + QStringLiteral(" ORDER BY recipe_no"),
                                        0, p);
        if (!q) return listed;
        while (q->next()) heads.append({text(q->value(0)), text(q->value(1))});
    }
    for (const auto& [recipeNo, collectId] : heads) {
        // Without an answer the prescription is neither listed nor deleted: not knowing its state
        // is no reason to drop the local rows, and a later call asks again.
        const auto rep = TPrescriptionController::GetPrescription(collectId);
        if (!rep) continue;
        const QString status = rep->QueryPrescriptionRep.status;
        const QString done = rep->QueryPrescriptionRep.doneInstitutionCode;
        // Status 1 is listed. Status 2 is listed when doneInstitutionCode is this institution and
        // deleted locally when it is another one. With other statuses the number is left out of
        // the list and its rows stay.
        if (status == QLatin1String("1")) {
            listed << recipeNo;
        } else if (status == QLatin1String("2")) {
            if (done == institutionCode) {
                listed << recipeNo;
            } else {
                // The number stays out of the list even if the delete fails; the failure is logged
                // and the loop goes on with the next header.
                Ttb_prescriptionDao dao;
                if (!dao.DeleteForRecipeNo(recipeNo))
                    logError(QStringLiteral("ListCirculated"), QStringLiteral("cannot delete %1").arg(recipeNo));
            }
        }
    }
    return listed;
}

// Returns the lines whatever their payment state, with nullopt for a failed read and an empty list
// for an empty scope. cost_detail_id ends the sort order so that lines created at the same time
// keep a fixed sequence. Charge and Refund sort the same way, so their first line is the first
// chosen one in this list.
std::optional<QList<TCostLine>> TClinicCostService::Lines(const TCostScope& scope)
{
    QList<TCostLine> out;
    if (scope.Empty()) return out;
    TSqlParams p;
    const QString c = visitCondition(scope, p);
    auto q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT cost_detail_id, outpatient_no, recipe_no, item_id, item_name, item_count, item_unit_price, "
                       "receivable_money, actual_money, discount_money, is_payment, is_refund, in_select, cost_name, "
                       "create_time FROM temp_clinic_cost_detail WHERE") +
            c + QStringLiteral(" ORDER BY outpatient_no, recipe_no, create_time, cost_detail_id"),
        0, p);
    if (!q) return std::nullopt;
    while (q->next()) {
        // Columns are read by position; a change to the SELECT list has to be followed here.
        TCostLine l;
        l.cost_detail_id = text(q->value(0));
        l.outpatient_no = text(q->value(1));
        l.recipe_no = text(q->value(2));
        l.item_id = text(q->value(3));
        l.item_name = text(q->value(4));
        l.item_count = TDecimal::fromVariant(q->value(5));
        l.item_unit_price = TDecimal::fromVariant(q->value(6));
        l.receivable_money = TDecimal::fromVariant(q->value(7));
        l.actual_money = TDecimal::fromVariant(q->value(8));
        l.discount_money = TDecimal::fromVariant(q->value(9));
        l.is_payment = text(q->value(10));
        l.is_refund = text(q->value(11));
        l.in_select = text(q->value(12));
        l.cost_name = text(q->value(13));
        l.create_time = timeText(q->value(14));
        out.append(l);
    }
    return out;
}

// Sums the chosen lines of one side. With an unpaid line of 30 and a paid line of 50 both chosen,
// the charge view gives 30 and the refund view 50, provided is_refund of the paid line is NULL,
// empty or '0'.
std::optional<TCostTotals> TClinicCostService::ChosenSums(const TCostScope& scope, bool refundView)
{
    if (scope.Empty()) return TCostTotals{};
    TSqlParams p;
    QString c = visitCondition(scope, p) + QStringLiteral(" AND in_select = ?");
    p << kChosen;
    c += refundView ? QStringLiteral(" AND is_payment = '1' AND (is_refund IS NULL OR is_refund = '' OR is_refund = '0')")
                    : QStringLiteral(" AND is_payment = '0'");
    return sums(c, p);
}

// Gathers what is known of one charge line from three tables. found stays false both when the line
// does not exist and when the read fails; fields from the prescription tables stay empty when
// nothing matches there.
TCostLineState TClinicCostService::LineState(const QString& cost_detail_id)
{
    TCostLineState s;
    const QString inst = institutionId();
    auto q = DataVisit()->OpenQuery(QStringLiteral("SELECT recipe_no, item_id, is_payment, in_select FROM temp_clinic_cost_detail "
                                                   "WHERE cost_detail_id = ? AND institution_id = ?"),
                                    0, {cost_detail_id, inst});
    if (!q || !q->next()) return s;
    s.found = true;
    s.recipe_no = text(q->value(0)).trimmed();
    s.item_id = text(q->value(1));
    s.is_payment = text(q->value(2));
    s.in_select = text(q->value(3));
    // A recipe_no of "0" marks a charge without a prescription, for which there is no drug line to
    // look up. Otherwise the line is found by number and drug, the charge line's item_id being the
    // prescription line's drug_code.
    if (s.recipe_no != QLatin1String("0")) {
        auto l = DataVisit()->OpenQuery(QStringLiteral("SELECT item_status, is_recede_drug FROM temp_clinic_recipe_detail "
                                                       "WHERE recipe_no = ? AND drug_code = ? AND institution_id = ? LIMIT 1"),
                                        0, {s.recipe_no, s.item_id, inst});
        if (l && l->next()) {
            s.item_status = text(l->value(0));
            s.is_recede_drug = text(l->value(1));
        }
    }
    auto h = DataVisit()->OpenQuery(QStringLiteral("SELECT status FROM temp_clinic_recipe_collect "
                                                   "WHERE recipe_no = ? AND institution_id = ? LIMIT 1"),
                                    0, {s.recipe_no, inst});
    if (h && h->next()) s.header_status = text(h->value(0));
    return s;
}

// Tells whether a click would mix paid and unpaid lines in one choice: 1 when a paid line was
// clicked while an unpaid one is chosen, 2 for the reverse, 0 when there is no conflict. One row
// is enough to decide, hence LIMIT 1.
int TClinicCostService::MixingCheck(const TCostScope& scope, bool clickedPaid)
{
    if (scope.Empty()) return 0;
    TSqlParams p;
    QString c = visitCondition(scope, p) + QStringLiteral(" AND in_select = ?");
    p << kChosen;
    c += clickedPaid ? QStringLiteral(" AND is_payment = '0'") : QStringLiteral(" AND is_payment = '1'");
    const int n = DataVisit()->ShowRecordCount(QStringLiteral("SELECT 1 FROM temp_clinic_cost_detail WHERE") + c +
                                                   QStringLiteral(" LIMIT 1"),
                                               0, p);
    if (n <= 0) return 0;
    return clickedPaid ? 1 : 2;
}

// Flips the choice according to the state of the clicked line and, depending on local_flag,
// carries its prescription along. It does not call MixingCheck; a caller that must keep paid and
// unpaid lines apart has to ask that first.
bool TClinicCostService::ToggleChoice(const TCostScope& scope, const QString& cost_detail_id, int local_flag,
                                      QString* error)
{
    const TCostLineState s = LineState(cost_detail_id);
    if (!s.found) {
        if (error) *error = QStringLiteral("no such charge line");
        return false;
    }
    const bool chosen = s.in_select == kChosen;
    const QString inst = institutionId();
    // A line whose consultation ended is never chosen (and loses a choice
    // left from before).
    if (s.is_payment == QLatin1String("9")) {
        // An ended line that is not chosen needs no write, and the click counts as handled.
        if (!chosen) return true;
        if (DataVisit()->ExecuteSQL(QStringLiteral("UPDATE temp_clinic_cost_detail SET in_select = ? "
                                                   "WHERE cost_detail_id = ? AND institution_id = ?"),
                                    true, true, {kNotChosen, cost_detail_id, inst}) < 0) {
            if (error) *error = QStringLiteral("the statement failed");
            return false;
        }
        return true;
    }
    const bool prescription = s.recipe_no != QLatin1String("0");
    // Decides between line and prescription. With flag 3 one line changes at a time. With flag 4
    // choosing takes one line, but dropping takes the whole prescription: of three drugs, a click
    // on an unchosen one adds that one, a click on a chosen one drops all three. With other flags
    // both directions take the whole prescription. A line without a prescription changes alone.
    const bool whole = prescription && local_flag != 3 && (chosen || local_flag != 4);
    // The clicked line sets the value for the whole group, so a prescription that was partly
    // chosen ends up uniform instead of each line being flipped. The exception is an ended line,
    // which is left out when choosing.
    const QString value = chosen ? kNotChosen : kChosen;
    int r;
    if (whole) {
        // Limited by visit and number, not by the scope's own list of prescriptions.
        TSqlParams p{value, scope.outpatientNo, s.recipe_no, inst};
        // Choosing never takes in a line whose consultation ended.
        const QString extra = chosen ? QString() : QStringLiteral(" AND NOT (is_payment <=> '9')");
        r = DataVisit()->ExecuteSQL(QStringLiteral("UPDATE temp_clinic_cost_detail SET in_select = ? "
                                                   "WHERE outpatient_no = ? AND recipe_no = ? AND institution_id = ?") +
                                        extra,
                                    true, true, p);
    } else {
        r = DataVisit()->ExecuteSQL(QStringLiteral("UPDATE temp_clinic_cost_detail SET in_select = ? "
                                                   "WHERE cost_detail_id = ? AND institution_id = ?"),
                                    true, true, {value, cost_detail_id, inst});
    }
    if (r < 0) {
        if (error) *error = QStringLiteral("the statement failed");
        return false;
    }
    return true;
}

// Writes the discount of an unpaid line. One that is negative or above the receivable amount is
// replaced by 0, and the caller learns of it through TooLarge: with 50 receivable, 60 stores 0,
// while 50 is accepted and leaves nothing to pay.
TClinicCostService::TDiscount TClinicCostService::SetDiscount(const QString& cost_detail_id, const TDecimal& discount)
{
    const QString inst = institutionId();
    // The lock taken by FOR UPDATE holds from the check to the commit, so no other station can
    // charge the line or change its receivable amount in between.
    TDbTransaction tr;
    if (!tr.Active()) return TDiscount::Failed;
    auto q = DataVisit()->OpenQuery(QStringLiteral("SELECT receivable_money, is_payment FROM temp_clinic_cost_detail "
                                                   "WHERE cost_detail_id = ? AND institution_id = ? FOR UPDATE"),
                                    0, {cost_detail_id, inst});
    if (!q) return TDiscount::Failed;
    // A line that does not exist gets the same answer as one that is paid or ended.
    if (!q->next() || text(q->value(1)) != QLatin1String("0")) return TDiscount::NotUnpaid;
    const TDecimal receivable = TDecimal::fromVariant(q->value(0));
    const bool tooLarge = discount > receivable || discount.isNegative();
    const TDecimal value = tooLarge ? TDecimal() : discount;
    if (DataVisit()->ExecuteSQL(QStringLiteral("UPDATE temp_clinic_cost_detail SET discount_money = ? "
                                               "WHERE cost_detail_id = ? AND institution_id = ? AND is_payment = '0'"),
                                false, true, {QVariant::fromValue(value), cost_detail_id, inst}) < 0)
        return TDiscount::Failed;
    if (!tr.Commit()) return TDiscount::Failed;
    // TooLarge is reported after a successful commit: the earlier discount is gone and 0 is
    // stored, so the shown line is out of date in this case too.
    return tooLarge ? TDiscount::TooLarge : TDiscount::Written;
}

// Counts unpaid lines regardless of in_select; NULL and '9' are not counted.
int TClinicCostService::UnpaidCount(const TCostScope& scope)
{
    if (scope.Empty()) return 0;
    TSqlParams p;
    const QString c = visitCondition(scope, p) + QStringLiteral(" AND is_payment = '0'");
    return DataVisit()->ShowRecordCount(QStringLiteral("SELECT 1 FROM temp_clinic_cost_detail WHERE") + c, 0, p);
}

// Runs in three stages. First come checks without a write. Then one transaction locks and compares
// the chosen lines, marks prescriptions and charge lines, writes the cash row and, with
// autoDispense, checks or dispenses the drugs. Last, for local_flag 3, the platform is told after
// the commit, and undoCharge takes the charge back if it refuses. A return before tr.Commit()
// leaves the charge uncommitted.
TChargeResult TClinicCostService::Charge(const TChargeRequest& req)
{
    TChargeResult res;
    // One snapshot for the whole charge keeps operator and institution the same in its statements
    // and the cash row, even if the settings change meanwhile.
    const TRunConfigSnapshot rc = RunConfig.Snapshot();
    const QString inst = rc.InstitutionId;
    // Fills res and returns a copy. Balance and tcl_id are not cleared, so a failed result can
    // carry those of a cash row that was not committed; callers have to go by outcome. An unchosen
    // item or payment method is an ordinary user situation and is not logged.
    const auto fail = [&](TChargeResult::Outcome o, const QString& message, const QString& reason) {
        res.outcome = o;
        res.message = message;
        res.reason = reason;
        if (o == TChargeResult::Failed || o == TChargeResult::Changed || o == TChargeResult::MarkFailed)
            logError(QStringLiteral("Charge"), reason);
        return res;
    };
    const QString kDataError = QStringLiteral("处理数据时生发错误！");
    if (req.scope.Empty() || req.shownIds.isEmpty())
        return fail(TChargeResult::NothingChosen, QStringLiteral("未选择需要收费的项目！"), QString());
    // 4. The payment method's code.
    const QString code = PaymentCode(req.paymentName);
    if (code.isEmpty()) return fail(TChargeResult::NoPaymentMethod, QStringLiteral("请选择支付方式！"), QString());
    // Flags 3 and 4 charge single drugs of a prescription; with the others a prescription is
    // charged as a whole.
    const bool lineByLine = req.local_flag == 3 || req.local_flag == 4;
    const QString now = nowText();
    TBefore before;
    QStringList ids;
    QStringList handled;     // recipe numbers charged (per line for 3 and 4)
    QStringList recipeNos;   // distinct
    QList<QPair<QString, QString>> lineKeys; // (recipe_no, item_id) for 3 and 4
    QString costName;
    {
        TDbTransaction tr;
        if (!tr.Active()) return fail(TChargeResult::Failed, kDataError, tr.ErrorText());
        // The chosen lines, locked: still unpaid, and the very lines and amount
        // the window showed.
        TSqlParams p;
        const QString c = visitCondition(req.scope, p);
        // The marker for in_select follows the scope condition in the text, so its value goes in
        // after visitCondition has added its own.
        p << kChosen;
        // The query does not filter on is_payment = '0'. A chosen line that another station has
        // charged meanwhile must show up here, so that the loop can report the change.
        auto q = DataVisit()->OpenQuery(
            QStringLiteral("SELECT cost_detail_id, recipe_no, item_id, cost_name, receivable_money, discount_money, "
                           "is_payment, chargeable_time, operator_code, operator_name, actual_money, payment, in_select "
                           "FROM temp_clinic_cost_detail WHERE") +
                c + QStringLiteral(" AND in_select = ? AND NOT (is_payment <=> '9') "
                                   "ORDER BY outpatient_no, recipe_no, create_time, cost_detail_id FOR UPDATE"),
            0, p);
        if (!q) return fail(TChargeResult::Failed, kDataError, QStringLiteral("the chosen lines cannot be read"));
        TDecimal sum;
        QString changed;
        while (q->next()) {
            const QString id = text(q->value(0));
            const QString recipeNo = text(q->value(1)).trimmed();
            if (text(q->value(6)) != QLatin1String("0"))
                changed = QStringLiteral("收费项目已收费或已改变，请重新选择！");
            // The cash row has room for one cost name; it takes that of the first line in sort
            // order.
            if (ids.isEmpty()) costName = text(q->value(3));
            // Computed from receivable and discount because actual_money is set only by step 8.
            // Lines of 100 with a discount of 10 and 40 without one give 130.
            sum += TDecimal::fromVariant(q->value(4)) - TDecimal::fromVariant(q->value(5));
            ids << id;
            // The values follow the field order of TBefore::Cost, not that of the SELECT:
            // actual_money is declared last, so column 10 comes after 11 and 12.
            before.costs.append({id, keep(q->value(6)), keep(q->value(7)), keep(q->value(8)), keep(q->value(9)),
                                 keep(q->value(11)), keep(q->value(12)), TDecimal::fromVariant(q->value(10))});
            // Charges without a prescription ("0" or empty) get no further marks; they are handled
            // by the charge line update and the cash row alone.
            if (recipeNo != QLatin1String("0") && !recipeNo.isEmpty()) {
                if (!recipeNos.contains(recipeNo)) recipeNos << recipeNo;
                if (lineByLine) {
                    lineKeys.append({recipeNo, text(q->value(2))});
                    // In this mode a number appears once per charged line, so two drugs of R1 give
                    // R1 twice. quotedList and markLines both drop the repeats.
                    handled << recipeNo;
                }
            }
        }
        if (!lineByLine) handled = recipeNos;
        const QSet<QString> shown(req.shownIds.begin(), req.shownIds.end());
        const QSet<QString> found(ids.begin(), ids.end());
        // Comparing sets finds lines added or removed since the window was filled, whatever their
        // order. Comparing the amount also finds a changed price or discount on the very same
        // lines, so the user never pays a sum other than the one shown.
        if (changed.isEmpty() && (shown != found || sum != req.shownPaid))
            changed = QStringLiteral("收费项目已收费或已改变，请重新选择！");
        if (!changed.isEmpty()) return fail(TChargeResult::Changed, kDataError, changed);

        // The prescriptions' headers and lines as they are (locked).
        QStringList collectIds;
        // A choice without prescriptions skips these reads, whose IN lists would be empty.
        if (!recipeNos.isEmpty()) {
            // The same parameters serve both queries, as each has the numbers followed by the
            // institution.
            TSqlParams hp;
            appendAll(hp, recipeNos);
            hp << inst;
            auto h = DataVisit()->OpenQuery(
                QStringLiteral("SELECT recipe_collect_id, status, is_payment, update_time, charge_time, charge_code, "
                               "charge_name, actual_money FROM temp_clinic_recipe_collect WHERE recipe_no IN (%1) "
                               "AND institution_id = ? ORDER BY recipe_collect_id FOR UPDATE")
                    .arg(markers(recipeNos.size())),
                0, hp);
            if (!h) return fail(TChargeResult::Failed, kDataError, QStringLiteral("the headers cannot be read"));
            while (h->next()) {
                collectIds << text(h->value(0));
                // This happens before the first write to the headers, so the record really is the
                // earlier state. Here too the values follow the field order, with the amount last.
                before.heads.append({text(h->value(0)), keep(h->value(1)), keep(h->value(2)), keep(h->value(3)),
                                     keep(h->value(4)), keep(h->value(5)), keep(h->value(6)), decimalOrNull(h->value(7))});
            }
            auto l = DataVisit()->OpenQuery(
                QStringLiteral("SELECT recipe_detail_id, is_pay, update_time, item_status, is_recede_drug, in_select, "
                               "actual_money FROM temp_clinic_recipe_detail WHERE recipe_no IN (%1) "
                               "AND institution_id = ? ORDER BY recipe_detail_id FOR UPDATE")
                    .arg(markers(recipeNos.size())),
                0, hp);
            if (!l) return fail(TChargeResult::Failed, kDataError, QStringLiteral("the prescription lines cannot be read"));
            while (l->next())
                before.lines.append({text(l->value(0)), keep(l->value(1)), keep(l->value(2)), keep(l->value(3)),
                                     keep(l->value(4)), keep(l->value(5)), TDecimal::fromVariant(l->value(6))});
        }

        // 10 (first half). A circulated prescription's headers carry this
        // operator; they are marked while still at status 1, before step 7.
        if (req.local_flag == 3 && !collectIds.isEmpty()) {
            TPayPrescriptionReq pay;
            pay.doneInstitutionCode = rc.InstitutionCode;
            pay.doneInstitutionName = rc.InstitutionName;
            pay.prescriptionIdList = collectIds.join(QLatin1Char(','));
            Ttb_prescriptionDao dao;
            if (!dao.UpdatePayPrescription(pay))
                return fail(TChargeResult::MarkFailed, QStringLiteral("收费失败，请重试！"),
                            QStringLiteral("UpdatePayPrescription failed"));
        }

        // 7. Prescription lines and headers.
        const QString lineSelect = req.autoDispense ? kChosen : kNotChosen;
        // With autoDispense the paid lines are marked as chosen for the dispensing below, and
        // markLines sets them back once it is done; without it they are written as not chosen
        // straight away.
        QStringList sql;
        TSqlParams sp;
        // Sets the header from its own receivable and discount amounts, not from the lines charged
        // now. In line mode it runs once per drug, which writes the same values again for a
        // prescription with several drugs.
        const auto headerUpdate = [&](const QString& recipeNo) {
            sql << QStringLiteral("UPDATE temp_clinic_recipe_collect SET status = '2', is_payment = '1', "
                                  "actual_money = receivable_money - discount_money, update_time = ?, charge_time = ? "
                                  "WHERE recipe_no = ? AND institution_id = ?");
            sp << now << now << recipeNo << inst;
        };
        if (lineByLine) {
            for (const auto& [recipeNo, drugCode] : lineKeys) {
                // The condition is_pay = 0 leaves a line that is already paid untouched. Hitting
                // no row is not treated as an error here; the count check of step 8 guards the
                // charge itself.
                sql << QStringLiteral("UPDATE temp_clinic_recipe_detail SET is_pay = 1, "
                                      "actual_money = receivable_money - discount_money, update_time = ?, "
                                      "item_status = '1', is_recede_drug = 0, in_select = ? "
                                      "WHERE recipe_no = ? AND drug_code = ? AND institution_id = ? AND is_pay = 0");
                sp << now << lineSelect << recipeNo << drugCode << inst;
                headerUpdate(recipeNo);
            }
        } else {
            // Marks the unpaid lines of the prescription as a whole, without looking at single
            // drug codes.
            for (const QString& recipeNo : recipeNos) {
                sql << QStringLiteral("UPDATE temp_clinic_recipe_detail SET is_pay = 1, "
                                      "actual_money = receivable_money - discount_money, update_time = ?, "
                                      "item_status = '1', is_recede_drug = 0, in_select = ? "
                                      "WHERE recipe_no = ? AND institution_id = ? AND is_pay = 0");
                sp << now << lineSelect << recipeNo << inst;
                headerUpdate(recipeNo);
            }
        }
        // sql stays empty when the choice holds no prescription, and an empty batch must not be
        // sent.
        if (!sql.isEmpty() && DataVisit()->ExecuteSQL(sql.join(QLatin1Char(';')), false, true, sp) < 0)
            return fail(TChargeResult::Failed, kDataError, QStringLiteral("the prescription marks failed"));

        // 8. The charge lines.
        TSqlParams cp{now, rc.NowDoctor_loginName, rc.NowDoctor_UserName, code, kNotChosen};
        appendAll(cp, ids);
        cp << inst;
        const int n = DataVisit()->ExecuteSQL(
            QStringLiteral("UPDATE temp_clinic_cost_detail SET is_payment = '1', chargeable_time = ?, operator_code = ?, "
                           "operator_name = ?, actual_money = receivable_money - discount_money, payment = ?, in_select = ? "
                           "WHERE cost_detail_id IN (%1) AND institution_id = ? AND is_payment = '0'")
                .arg(markers(ids.size())),
            false, true, cp);
        if (n < 0) return fail(TChargeResult::Failed, kDataError, QStringLiteral("the charge lines cannot be marked"));
        // The affected row count must equal the number of locked lines. If three ids update two
        // rows, one was no longer unpaid, and the return happens before the commit.
        if (n != ids.size())
            return fail(TChargeResult::Changed, kDataError, QStringLiteral("收费项目已收费或已改变，请重新选择！"));

        // 9. The cash row: the amount this charge set on its lines.
        TSqlParams bp;
        appendAll(bp, ids);
        bp << inst;
        // Reads the amount back from the rows just written, so the cash row matches what the
        // database stored in actual_money, which is also what Refund later pays back.
        auto b = DataVisit()->OpenQuery(QStringLiteral("SELECT SUM(actual_money) FROM temp_clinic_cost_detail "
                                                       "WHERE cost_detail_id IN (%1) AND institution_id = ?")
                                            .arg(markers(ids.size())),
                                        0, bp);
        if (!b || !b->next()) return fail(TChargeResult::Failed, kDataError, QStringLiteral("the amount cannot be read"));
        res.balance = TDecimal::fromVariant(b->value(0));
        Ttb_current_listEntity e;
        // The key is created here, not by the database, so it is known for the result and for
        // undoCharge, which deletes the cash row by it.
        e.tcl_id = GetRandomStr(40, false);
        e.balance = res.balance;
        e.channel = code;
        e.channel_name = req.paymentName;
        e.create_time = now;
        e.deal_time = now;
        e.depositor_id = QString();
        e.depositor_type = QStringLiteral("1");
        e.direction = QStringLiteral("收入");
        e.institution_code = rc.InstitutionCode;
        e.institution_id = inst;
        e.institution_name = rc.InstitutionName;
        e.integral = TDecimal();
        e.order_no = req.scope.outpatientNo;
        e.remark = QStringLiteral("收费");
        e.source = QStringLiteral("Qirun云医疗");
        e.deal_type = QStringLiteral("2");
        e.deal_channel = QStringLiteral("2");
        e.cost_name = costName;
        e.operator_Name = rc.NowDoctor_UserName;
        Logger()->DebugFmt(QStringLiteral("收费写入流水：tcl_id=%s, balance=%s, channel=%s, order_no=%s"),
                           {e.tcl_id, e.balance.toString(), e.channel, e.order_no});
        // Written within tr, so a shortage of stock or a failed dispensing further down also keeps
        // this row from being committed.
        if (Ttb_current_listDao::Add(e, false) < 0)
            return fail(TChargeResult::Failed, kDataError, QStringLiteral("the cash row cannot be written"));
        res.tcl_id = e.tcl_id;

        // 14. Automatic dispensing belongs to its charge: the stock checks,
        // done marks and decreases run in this transaction (a circulated
        // visit: the checks only; the platform is told after the commit).
        const QString dispenseList = quotedList(handled);
        if (req.autoDispense && !handled.isEmpty()) {
            res.selectedRecipeNoList = dispenseList;
            // For a circulated visit this is only a check, made while the charge can still be
            // dropped without an undo. Otherwise the drugs are dispensed here, and the charge and
            // the dispensing are committed together or not at all.
            const dispensing::TDispenseResult d = req.local_flag == 3
                                                      ? dispensing::CheckStock(dispenseList)
                                                      : dispensing::DispenseInTransaction(tr, dispenseList, req.local_flag);
            // NothingFound does not stand in the way of the charge. A shortage ends it with the
            // dispensing's own message for the user and the prescription number in reason; other
            // results become DispenseFailed.
            switch (d.status) {
            case dispensing::TDispenseStatus::Dispensed:
            case dispensing::TDispenseStatus::NothingFound:
                break;
            case dispensing::TDispenseStatus::StockShort:
                res.selectedRecipeNoList.clear();
                res.outcome = TChargeResult::StockShort;
                res.message = d.message;
                res.reason = d.recipeNo;
                return res;
            default:
                res.selectedRecipeNoList.clear();
                return fail(TChargeResult::DispenseFailed, kDataError, d.message);
            }
            // Reached when the drugs were dispensed inside tr. The marks have done their work and
            // are reset before the commit; flag 3 still needs them after it.
            if (req.local_flag != 3) {
                res.dispensed = d.dispensed;
                if (!markLines(handled, kNotChosen))
                    return fail(TChargeResult::Failed, kDataError, QStringLiteral("the dispensing marks cannot be reset"));
            }
        }
        // 11.
        if (!tr.Commit()) return fail(TChargeResult::Failed, kDataError, tr.ErrorText());

        // 10 (second half), after the commit: no row stays locked while the
        // platform answers. A refusal undoes the charge.
        if (req.local_flag == 3 && !collectIds.isEmpty()) {
            // waiting is an optional callback, hence the test before each call.
            if (req.waiting) req.waiting(QStringLiteral("正在向平台报告处方缴费，请稍候......"));
            TPayPrescriptionReq pay;
            pay.doneInstitutionCode = rc.InstitutionCode;
            pay.doneInstitutionName = rc.InstitutionName;
            pay.prescriptionIdList = collectIds.join(QLatin1Char(','));
            QString platformMessage;
            // No answer is handled like a refusal: the message is then empty, gets a text of its
            // own, and the charge is undone as well.
            if (!TPrescriptionController::PayPrescription(pay, platformMessage)) {
                if (platformMessage.isEmpty()) platformMessage = QStringLiteral("平台无应答");
                res.message = QStringLiteral("收费时发生错误，错误原因：%1").arg(platformMessage);
                res.reason = platformMessage;
                QString why;
                // PlatformRefused means the local charge was taken back. UndoFailed means the rows
                // and the cash entry still stand although the platform did not accept the payment,
                // so the caller must not treat the two alike.
                if (undoCharge(before, res.tcl_id, &why)) {
                    res.outcome = TChargeResult::PlatformRefused;
                    Logger()->ErrorFmt(QStringLiteral("TClinicCostService.Charge: the platform refused the payment of %s "
                                                      "(%s); the charge %s was undone"),
                                       {pay.prescriptionIdList, platformMessage, res.tcl_id});
                } else {
                    res.outcome = TChargeResult::UndoFailed;
                    Logger()->ErrorFmt(QStringLiteral("TClinicCostService.Charge: the platform refused the payment of %s "
                                                      "(%s); undoing the charge %s failed: %s"),
                                       {pay.prescriptionIdList, platformMessage, res.tcl_id, why});
                }
                res.selectedRecipeNoList.clear();
                return res;
            }
            // The platform knows of the payment: each prescription's done
            // report, then the marks and decreases of the accepted ones.
            if (req.autoDispense && !handled.isEmpty()) {
                if (req.waiting) req.waiting(QStringLiteral("正在发药，请稍候......"));
                const dispensing::TDispenseResult d = dispensing::DispenseReported(dispenseList);
                res.dispensed = d.dispensed;
                // These three results undo the whole charge; with any other status it stands, and
                // res.dispensed tells what was handed out.
                if (d.status == dispensing::TDispenseStatus::DecreaseFailed ||
                    d.status == dispensing::TDispenseStatus::Failed || d.status == dispensing::TDispenseStatus::StockShort) {
                    QString why;
                    const bool undone = undoCharge(before, res.tcl_id, &why);
                    Logger()->ErrorFmt(QStringLiteral("TClinicCostService.Charge: the dispensing of %s failed (%s); "
                                                      "the charge %s %s"),
                                       {dispenseList, d.message, res.tcl_id,
                                        undone ? QStringLiteral("was undone") : QStringLiteral("could not be undone: ") + why});
                    res.outcome = undone ? TChargeResult::DispenseFailed : TChargeResult::UndoFailed;
                    res.message = kDataError;
                    res.reason = d.message;
                    res.selectedRecipeNoList.clear();
                    return res;
                }
                // tr is already committed, so the reset needs a transaction of its own. A failure
                // is only logged, because payment and dispensing are complete by then and must not
                // be reported as failed over a leftover mark.
                TDbTransaction reset;
                if (!markLines(handled, kNotChosen) || !reset.Commit())
                    Logger()->Error(QStringLiteral("TClinicCostService.Charge: the dispensing marks cannot be reset"));
            }
        }
    }
    res.outcome = TChargeResult::Charged;
    res.message = QStringLiteral("收费完成！");
    return res;
}

bool TClinicCostService::RefundAllowed(bool autoDispense, const QString& item_status, const QString& is_recede_drug)
{
    // A line counts as handed out with status "2" and not returned with "0". Charge writes status
    // '1' and 0, so a line that was paid but not dispensed can be refunded with automatic
    // dispensing off; "2" with "0" is refused until the drugs are back.
    const bool outNotReturned = item_status == QLatin1String("2") && is_recede_drug == QLatin1String("0");
    // With automatic dispensing on, the refund takes the drugs back itself
    // and a line with nothing handed out is paid back as it is; with it off,
    // drugs handed out must come back on the dispensing page first.
    return autoDispense || !outNotReturned;
}

// Puts the return of drugs, the marks, the charge lines and the cash row into one transaction, so
// a failure in one step leaves none of them committed. It does not call RefundAllowed; the caller
// has to ask that before.
TRefundResult TClinicCostService::Refund(const TRefundRequest& req)
{
    TRefundResult res;
    const TRunConfigSnapshot rc = RunConfig.Snapshot();
    const QString inst = rc.InstitutionId;
    const QString kDataError = QStringLiteral("处理数据时生发错误！");
    // The lists of returned prescriptions are cleared because a failed refund is not committed,
    // and the caller must not print or show drugs as taken back. An empty choice does not go
    // through here and is not logged.
    const auto fail = [&](TRefundResult::Outcome o, const QString& message, const QString& reason) {
        res.outcome = o;
        res.message = message;
        res.reason = reason;
        logError(QStringLiteral("Refund"), reason);
        res.selectedRecipeNoList.clear();
        res.returned.clear();
        return res;
    };
    if (req.scope.Empty() || req.shownIds.isEmpty()) {
        res.outcome = TRefundResult::NothingChosen;
        res.message = QStringLiteral("未选择需要退费的项目！");
        return res;
    }
    const bool lineByLine = req.local_flag == 3 || req.local_flag == 4;
    const QString now = nowText();
    TDbTransaction tr;
    if (!tr.Active()) return fail(TRefundResult::Failed, kDataError, tr.ErrorText());
    // The chosen lines, locked: still paid, and the lines the window showed.
    TSqlParams p;
    const QString c = visitCondition(req.scope, p);
    p << kChosen;
    // As in Charge, there is no filter on the payment state: a chosen line that is no longer paid
    // has to be seen to be reported as changed.
    auto q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT cost_detail_id, recipe_no, item_id, payment, cost_name, actual_money, is_payment "
                       "FROM temp_clinic_cost_detail WHERE") +
            c + QStringLiteral(" AND in_select = ? AND NOT (is_payment <=> '9') "
                               "ORDER BY outpatient_no, recipe_no, create_time, cost_detail_id FOR UPDATE"),
        0, p);
    if (!q) return fail(TRefundResult::Failed, kDataError, QStringLiteral("the chosen lines cannot be read"));
    QStringList ids, recipeNos, handled;
    QList<QPair<QString, QString>> lineKeys;
    QString payment, costName;
    TDecimal paidBack;
    bool allPaid = true;
    while (q->next()) {
        // The cash row of the refund has one payment method and one cost name, those of the first
        // line in sort order.
        if (ids.isEmpty()) {
            payment = text(q->value(3));
            costName = text(q->value(4));
        }
        ids << text(q->value(0));
        if (text(q->value(6)) != QLatin1String("1")) allPaid = false;
        // Adds up what was stored at the charge instead of computing it again from receivable and
        // discount.
        paidBack += TDecimal::fromVariant(q->value(5));
        const QString recipeNo = text(q->value(1)).trimmed();
        if (!recipeNo.isEmpty() && recipeNo != QLatin1String("0")) {
            if (!recipeNos.contains(recipeNo)) recipeNos << recipeNo;
            lineKeys.append({recipeNo, text(q->value(2))});
            handled << recipeNo;
        }
    }
    // Without line mode each number is wanted once; with it the list keeps one entry per refunded
    // line.
    if (!lineByLine) handled = recipeNos;
    const QSet<QString> shown(req.shownIds.begin(), req.shownIds.end());
    const QSet<QString> found(ids.begin(), ids.end());
    // Unlike in Charge no amount is compared here; the sum comes from the locked rows themselves.
    if (!allPaid || shown != found)
        return fail(TRefundResult::Changed, kDataError, QStringLiteral("退费项目已退费或已改变，请重新选择！"));
    // Refunds are booked as negative amounts: lines paid with 90 and 40 give -130.
    res.balance = -paidBack;

    // 7. The drugs handed out come back first, with the refund.
    if (req.autoDispense && !handled.isEmpty()) {
        res.selectedRecipeNoList = quotedList(handled);
        bool marked;
        if (lineByLine) {
            // only the refunded lines of a sale or a circulated prescription
            QStringList sql;
            TSqlParams mp;
            // Only the refunded drugs are marked as chosen, so other drugs of the same
            // prescription are not marked by this refund.
            for (const auto& [recipeNo, drugCode] : lineKeys) {
                sql << QStringLiteral("UPDATE temp_clinic_recipe_detail SET in_select = ? "
                                      "WHERE recipe_no = ? AND drug_code = ? AND institution_id = ?");
                mp << kChosen << recipeNo << drugCode << inst;
            }
            marked = DataVisit()->ExecuteSQL(sql.join(QLatin1Char(';')), false, true, mp) >= 0;
        } else {
            marked = markLines(handled, kChosen);
        }
        if (!marked) return fail(TRefundResult::Failed, kDataError, QStringLiteral("the return marks cannot be set"));
        // Receives tr, so the return belongs to the refund and is not committed if a later step
        // fails. NothingFound is no error: drugs that were not handed out need no return, and
        // res.returned stays empty.
        const dispensing::TReturnResult r =
            dispensing::TakeBack(res.selectedRecipeNoList, dispensing::TTableSet::Current, &tr);
        if (r.status == dispensing::TReturnStatus::Returned) res.returned = r.recipeNos;
        else if (r.status != dispensing::TReturnStatus::NothingFound)
            return fail(TRefundResult::ReturnFailed, QStringLiteral("退药时发生错误，退费未完成！"), r.message);
    }

    // 7. Prescription lines and headers.
    QStringList sql;
    // From here to the ExecuteSQL below, sql and sp grow together as one batch; a new statement
    // must add its parameters at the same point.
    TSqlParams sp;
    // Leaves the header's status as it is and clears only the payment. For flag 3 the amount
    // written here is replaced again by step 9.
    const auto headerUpdate = [&](const QString& recipeNo) {
        sql << QStringLiteral("UPDATE temp_clinic_recipe_collect SET is_payment = '0', actual_money = 0, refund_time = ?, "
                              "update_time = ? WHERE recipe_no = ? AND institution_id = ?");
        sp << now << now << recipeNo << inst;
    };
    if (lineByLine) {
        for (const auto& [recipeNo, drugCode] : lineKeys) {
            // is_pay = 1 keeps a drug that was not paid from being marked as refunded.
            sql << QStringLiteral("UPDATE temp_clinic_recipe_detail SET is_pay = 0, actual_money = 0, is_refund = 1, "
                                  "update_time = ? WHERE recipe_no = ? AND drug_code = ? AND institution_id = ? AND is_pay = 1");
            sp << now << recipeNo << drugCode << inst;
            headerUpdate(recipeNo);
        }
    } else {
        for (const QString& recipeNo : recipeNos) {
            sql << QStringLiteral("UPDATE temp_clinic_recipe_detail SET is_pay = 0, actual_money = 0, is_refund = 1, "
                                  "update_time = ? WHERE recipe_no = ? AND institution_id = ? AND is_pay = 1");
            sp << now << recipeNo << inst;
            headerUpdate(recipeNo);
        }
    }
    // 8. The charge lines.
    sql << QStringLiteral("UPDATE temp_clinic_cost_detail SET is_payment = '0', refund_time = ?, refund_operator_code = ?, "
                          "refund_operator_name = ?, actual_money = 0 WHERE cost_detail_id IN (%1) AND institution_id = ? "
                          "AND is_payment = '1'")
               .arg(markers(ids.size()));
    // in_select is not part of this update, so the refunded lines stay chosen until Preselect sets
    // the choice anew after the commit.
    sp << now << rc.NowDoctor_loginName << rc.NowDoctor_UserName;
    appendAll(sp, ids);
    sp << inst;
    // 9. A circulated visit's headers.
    if (req.local_flag == 3) {
        // ScopeCondition appends its numbers while the statement is being built, before the four
        // values that stand in front of them. They are therefore collected separately and added to
        // sp at the end.
        TSqlParams hp;
        // Has to come after the header updates of step 7, because it replaces their amount of 0: a
        // header with 100 receivable and 10 discount ends unpaid with 90. It covers the headers of
        // the whole scope, not just the refunded prescriptions.
        sql << QStringLiteral("UPDATE temp_clinic_recipe_collect SET is_payment = '0', "
                              "actual_money = receivable_money - discount_money, refund_time = ?, update_time = ? "
                              "WHERE outpatient_no = ? AND institution_id = ?") +
                   ScopeCondition(req.scope, hp);
        sp << now << now << req.scope.outpatientNo << inst << hp;
    }
    // 14. The return marks are reset with the refund.
    if (!res.selectedRecipeNoList.isEmpty()) {
        // In line mode handled repeats a number for each of its drugs; one entry is enough for the
        // IN list.
        QStringList distinct;
        for (const QString& r : handled)
            if (!distinct.contains(r)) distinct << r;
        sql << QStringLiteral("UPDATE temp_clinic_recipe_detail SET in_select = ? WHERE recipe_no IN (%1) "
                              "AND institution_id = ?")
                   .arg(markers(distinct.size()));
        sp << kNotChosen;
        appendAll(sp, distinct);
        sp << inst;
    }
    if (DataVisit()->ExecuteSQL(sql.join(QLatin1Char(';')), false, true, sp) < 0)
        return fail(TRefundResult::Failed, kDataError, QStringLiteral("the refund marks failed"));

    // 10. The cash row pays back what the lines were charged.
    Ttb_current_listEntity e;
    e.tcl_id = GetRandomStr(40, false);
    e.balance = res.balance;
    // payment is the code stored with the charge and needs no lookup. Its name is read now, so a
    // method no longer usable leaves the name empty without stopping the refund.
    e.channel = payment;
    e.channel_name = PaymentName(payment);
    e.create_time = now;
    e.deal_time = now;
    e.depositor_type = QStringLiteral("1");
    e.direction = QStringLiteral("支出");
    e.institution_code = rc.InstitutionCode;
    e.institution_id = inst;
    e.institution_name = rc.InstitutionName;
    e.order_no = req.scope.outpatientNo;
    e.remark = QStringLiteral("退费");
    e.source = QStringLiteral("Qirun云医疗");
    e.deal_type = QStringLiteral("2");
    e.deal_channel = QStringLiteral("2");
    e.cost_name = costName;
    e.operator_Name = rc.NowDoctor_UserName;
    Logger()->DebugFmt(QStringLiteral("退费写入流水：tcl_id=%s, balance=%s, channel=%s, order_no=%s"),
                       {e.tcl_id, e.balance.toString(), e.channel, e.order_no});
    if (Ttb_current_listDao::Add(e, false) < 0)
        return fail(TRefundResult::Failed, kDataError, QStringLiteral("the cash row cannot be written"));
    res.tcl_id = e.tcl_id;
    // 11.
    if (!tr.Commit()) return fail(TRefundResult::Failed, kDataError, tr.ErrorText());
    // 12. The visit's unpaid lines are chosen again.
    if (!Preselect(req.scope)) logError(QStringLiteral("Refund"), QStringLiteral("the lines cannot be chosen again"));
    // Reached even if the lines could not be chosen again: the refund is committed by then, and
    // that failure only affects the preselection.
    res.outcome = TRefundResult::Refunded;
    res.message = QStringLiteral("退费完成！");
    return res;
}

// Does nothing unless RunMode is 1 and there is an identity number. Patient and doctor travel in
// the query string, and the body of the request is empty.
void TClinicCostService::DeleteVisitAuth(const QString& id_number)
{
    if (RunConfig.RunMode.load() != 1 || id_number.trimmed().isEmpty()) return;
    // Both values encoded whole (an identity number never changes the query).
    const QString url = RunConfig.Platform_server.shared() +
                        QStringLiteral("/visitsRecordAuth/deleteByDidAndPid?patientIdNumber=") +
                        QString::fromLatin1(QUrl::toPercentEncoding(id_number.trimmed())) +
                        QStringLiteral("&doctorIdNumber=") +
                        QString::fromLatin1(QUrl::toPercentEncoding(RunConfig.DoctorIdNumber.shared()));
    // The answer is not evaluated, so a failed request has no effect on the caller.
    PostJson(url, RunConfig.Token.get(), QString());
}
