// Scrambled texts (the security answers, the remembered password) are stored
// but never logged: not by the statement logs of a successful, a failing or a
// journaled write, nor by a failing query that looks one up; nor is the
// scrambler's key.
#include "CodesDb.h"
#include "commfun.h"

#include <QRegularExpression>

namespace {

class ScrambledTest : public CodesDbTest {};

// A log line with every quoted Base64 run (a journal statement) decoded.
QString Readable(QString line)
{
    static const QRegularExpression b64(QStringLiteral("'([A-Za-z0-9+/]{16,}={0,2})'"));
    for (const auto& m : b64.globalMatch(line))
        line += QLatin1Char(' ') + Base64DecodeStr(m.captured(1));
    return line;
}

TEST_F(ScrambledTest, AnswersAndTheKeyNeverReachTheLog)
{
    testenv::CaptureLogger log;
    const QStringList answers{QStringLiteral("北京市海淀区"), QStringLiteral("王小明"), QStringLiteral("1987-05-06")};
    QStringList scrambled;
    for (const QString& a : answers)
        scrambled << EncryptStr(a);
    const QString insert = QStringLiteral(
        "INSERT INTO tb_user_encrypted (user_issue_id, issue_one, issue_tow, issue_three, answer_one, answer_tow, "
        "answer_three, institution_id, create_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, NOW())");
    const TSqlParams row{QStringLiteral("U1"), EncryptStr(QStringLiteral("出生地？")), EncryptStr(QStringLiteral("父亲姓名？")),
                         EncryptStr(QStringLiteral("生日？")), scrambled[0], scrambled[1], scrambled[2],
                         RunConfig.InstitutionId};
    ASSERT_EQ(DataVisit()->ExecuteSQL(insert, true, true, row), 1);
    // The same key again: the failure logs the statement and its journal form.
    EXPECT_EQ(DataVisit()->ExecuteSQL(insert, true, true, row), -1);
    ASSERT_GE(DataVisit()->ExecuteSQL(QStringLiteral("UPDATE tb_user_encrypted SET answer_one = ?, answer_tow = ? "
                                                     "WHERE user_issue_id = ?"),
                                      true, true, {scrambled[1], scrambled[0], QStringLiteral("U1")}),
              0);
    // A failing look-up by an answer.
    EXPECT_EQ(DataVisit()->ShowRecordCount(QStringLiteral("SELECT * FROM tb_user_encrypted WHERE answer_one = ? "
                                                          "AND no_such_column = 1"),
                                           1, {scrambled[2]}),
              -1);
    EXPECT_EQ(DataVisit()->ShowRecordCount(QStringLiteral("SELECT * FROM tb_user_encrypted WHERE answer_three = ?"), 1,
                                           {scrambled[2]}),
              1);
    // The stored values are the scrambled ones.
    EXPECT_EQ(scalar(QStringLiteral("SELECT answer_three FROM tb_user_encrypted WHERE user_issue_id = 'U1'")).toString(),
              scrambled[2]);

    const QStringList lines = log.lines();
    ASSERT_GE(lines.size(), 4);
    static const QRegularExpression key(QStringLiteral("\\b(27421|0x6B1D|6B1D)\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
    int masked = 0;
    for (const QString& raw : lines) {
        const QString line = Readable(raw);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(line.contains(scrambled[i])) << raw.toStdString();
            EXPECT_FALSE(line.contains(answers[i])) << raw.toStdString();
        }
        EXPECT_FALSE(key.match(line).hasMatch()) << raw.toStdString();
        masked += int(line.count(QStringLiteral("******")));
    }
    // The statements were logged, with the answers masked.
    EXPECT_GE(masked, 6);
}

} // namespace
