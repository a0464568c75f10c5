/*
 * Builds the rows of one visit in memory and inserts them one at a time, from the patient row to a
 * fee line that belongs to no prescription. Every row id starts with the institution and the visit
 * number, and the rows refer to each other through outpatient_no, recipe_no and recipe_collect_id.
 * The first insert that does not return 1 ends the work with false, and the rows written before it
 * stay in place.
 */
#pragma once
// A whole visit written through the data-access objects: patient row,
// registration, case history, two diagnoses, two prescriptions of three
// lines with their charge lines, and one fee line.
#include "VisitDb.h"

#include "utemp_clinic_basic_infoDao.h"
#include "utemp_clinic_case_historyDao.h"
#include "utemp_clinic_case_history_diagnoseDao.h"
#include "utemp_clinic_cost_detailDao.h"
#include "utemp_clinic_recipe_collectDao.h"
#include "utemp_clinic_recipe_detailDao.h"
#include "utemp_clinic_regDao.h"

namespace visittest {

struct TVisitCounts {
    // With the defaults a visit has 2 recipe_collect rows, 6 recipe_detail rows and 7 cost_detail
    // rows, the fee line included. A count of 0 skips its loop.
    int prescriptions = 2;
    int lines = 3;
};

// Writes the visit `no` of institution `inst`; texts carry `text`. False
// when a write failed.
inline bool AddVisit(const QString& no, const QString& inst, const QString& text = QStringLiteral("v"),
                     TVisitCounts counts = {})
{
    // Institution C1 and visit V7 give "C1.V7.", so the patient row gets "C1.V7.B".
    const QString id = inst + u'.' + no + u'.';
    auto p = Filled<Ttemp_clinic_basic_infoEntity>(text);
    p.basic_info_id = id + QStringLiteral("B");
    p.outpatient_no = no;
    p.institution_id = inst;
    p.sex.clear(); // NULL
    p.birthday = QStringLiteral("1899-12-30");
    if (Ttemp_clinic_basic_infoDao::Add(p, true) != 1) return false;
    auto r = Filled<Ttemp_clinic_regEntity>(text);
    r.register_id = id + QStringLiteral("R");
    r.outpatient_no = no;
    r.institution_id = inst;
    r.back_no_time = QDateTime();
    if (Ttemp_clinic_regDao::Add(r, true) != 1) return false;
    auto h = Filled<Ttemp_clinic_case_historyEntity>(text);
    h.case_history_id = id + QStringLiteral("H");
    h.outpatient_no = no;
    h.institution_id = inst;
    if (Ttemp_clinic_case_historyDao::Add(h, true) != 1) return false;
    for (int i = 1; i <= 2; ++i) {
        auto d = Filled<Ttemp_clinic_case_history_diagnoseEntity>(text, i);
        d.diagnose_id = id + QStringLiteral("D%1").arg(i);
        d.outpatient_no = no;
        d.institution_id = inst;
        if (Ttemp_clinic_case_history_diagnoseDao::Add(d, true) != 1) return false;
    }
    for (int rx = 1; rx <= counts.prescriptions; ++rx) {
        // This number leaves out the institution: V7 has V7-CF1 in each institution that uses that
        // visit number, and institution_id tells them apart.
        const QString recipeNo = no + QStringLiteral("-CF%1").arg(rx);
        auto c = Filled<Ttemp_clinic_recipe_collectEntity>(text, rx);
        c.recipe_collect_id = id + QStringLiteral("C%1").arg(rx);
        c.recipe_no = recipeNo;
        c.outpatient_no = no;
        c.institution_id = inst;
        if (Ttemp_clinic_recipe_collectDao::Add(c, true) != 1) return false;
        for (int l = 1; l <= counts.lines; ++l) {
            auto d = Filled<Ttemp_clinic_recipe_detailEntity>(text, l);
            d.recipe_detail_id = id + QStringLiteral("L%1.%2").arg(rx).arg(l);
            d.recipe_no = recipeNo;
            d.recipe_collect_id = c.recipe_collect_id;
            d.institution_id = inst;
            if (Ttemp_clinic_recipe_detailDao::Add(d, true) != 1) return false;
            auto k = Filled<Ttemp_clinic_cost_detailEntity>(text, l);
            k.cost_detail_id = d.recipe_detail_id;
            k.outpatient_no = no;
            k.recipe_no = recipeNo;
            k.institution_id = inst;
            if (Ttemp_clinic_cost_detailDao::Add(k, true) != 1) return false;
        }
    }
    auto fee = Filled<Ttemp_clinic_cost_detailEntity>(text, 9);
    fee.cost_detail_id = id + QStringLiteral("FEE");
    fee.outpatient_no = no;
    // Prescription numbers written above contain "-CF", so "0" matches none of them.
    fee.recipe_no = QStringLiteral("0");
    fee.institution_id = inst;
    fee.chargeable_time = QDateTime();
    return Ttemp_clinic_cost_detailDao::Add(fee, true) == 1;
}

} // namespace visittest
