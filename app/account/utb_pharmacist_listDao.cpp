/*
 * Reads one row of tb_pharmacist_list and copies it into a new entity that the caller owns.
 */
#include "utb_pharmacist_listDao.h"

#include "uIDataVisit.h"

std::unique_ptr<TPharmacistEntity> Ttb_pharmacist_listDao::QueryDefaultPharmacist(const QString& institution_code)
{
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT create_time, create_user, institution_code, pharmacist_card_no, pharmacist_default, "
                       "pharmacist_id, pharmacist_name, pharmacist_signature_filename, pharmacist_signature_url, "
                       "update_time, update_user FROM tb_pharmacist_list "
                       "WHERE pharmacist_default = 1 AND institution_code = ? ORDER BY pharmacist_id LIMIT 1"),
        0, {institution_code});
    // A failed query and an institution without a default pharmacist both give a null pointer, so
    // the caller must test it.
    if (!q || !q->next())
        return nullptr;
    auto p = std::make_unique<TPharmacistEntity>();
    const auto text = [&](int i) {
        const QVariant v = q->value(i);
        // A date-time value is formatted by hand because QVariant's own text form puts a T between
        // date and time.
        return v.typeId() == QMetaType::QDateTime ? v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                                                  : v.toString();
    };
    // The numbers are positions in the SELECT list above; reordering its columns means renumbering
    // here.
    p->create_time = text(0);
    p->create_user = text(1);
    p->institution_code = text(2);
    p->pharmacist_card_no = text(3);
    p->pharmacist_default = q->value(4).toInt();
    p->pharmacist_id = text(5);
    p->pharmacist_name = text(6);
    p->pharmacist_signature_filename = text(7);
    p->pharmacist_signature_url = text(8);
    p->update_time = text(9);
    p->update_user = text(10);
    DataVisit()->CloseDataSet(q.get());
    return p;
}
