// Rights of the signed-in user, notice messages and the user's account fields.
#include "CodesDb.h"
#include "commfun.h"

namespace {

// Adds a shortcut outside the journal, so the journal counts in the tests are not disturbed. True
// means that exactly one row was inserted, which is stricter than exec, where zero rows also pass.
bool addShortcut(const QString& id, const QString& name, const QString& user, const QString& institution)
{
    return DataVisit()->ExecuteSQL(
               QStringLiteral("INSERT INTO tb_sys_shortcut (shortcut_id, shortcut_name, user_id, institution_id) "
                              "VALUES (?, ?, ?, ?)"),
               false, false, {id, name, user, institution})
        == 1;
}

} // namespace

using Rights = CodesDbTest;

// SetUp clears RunConfig, so no rights are loaded here. An empty name is refused like an unknown
// one.
TEST_F(Rights, NothingIsAllowedBeforeLoading)
{
    EXPECT_FALSE(HasAuthority(QStringLiteral("挂号")));
    EXPECT_FALSE(HasAuthority(QString()));
}

TEST_F(Rights, GrantWritesOnceInTheCurrentInstitution)
{
    // The tests compare with the journal's size before the call instead of a fixed number, so they
    // do not depend on what a fresh schema already holds.
    const int journal = journalRows();
    // The result tells whether something was written, not whether the user holds the right: the
    // second, needless grant below gives false although the right is there.
    EXPECT_TRUE(GrantAuthority(QStringLiteral("挂号"), QStringLiteral("U1")));
    EXPECT_EQ(journalRows(), journal + 1);
    // Checks the generated fields too: an id of 32 characters and a filled create_time.
    EXPECT_EQ(count(QStringLiteral("tb_sys_authority WHERE user_id = 'U1' AND authority_name = ? AND institution_id = "
                                   "'INST-A' AND LENGTH(authority_id) = 32 AND create_time IS NOT NULL"),
                    {QStringLiteral("挂号")}),
              1);
    // Held already here: nothing written.
    EXPECT_FALSE(GrantAuthority(QStringLiteral("挂号"), QStringLiteral("U1")));
    EXPECT_EQ(journalRows(), journal + 1);
    EXPECT_EQ(count(QStringLiteral("tb_sys_authority")), 1);
}

