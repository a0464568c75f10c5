/*
 * Supplies the order page with its SQL, filter states and cell texts. ListStatement builds text
 * and parameters without running them, while ReadSupportOnlineVisits queries the database itself.
 * User and institution come from the run configuration, so it must be filled by sign-in first.
 */
#include "uOnlineClinicController.h"

#include "uIDataVisit.h"
#include "uRunConfigEntity.h"

#include <iterator>

namespace onlineclinic {

// Index 3 gives 5 and index 4 gives 6; an index outside the table, such as -1 for an empty combo
// box, gives 0, which means no state condition.
int StateOfFilter(int Index)
{
    static const int states[] = {0, 1, 2, 5, 6};
    return Index >= 0 && Index < int(std::size(states)) ? states[Index] : 0;
}

// The test for an empty login name matters: without it, two empty values would compare equal and
// make a user who isn't signed in the head.
bool IsHead()
{
    const TRunConfigSnapshot s = RunConfig.Snapshot();
    return !s.NowDoctor_loginName.isEmpty() && RunConfig.legal_account == s.NowDoctor_loginName;
}

TStatement ListStatement(bool Head, const QString& DoctorIdNumber, const QString& InstitutionCode,
                         const QString& Begin, const QString& End, int State)
{
    TStatement s;
    // o.* keeps the raw codes beside their labels, because the page decides by item_type and
    // order_status and shows item_type2 and order_status2.
    s.sql = QStringLiteral(
        "SELECT o.*, "
        "CASE o.order_status WHEN 1 THEN '已完成' WHEN 2 THEN '已取消' WHEN 5 THEN '待处理' WHEN 6 THEN '问诊中' "
        "ELSE '未知' END AS order_status2, "
        "CASE o.item_method WHEN 1 THEN '图文' WHEN 2 THEN '语音' WHEN 3 THEN '视频' ELSE '其他' END AS item_method2, "
        "CASE o.item_type WHEN 1 THEN '极速问诊' WHEN 2 THEN '普通问诊' WHEN 3 THEN '复诊处方' ELSE '其他' END "
        "AS item_type2 "
        "FROM tb_visits_order o WHERE o.visits_time BETWEEN ? AND ?");
    // Parameters are bound by position, so each must be appended together with its condition. A
    // doctor "A1" who is not the head, with state 5, gives Begin, End, "A1", 5.
    s.params << Begin << End;
    if (!DoctorIdNumber.trimmed().isEmpty()) {
        if (Head) {
            s.sql += QStringLiteral(" AND o.doctor_id_number IN (SELECT d.id_number FROM tb_dict_operator d "
                                    "WHERE d.institution_code = ?)");
            s.params << InstitutionCode;
        } else {
            s.sql += QStringLiteral(" AND o.doctor_id_number = ?");
            s.params << DoctorIdNumber.trimmed();
        }
    }
    if (State != 0) {
        s.sql += QStringLiteral(" AND o.order_status = ?");
        s.params << State;
    }
    s.sql += QStringLiteral(" ORDER BY o.visits_time DESC");
    return s;
}

bool ReadSupportOnlineVisits(QString* Value)
{
    const TRunConfigSnapshot s = RunConfig.Snapshot();
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT support_online_visits FROM tb_dict_operator WHERE user_id = ? LIMIT 1"), 0,
        {s.NowLoginUserID});
    // *Value stays untouched here, so the caller can keep the setting it had.
    if (!q || !q->next()) return false;
    const QString v = q->value(0).toString().trimmed();
    DataVisit()->CloseDataSet(q.get());
    *Value = v.isEmpty() ? QStringLiteral("N") : v;
    return true;
}

QString UnitText(const QString& IntegralPay)
{
    return IntegralPay.trimmed() == QLatin1String("1") ? QStringLiteral("积分") : QStringLiteral("元");
}

// The whole text must be "null": "NULL" shows empty, but a complaint that merely contains the word
// is kept.
QString ComplaintText(const QString& Text)
{
    return Text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0 ? QString() : Text;
}

} // namespace onlineclinic
