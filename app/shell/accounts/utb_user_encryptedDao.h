#pragma once
// The security questions and answers of an account (tb_user_encrypted, kept
// encrypted), with the account row they belong to.
#include <QList>
#include <QString>

struct TAccountQuestions {
    QString user_id;
    QString login_name;
    QString issues[3];  // decrypted
    QString answers[3]; // decrypted
};

class Ttb_user_encryptedDao {
public:
    // Every question set of the accounts with this login_name; empty when
    // none or the query failed.
    QList<TAccountQuestions> QuestionsOf(const QString& login_name);
};
