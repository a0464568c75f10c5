// The template store: what each write stores and journals, the name check
// and the list a user may see.
#include "TemplateDb.h"

using namespace templatetest;

using TemplateStore = TemplateDbTest;

// A listed row must match the current institution and the asked type, and be either general
// (property 1) or personal (property 2) and owned by the current user. So U2 at INST1 sees G1,
// which U1 saved, but not P1. Each row differs from its neighbours in one of these respects, so a
// dropped condition shows up as an extra id.
TEST_F(TemplateStore, VisibleTemplatesPerUserAndInstitution)
{
    // id, type, property, owner, institution, minute (newer is larger)
    const struct {
        const char *id, *type, *property, *user, *inst;
        // Becomes the minute of create_time, the sort key: G2 (5) comes before P1 (3) and G1 (1),
        // although G1 was inserted first.
        int minute;
    } rows[] = {
        {"G1", "3", "1", "U1", "INST1", 1}, // general, saved by U1
        {"G2", "3", "1", "", "INST1", 5},   // general, no owner
        {"P1", "3", "2", "U1", "INST1", 3}, // personal of U1
        {"P2", "3", "2", "U2", "INST1", 4}, // personal of U2
        {"X1", "3", "1", "U1", "INST2", 6}, // another institution
        {"X2", "3", "2", "U1", "INST2", 7},
        {"T1", "1", "1", "U1", "INST1", 8}, // another type
        {"T2", "2", "2", "U1", "INST1", 9},
    };
    // The id is passed as the name too, so the name plays no part in these cases.
    for (const auto& r : rows)
        ASSERT_TRUE(TTemplateController::AddTemplate(Template(QLatin1String(r.id), QLatin1String(r.id),
                                                              QLatin1String(r.type), QLatin1String(r.property),
                                                              QLatin1String(r.user), QLatin1String(r.inst), r.minute)));
    const struct {
        const char *user, *inst;
        int type;
        QStringList expected; // newest first
    } cases[] = {
        {"U1", "INST1", 3, {"G2", "P1", "G1"}},
        {"U2", "INST1", 3, {"G2", "P2", "G1"}},
        {"U3", "INST1", 3, {"G2", "G1"}},
        {"U1", "INST2", 3, {"X2", "X1"}},
        {"U2", "INST2", 3, {"X1"}},
        {"U1", "INST1", 1, {"T1"}},
        {"U2", "INST1", 2, {}},
        {"U1", "INST1", 2, {"T2"}},
        {"U1", "INST3", 3, {}},
    };
    for (const auto& c : cases) {
        // loadTemplateList takes neither user nor institution; it reads both from this shared
        // configuration, so they have to be set before each call.
        RunConfig.NowLoginUserID = QLatin1String(c.user);
        RunConfig.InstitutionId = QLatin1String(c.inst);
        // The one dummy element would stay in front of the ids if the load appended. In the cases
        // with no visible row the list must come back empty.
        std::vector<Ttb_template_infoEntity> list(1); // replaced on success
        ASSERT_TRUE(TTemplateController::loadTemplateList(list, c.type));
        QStringList ids;
        for (const auto& e : list) ids << e.template_id;
        // Comparing string lists checks the order as well as the members.
        EXPECT_EQ(ids, c.expected) << c.user << " " << c.inst << " type " << c.type;
    }
    // Every column read back.
    RunConfig.NowLoginUserID = QStringLiteral("U1");
    // The loop ended on INST3, which has no templates, so the institution is set back to the one
    // that holds T2.
    RunConfig.InstitutionId = QStringLiteral("INST1");
    std::vector<Ttb_template_infoEntity> list;
    ASSERT_TRUE(TTemplateController::loadTemplateList(list, 2));
    // Stops the test here if the row is missing, because the lines below index list[0].
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].template_content, QStringLiteral("content-T2"));
    EXPECT_EQ(list[0].template_property, QStringLiteral("2"));
    // T2 was saved with minute 9, which gives 08:09:00.
    EXPECT_EQ(list[0].create_time, QDateTime(QDate(2024, 5, 6), QTime(8, 9, 0)));
}

TEST_F(TemplateStore, FailedListLeavesTheTableAsItWas)
{
    // With the table gone the SELECT itself fails, unlike a query that succeeds and finds nothing.
    adminExec(QStringLiteral("DROP TABLE tb_template_info"));
    std::vector<Ttb_template_infoEntity> list(2);
    // Marks an element, so that clearing, resizing or overwriting the list on failure would be
    // noticed. A caller can therefore keep showing its old list when the call returns false.
    list[0].template_id = QStringLiteral("kept");
    EXPECT_FALSE(TTemplateController::loadTemplateList(list, 1));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].template_id, QStringLiteral("kept"));
}

