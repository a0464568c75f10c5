/*
 * Looks up the security question sets of a login name by joining the account table to the
 * encrypted table on user_id, decrypting each text as the rows are copied out.
 */
#include "utb_user_encryptedDao.h"

#include "commfun.h"
#include "uIDataVisit.h"

QList<TAccountQuestions> Ttb_user_encryptedDao::QuestionsOf(const QString& login_name)
{
    QList<TAccountQuestions> out;
    auto q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT o.user_id, o.login_name, e.issue_one, e.issue_tow, e.issue_three, "
                       "e.answer_one, e.answer_tow, e.answer_three "
                       "FROM tb_dict_operator o INNER JOIN tb_user_encrypted e ON o.user_id = e.user_issue_id "
                       "WHERE o.login_name = ?"),
        0, {login_name});
    if (!q)
        return out;
    while (q->next()) {
        TAccountQuestions a;
        a.user_id = q->value(0).toString();
        a.login_name = q->value(1).toString();
        // Columns 2 to 4 are the questions and 5 to 7 the answers, so i = 1 pairs column 3 with
        // column 6; the SELECT order must keep this.
        for (int i = 0; i < 3; ++i) {
            a.issues[i] = DecryptStr(q->value(2 + i).toString());
            a.answers[i] = DecryptStr(q->value(5 + i).toString());
        }
        out << a;
    }
    DataVisit()->CloseDataSet(q.get());
    return out;
}
