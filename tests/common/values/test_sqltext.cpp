// Statement texts: the literal form of each bound value, the journal's
// REPLACE rewrite and the masking of secrets in log lines.
#include "uDecimal.h"
#include "uSqlText.h"

#include <QDateTime>
#include <gtest/gtest.h>

// Checks the functions that turn a statement with ? markers and its values into plain text.
// SqlLiteral writes a single value, RenderSql puts such literals in place of the markers, and
// SqlForLog does the same with secrets hidden. ReplaceLeadingInsert and SplitSqlStatements work on
// the statement text itself. One rule runs through the tests: a marker, keyword or semicolon
// inside a string literal is data and must be left alone.
TEST(SqlText, LiteralForms)
{
    struct Case { QVariant v; const char* literal; };
    // An empty variant, a null pointer and an invalid date-time become null, but a null QString
    // becomes an empty literal. Quotes, backslashes and control characters get backslash escapes,
    // while % and _ stay as they are. The milliseconds of a date-time are dropped.
    const Case cases[] = {
        {QVariant(), "null"},
        {QVariant::fromValue(nullptr), "null"},
        {QVariant(QString()), "''"},
        {QVariant(QStringLiteral("it's \"x\" C:\\")), "'it\\'s \\\"x\\\" C:\\\\'"},
        {QVariant(QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("\r\n") + QChar(26)), "'a\\0\\r\\n\\Z'"},
        {QVariant(QStringLiteral("100%_off")), "'100%_off'"},
        {QVariant(42), "42"},
        {QVariant(qlonglong(-9000000000LL)), "-9000000000"},
        {QVariant(true), "1"},
        {QVariant(0.1), "0.1"},
        // Doubles: the shortest text that reads back to the same value.
        {QVariant(1e20), "1e+20"},
        {QVariant(-2.5e-7), "-2.5e-07"},
        {QVariant(1e300), "1e+300"},
        {QVariant(5e-324), "5e-324"},
        {QVariant(123456789.125), "123456789.125"},
        {QVariant(0.1f), "0.10000000149011612"}, // a float is written as the double it is bound as
        {QVariant::fromValue(TDecimal::fromRaw(123400)), "12.3400"},
        {QVariant(QDateTime(QDate(2021, 3, 5), QTime(10, 15, 42, 317))), "'2021-03-05 10:15:42'"},
        {QVariant(QDateTime()), "null"},
        {QVariant(QDate(1899, 12, 30)), "'1899-12-30'"},
        {QVariant(QByteArray("\x01\xff", 2)), "X'01FF'"},
        {SecretParam(QStringLiteral("ABC")), "'ABC'"},
    };
    for (const Case& c : cases) EXPECT_EQ(SqlLiteral(c.v), QString::fromUtf8(c.literal)) << c.literal;
}

TEST(SqlText, RendersMarkersOutsideLiteralsAndComments)
{
    QString out;
    // Of the seven question marks only two are markers, the one after a and the one after the
    // backquoted name; they take 'x' and 3.
    ASSERT_TRUE(RenderSql(QStringLiteral("UPDATE t SET a = ?, b = '?', c = \"?\" -- ?\n WHERE `d?` = ? /* ? */"),
                          {QStringLiteral("x"), 3}, {}, &out));
    EXPECT_EQ(out, QStringLiteral("UPDATE t SET a = 'x', b = '?', c = \"?\" -- ?\n WHERE `d?` = 3 /* ? */"));
    // The number of values must match the number of markers: one too few and one too many both
    // fail.
    EXPECT_FALSE(RenderSql(QStringLiteral("SELECT ?"), {}, {}, &out));
    EXPECT_FALSE(RenderSql(QStringLiteral("SELECT ?"), {1, 2}, {}, &out));
    // The escaped quote does not end the literal, so the first question mark is still inside it
    // and the value 1 goes to the second.
    ASSERT_TRUE(RenderSql(QStringLiteral("SELECT 'it\\'s ?', ?"), {1}, {}, &out));
    EXPECT_EQ(out, QStringLiteral("SELECT 'it\\'s ?', 1"));
}