TEST_F(TemplateStore, NameExistsWithinTheTypeOnly)
{
    // The arguments are id, name, type, property, owner and institution. C's name holds both LIKE
    // wildcards, which the last cases rely on.
    ASSERT_TRUE(TTemplateController::AddTemplate(Template("A", "感冒", "1", "2", "U1", "INST1")));
    ASSERT_TRUE(TTemplateController::AddTemplate(Template("B", "咳嗽", "1", "1", "U2", "INST2")));
    ASSERT_TRUE(TTemplateController::AddTemplate(Template("C", "50%_off", "2", "1", "U1", "INST1")));
    const struct {
        const char* name;
        // The template being edited, left out of the search so that saving it under its own name
        // is no clash. It is empty for a new template.
        const char* id;
        int type;
        bool exists;
    } cases[] = {
        {"感冒", "", 1, true},
        {"感冒", "A", 1, false},     // its own id is excluded
        {"感冒", " A ", 1, false},   // the id is trimmed
        {"感冒", "B", 1, true},      // renaming B to A's name
        {"感冒", "", 2, false},      // another type
        {"咳嗽", "", 1, true},       // another institution and owner count too
        {"感", "", 1, false},        // whole names only
        {"50%", "", 2, false},       // no pattern characters
        {"50__off", "", 2, false},
        {"50%_off", "", 2, true},
        {"", "", 1, false},
    };
    // The check has to compare by equality. With LIKE, "50%" and "50__off" would both match the
    // stored "50%_off", since an underscore there stands for any one character.
    for (const auto& c : cases)
        EXPECT_EQ(TTemplateController::ExistTemplateName(QString::fromUtf8(c.name), QString::fromUtf8(c.id), c.type),
                  c.exists)
            << c.name << " / " << c.id << " / " << c.type;
}