TEST_F(Rights, GrantMovesTheRowOfAnotherInstitution)
{
    // The row is inserted with exec and without update_time, so that column is NULL until the
    // grant moves the row.
    ASSERT_TRUE(exec(QStringLiteral("INSERT INTO tb_sys_authority (authority_id, user_id, authority_name, institution_id) "
                                    "VALUES ('R1', 'U1', '收费', 'INST-B')")));
    EXPECT_TRUE(GrantAuthority(QStringLiteral("收费"), QStringLiteral("U1")));
    // Still one row: a right held in another institution is moved to the current one and not added
    // a second time. R1 keeps its id.
    EXPECT_EQ(count(QStringLiteral("tb_sys_authority")), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT institution_id FROM tb_sys_authority WHERE authority_id = 'R1'")).toString(),
              QStringLiteral("INST-A"));
    EXPECT_FALSE(scalar(QStringLiteral("SELECT update_time FROM tb_sys_authority WHERE authority_id = 'R1'")).isNull());

    // Without a current institution a held right is left where it is.
    RunConfig.InstitutionId = QStringLiteral("  ");
    // An InstitutionId of two blanks counts as no institution. Moving the row then would detach
    // the right from INST-A.
    EXPECT_FALSE(GrantAuthority(QStringLiteral("收费"), QStringLiteral("U1")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT institution_id FROM tb_sys_authority WHERE authority_id = 'R1'")).toString(),
              QStringLiteral("INST-A"));
}

TEST_F(Rights, LoadTakesTheUsersRightsOfEveryInstitution)
{
    // U1 has three rows but two different names, as R1 and R3 grant the same right in two
    // institutions. The map therefore ends with 2 entries, and R4 belongs to another user.
    ASSERT_TRUE(exec(QStringLiteral(
        "INSERT INTO tb_sys_authority (authority_id, user_id, authority_name, institution_id) VALUES "
        "('R1', 'U1', '挂号', 'INST-A'), ('R2', 'U1', '收费', 'INST-B'), ('R3', 'U1', '挂号', 'INST-B'), "
        "('R4', 'U2', '药品入库', 'INST-A')")));
    // An entry left from before shows that loading replaces the map and does not add to it.
    // Otherwise rights of a previous user could remain.
    RunConfig.authority.insert(QStringLiteral("stale"), true);
    LoadUserAuthority();
    EXPECT_EQ(RunConfig.authority.size(), 2);
    EXPECT_TRUE(HasAuthority(QStringLiteral("挂号")));
    // The second argument makes no difference to the answer here.
    EXPECT_TRUE(HasAuthority(QStringLiteral("收费"), QStringLiteral("ignored")));
    EXPECT_FALSE(HasAuthority(QStringLiteral("药品入库")));
    EXPECT_FALSE(HasAuthority(QStringLiteral("stale")));
    EXPECT_FALSE(HasAuthority(QStringLiteral("挂号 ")));  // names compare exactly
}

TEST_F(Rights, RevokeRemovesTheRightAndTheShortcutOfTheSameName)
{
    // S1 alone matches in name, user and institution. S2 differs in the name, S3 in the
    // institution and S4 in the user, so a condition missing from the delete would show up as a
    // missing shortcut.
    ASSERT_TRUE(GrantAuthority(QStringLiteral("挂号"), QStringLiteral("U1")));
    ASSERT_TRUE(GrantAuthority(QStringLiteral("收费"), QStringLiteral("U1")));
    ASSERT_TRUE(addShortcut(QStringLiteral("S1"), QStringLiteral("挂号"), QStringLiteral("U1"), QStringLiteral("INST-A")));
    ASSERT_TRUE(addShortcut(QStringLiteral("S2"), QStringLiteral("收费"), QStringLiteral("U1"), QStringLiteral("INST-A")));
    ASSERT_TRUE(addShortcut(QStringLiteral("S3"), QStringLiteral("挂号"), QStringLiteral("U1"), QStringLiteral("INST-B")));
    ASSERT_TRUE(addShortcut(QStringLiteral("S4"), QStringLiteral("挂号"), QStringLiteral("U2"), QStringLiteral("INST-A")));
    const int journal = journalRows();

    EXPECT_TRUE(RevokeAuthority(QStringLiteral("挂号"), QStringLiteral("U1")));
    // One journal row stands for the whole revocation, although a right and a shortcut disappear.
    EXPECT_EQ(journalRows(), journal + 1);
    EXPECT_EQ(count(QStringLiteral("tb_sys_authority WHERE authority_name = '挂号'")), 0);
    EXPECT_EQ(count(QStringLiteral("tb_sys_authority WHERE authority_name = '收费'")), 1);
    // GROUP_CONCAT with its own ORDER BY turns the remaining ids into one string of fixed order,
    // so a single comparison covers the whole table.
    EXPECT_EQ(scalar(QStringLiteral("SELECT GROUP_CONCAT(shortcut_id ORDER BY shortcut_id) FROM tb_sys_shortcut")).toString(),
              QStringLiteral("S2,S3,S4"));
    // Nothing left to revoke.
    EXPECT_FALSE(RevokeAuthority(QStringLiteral("挂号"), QStringLiteral("U1")));
}

using Messages = CodesDbTest;

// The caller fills in type, title, content, sender and order number. Id, time, state, institution
// and doctor are added by AddMessage, the last two from the RunConfig values of SetUp. The single
// quote in the name must come back unchanged.
TEST_F(Messages, AddMessageStoresAnUnreadNoticeOfTheSignedInDoctor)
{
    const int journal = journalRows();
    TNewMessage m;
    m.msg_type = QStringLiteral("在线问诊");
    m.msg_title = QStringLiteral("有1条新订单，快去处理！");
    m.msg_content = QStringLiteral("有一条来自“张'三”的在线问诊订单");
    m.msg_from = QStringLiteral("张'三");
    m.msg_order_no = QStringLiteral("ORD-42");
    ASSERT_TRUE(AddMessage(m));
    EXPECT_EQ(journalRows(), journal + 1);
    auto q = DataVisit()->OpenQuery(QStringLiteral(
        "SELECT msg_id, msg_type, msg_title, msg_content, msg_time, msg_state, institution_code, institution_id, "
        "msg_from, msg_order_no, msg_doctor FROM tb_messages"));
    ASSERT_TRUE(q && q->next());
    // The id must be 32 hexadecimal digits in capitals, without dashes or braces.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(q->value(0).toString()).hasMatch());
    EXPECT_EQ(q->value(1).toString(), m.msg_type);
    EXPECT_EQ(q->value(2).toString(), m.msg_title);
    EXPECT_EQ(q->value(3).toString(), m.msg_content);
    // A minute of difference is allowed, because time passes between the insert and this check.
    // qAbs accepts it in both directions.
    EXPECT_LE(qAbs(q->value(4).toDateTime().secsTo(QDateTime::currentDateTime())), 60);
    EXPECT_EQ(q->value(5).toInt(), 0);
    EXPECT_EQ(q->value(6).toString(), QStringLiteral("A001"));
    EXPECT_EQ(q->value(7).toString(), QStringLiteral("INST-A"));
    EXPECT_EQ(q->value(8).toString(), QStringLiteral("张'三"));
    EXPECT_EQ(q->value(9).toString(), QStringLiteral("ORD-42"));
    EXPECT_EQ(q->value(10).toString(), QStringLiteral("doctor1"));
    // A second row would mean that one call stored the notice twice.
    EXPECT_FALSE(q->next());
}

using OperatorFields = CodesDbTest;

TEST_F(OperatorFields, ReadsTheSignedInUsersColumnWithNForBlank)
{
    // U2 has other values in the same columns, so a query that forgot the user would be noticed.
    ASSERT_TRUE(exec(QStringLiteral(
        "INSERT INTO tb_dict_operator (user_id, is_online, support_online_visits, support_video_visits, visits_state) "
        "VALUES ('U1', ' Y ', '   ', NULL, ''), ('U2', 'N', 'Y', 'Y', 'Y')")));
    struct Case { const char* column; const char* value; };
    // The last case is written in capitals and is not set by the insert: the column is found
    // regardless of case, and its unset value reads as N.
    const Case cases[] = {
        {"is_online", "Y"},                 // trimmed
        {"support_online_visits", "N"},     // only blanks
        {"support_video_visits", "N"},      // NULL
        {"visits_state", "N"},              // empty
        {"SUPPORT_VOICE_VISITS", "N"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetOperatorField(QString::fromLatin1(c.column)), QString::fromLatin1(c.value)) << c.column;

    // A user without a row gets N as well, so the caller cannot tell a missing row from a blank
    // field here.
    RunConfig.NowLoginUserID = QStringLiteral("nobody");
    EXPECT_EQ(GetOperatorField(QStringLiteral("is_online")), QStringLiteral("N"));
}

TEST_F(OperatorFields, UpdateWritesTheSignedInUsersRowOnly)
{
    ASSERT_TRUE(exec(QStringLiteral("INSERT INTO tb_dict_operator (user_id, is_online) VALUES ('U1', 'N'), ('U2', 'N')")));
    const int journal = journalRows();
    // True means that the signed-in user's row was found, and the change adds one journal row. U2
    // starts with the same value and must keep it.
    EXPECT_TRUE(UpdateOperatorField(QStringLiteral("is_online"), QStringLiteral("Y")));
    EXPECT_EQ(journalRows(), journal + 1);
    EXPECT_EQ(GetOperatorField(QStringLiteral("is_online")), QStringLiteral("Y"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT is_online FROM tb_dict_operator WHERE user_id = 'U2'")).toString(),
              QStringLiteral("N"));
    // Writing the same value again still finds the row.
    EXPECT_TRUE(UpdateOperatorField(QStringLiteral("is_online"), QStringLiteral("Y")));
    // No row for the signed-in user: the caller is told.
    RunConfig.NowLoginUserID = QStringLiteral("nobody");
    EXPECT_FALSE(UpdateOperatorField(QStringLiteral("is_online"), QStringLiteral("Y")));
}

TEST_F(OperatorFields, ColumnNamesOutsideTheTableAreRefused)
{
    ASSERT_TRUE(exec(QStringLiteral("INSERT INTO tb_dict_operator (user_id, is_online) VALUES ('U1', 'N'), ('U2', 'N')")));
    const int journal = journalRows();
    // A column name cannot be bound as a parameter, so it becomes part of the statement's text and
    // has to be a real column of this table. The list has an unknown name, texts that would add an
    // assignment, close the quoting or widen the condition, an empty name, and param_value, a
    // column of tb_sys_param.
    for (const char* bad : {"no_such_column", "is_online = 'Y', visits_state", "is_online` = 'Y' -- ",
                            "user_id = user_id OR 1", "", "param_value"}) {
        // A refused name gives an empty string, unlike a blank field, which gives N.
        EXPECT_EQ(GetOperatorField(QString::fromLatin1(bad)), QString()) << bad;
        EXPECT_FALSE(UpdateOperatorField(QString::fromLatin1(bad), QStringLiteral("Y"))) << bad;
    }
    EXPECT_EQ(journalRows(), journal);
    // Both rows still hold N. The check covers U2 too, since a changed condition could have
    // reached more than the signed-in user's row.
    EXPECT_EQ(count(QStringLiteral("tb_dict_operator WHERE is_online = 'N'")), 2);
}