TEST(SqlText, OnlyTheLeadingInsertOfEachStatementBecomesReplace)
{
    struct Case { const char* in; const char* out; };
    // The keywords are rewritten when both are in capitals or both in small letters, keeping their
    // case and spacing. Mixed forms such as "INSERT into" and the IGNORE form stay as they are.
    // Leading blanks and comments do not hide the INSERT.
    const Case cases[] = {
        {"INSERT INTO t VALUES (1)", "REPLACE INTO t VALUES (1)"},
        {"insert into t values ('insert into x')", "replace into t values ('insert into x')"},
        {"  INSERT  INTO t SELECT * FROM u", "  REPLACE  INTO t SELECT * FROM u"},
        {"Insert Into t VALUES (1)", "Insert Into t VALUES (1)"},
        {"INSERT into t VALUES (1)", "INSERT into t VALUES (1)"},
        {"UPDATE t SET a = 'INSERT INTO u'", "UPDATE t SET a = 'INSERT INTO u'"},
        {"INSERT INTO a VALUES (1); insert into b VALUES ('; INSERT INTO c')",
         "REPLACE INTO a VALUES (1); replace into b VALUES ('; INSERT INTO c')"},
        {"/* x */ INSERT INTO t VALUES (1)", "/* x */ REPLACE INTO t VALUES (1)"},
        {"INSERT IGNORE INTO t VALUES (1)", "INSERT IGNORE INTO t VALUES (1)"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReplaceLeadingInsert(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    QString out;
    // The second option switches the rewrite on. The bound value also starts with "insert into"
    // and must come out unchanged.
    ASSERT_TRUE(RenderSql(QStringLiteral("INSERT INTO t (a) VALUES (?)"), {QStringLiteral("insert into t")},
                          {false, true}, &out));
    EXPECT_EQ(out, QStringLiteral("REPLACE INTO t (a) VALUES ('insert into t')"));
}

TEST(SqlText, SecretsAreMaskedOnlyForLogs)
{
    const QString update = QStringLiteral("UPDATE tb_dict_operator SET user_name = ?, `user_pass`=? WHERE user_id = ?");
    const TSqlParams values = {QStringLiteral("张三"), QStringLiteral("DIGEST"), QStringLiteral("U1")};
    // No value is marked as secret here, so the masking goes by the column, found even in
    // backquotes and without blanks around the equals sign.
    EXPECT_EQ(SqlForLog(update, values),
              QStringLiteral("UPDATE tb_dict_operator SET user_name = '张三', `user_pass`='******' WHERE user_id = 'U1'"));
    QString full;
    ASSERT_TRUE(RenderSql(update, values, {}, &full));
    EXPECT_TRUE(full.contains(QStringLiteral("'DIGEST'")));

    // In an INSERT a value is tied to its column by position. The answers are masked even inside
    // UPPER() and under a table prefix, while the question in issue_one stays readable.
    const QString insert = QStringLiteral(
        "INSERT INTO tb_user_encrypted (user_issue_id, issue_one, answer_one, answer_tow, t.answer_three) "
        "VALUES (?, ?, ?, UPPER(?), ?)");
    const QString shown = SqlForLog(insert, {QStringLiteral("U1"), QStringLiteral("Q1"), QStringLiteral("A1"),
                                             QStringLiteral("A2"), QStringLiteral("A3")});
    EXPECT_TRUE(shown.contains(QStringLiteral("'U1', 'Q1', '******', UPPER('******'), '******'"))) << shown.toStdString();

    // SecretParam marks the value itself. SqlLiteral still writes such a value in full, as the
    // literal forms above show; the log text does not.
    const QString marked = SqlForLog(QStringLiteral("UPDATE t SET pay_pwd = ? WHERE id = ?"),
                                     {SecretParam(QStringLiteral("123456")), 5});
    EXPECT_EQ(marked, QStringLiteral("UPDATE t SET pay_pwd = '******' WHERE id = 5"));
}

TEST(SqlText, SplitsBatchesOutsideLiterals)
{
    // firstParam is an index into the value list of the whole batch, so the second statement
    // starts at 1 and takes two values. The blank piece and the one holding only a comment are
    // dropped, and the semicolon in 'p;q' does not split.
    const auto parts = SplitSqlStatements(
        QStringLiteral("DELETE FROM a WHERE x = ?; UPDATE b SET y = 'p;q' WHERE z IN (?, ?);  ; -- end\n"));
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].text, QStringLiteral("DELETE FROM a WHERE x = ?"));
    EXPECT_EQ(parts[0].firstParam, 0);
    EXPECT_EQ(parts[0].paramCount, 1);
    EXPECT_EQ(parts[1].text, QStringLiteral("UPDATE b SET y = 'p;q' WHERE z IN (?, ?)"));
    EXPECT_EQ(parts[1].firstParam, 1);
    EXPECT_EQ(parts[1].paramCount, 2);
}