TEST_F(TemplateStore, WritesStoreTheirColumnsAndJournal)
{
    // The quote and the backslash have to survive both the write and the journal statement built
    // from it.
    auto e = Template("T1", "名'称\\", "3", "2", "U1", "INST1", 7);
    // An insert ignores the two update fields: both columns are expected to be NULL below,
    // although the entity carries values.
    e.update_time = QDateTime(QDate(2030, 1, 1), QTime(1, 1, 1));
    e.update_user = QStringLiteral("not written");
    e.py_code.clear();
    ASSERT_TRUE(TTemplateController::AddTemplate(e));
    EXPECT_EQ(stored("tb_template_info", "template_name", "template_id", "T1"), QStringLiteral("名'称\\"));
    EXPECT_EQ(stored("tb_template_info", "create_time", "template_id", "T1"), "2024-05-06 08:07:00");
    EXPECT_EQ(stored("tb_template_info", "create_user", "template_id", "T1"), "creator");
    // An empty py_code is stored as an empty string, not as NULL.
    EXPECT_EQ(stored("tb_template_info", "py_code", "template_id", "T1"), "");
    EXPECT_EQ(stored("tb_template_info", "update_time", "template_id", "T1"), "<null>");
    EXPECT_EQ(stored("tb_template_info", "update_user", "template_id", "T1"), "<null>");

    // The row is chosen by the first argument of UpdateTemplate, not by the id in the entity. A
    // single row afterwards shows that no row named IGNORED was created.
    auto u = Template("IGNORED", "新名", "3", "1", "U2", "INST1", 9);
    u.create_user = QStringLiteral("not written");
    u.update_time = QDateTime(QDate(2024, 6, 7), QTime(10, 11, 12));
    u.update_user = QStringLiteral("doc2");
    u.template_content = QStringLiteral("new content");
    ASSERT_TRUE(TTemplateController::UpdateTemplate(QStringLiteral("T1"), u));
    EXPECT_EQ(count("tb_template_info"), 1);
    EXPECT_EQ(stored("tb_template_info", "template_name", "template_id", "T1"), "新名");
    EXPECT_EQ(stored("tb_template_info", "template_property", "template_id", "T1"), "1");
    EXPECT_EQ(stored("tb_template_info", "user_id", "template_id", "T1"), "U2");
    EXPECT_EQ(stored("tb_template_info", "template_content", "template_id", "T1"), "new content");
    EXPECT_EQ(stored("tb_template_info", "update_time", "template_id", "T1"), "2024-06-07 10:11:12");
    EXPECT_EQ(stored("tb_template_info", "update_user", "template_id", "T1"), "doc2");
    // The entity carries minute 9 and another creator, yet the creation columns keep the values of
    // the insert.
    EXPECT_EQ(stored("tb_template_info", "create_time", "template_id", "T1"), "2024-05-06 08:07:00");
    EXPECT_EQ(stored("tb_template_info", "create_user", "template_id", "T1"), "creator");

    const auto read = Ttb_template_infoDao::QueryBytemplate_id(QStringLiteral("T1"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->template_name, QStringLiteral("新名"));
    EXPECT_EQ(read->update_time, QDateTime(QDate(2024, 6, 7), QTime(10, 11, 12)));
    EXPECT_FALSE(Ttb_template_infoDao::QueryBytemplate_id(QStringLiteral("nope")));
    // An update of a missing row (deleted meanwhile) saved nothing.
    EXPECT_FALSE(TTemplateController::UpdateTemplate(QStringLiteral("nope"), u));

    ASSERT_TRUE(TTemplateController::AddTemplate(Template("T2", "other", "1", "1", "", "INST1")));
    ASSERT_TRUE(TTemplateController::DeleteTemplate(QStringLiteral("T2")));
    EXPECT_EQ(count("tb_template_info"), 1);

    // Every write journaled; replayed elsewhere it gives the same table.
    const QStringList stmts = journal();
    // Two adds, two updates and one delete. The update of the missing row is counted too, although
    // it returned false.
    ASSERT_EQ(stmts.size(), 5);
    // REPLACE overwrites a row with the same key, so the statement also succeeds where the row
    // already exists.
    EXPECT_TRUE(stmts[0].startsWith(QLatin1String("REPLACE INTO tb_template_info"))) << stmts[0].toStdString();
    testenv::ClinicDatabase twin;
    ASSERT_TRUE(twin.ok()) << twin.error().toStdString();
    // The database name makes the connection name unique, as Qt keeps connections in a registry by
    // name.
    const QString conn = QStringLiteral("twin_") + twin.name();
    {
        QSqlDatabase t = testenv::openMySql(conn, twin.name());
        QSqlQuery q(t);
        // Makes the server read the statements as UTF-8, without which the Chinese names could
        // arrive changed.
        ASSERT_TRUE(q.exec(QStringLiteral("SET NAMES utf8mb4")));
        // The journal order matters: T1 has to exist before its update, and T2 before its delete.
        for (const QString& s : stmts) ASSERT_TRUE(q.exec(s)) << q.lastError().text().toStdString();
        EXPECT_EQ(visittest::Rows(t, QStringLiteral("tb_template_info")).toStdString(),
                  visittest::Rows(admin(), QStringLiteral("tb_template_info")).toStdString());
    }
    // The connection and query objects must be gone before the connection is removed, hence the
    // inner block around them.
    QSqlDatabase::removeDatabase(conn);
}

TEST_F(TemplateStore, RefusedWritesReportFailureAndJournalNothing)
{
    ASSERT_TRUE(TTemplateController::AddTemplate(Template("T1", "a", "1", "1", "", "INST1")));
    // The journal size after the one good write, against which the refused writes are measured.
    const int journaled = count("tb_data_sync");
    // One trigger per kind of statement raises an error inside the server, so the table and the
    // connection stay usable while each write fails.
    for (const char* when : {"INSERT", "UPDATE", "DELETE"})
        adminExec(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON tb_template_info FOR EACH ROW "
                                 "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'")
                      .arg(QLatin1String(when)));
    EXPECT_FALSE(TTemplateController::AddTemplate(Template("T2", "b", "1", "1", "", "INST1")));
    EXPECT_FALSE(TTemplateController::UpdateTemplate(QStringLiteral("T1"), Template("T1", "c", "1", "1", "", "INST1")));
    EXPECT_FALSE(TTemplateController::DeleteTemplate(QStringLiteral("T1")));
    // A refused write must leave no journal row, otherwise a replay would apply a change that this
    // table never had.
    EXPECT_EQ(count("tb_data_sync"), journaled);
    EXPECT_EQ(stored("tb_template_info", "template_name", "template_id", "T1"), "a");
    // A name longer than the column fails instead of being cut.
    adminExec(QStringLiteral("DROP TRIGGER refuse_INSERT"));
    // The insert trigger is dropped first, so the length of 501 characters is what makes this
    // write fail. The one row left is T1.
    EXPECT_FALSE(TTemplateController::AddTemplate(Template("T3", QString(501, u'名'), "1", "1", "", "INST1")));
    EXPECT_EQ(count("tb_template_info"), 1);
}
