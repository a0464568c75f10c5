// The synchronisation control row.
#include "CodesDb.h"
#include "utb_data_sync_configDao.h"

namespace {

// The three numbers differ from each other and from the flag, so a column bound or copied in the
// wrong place shows up. The time has whole seconds, which lets it be compared as text after a
// round trip.
Ttb_data_sync_configEntity sampleRow()
{
    Ttb_data_sync_configEntity e;
    e.cfg_id = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    e.cfg_institution_id = QStringLiteral("INST-A");
    e.cfg_sync_flag = QStringLiteral("2");
    e.cfg_last_sync_time = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    e.cfg_sync_interval = 30;
    e.cfg_sync_days = 7;
    e.cfg_sync_progress = 45;
    return e;
}

} // namespace

using SyncConfig = CodesDbTest;

// With no row to read, the look-ups give an empty string and the count is 0; none of them reports
// an error.
TEST_F(SyncConfig, EmptyTableGivesNothing)
{
    Ttb_data_sync_configDao dao;
    EXPECT_EQ(dao.GetCfgId(), QString());
    EXPECT_EQ(dao.GetReccordCount(), 0);
    EXPECT_EQ(dao.QueryColumnByinstitution_id(QStringLiteral("INST-A"), QStringLiteral("cfg_id")), QString());
    EXPECT_EQ(dao.QueryColumnBycfg_id(QStringLiteral("X"), QStringLiteral("cfg_sync_flag")), QString());
}

TEST_F(SyncConfig, AddIsJournaledAndReadBackByEitherKey)
{
    Ttb_data_sync_configDao dao;
    const Ttb_data_sync_configEntity e = sampleRow();
    // Counted before Add so that the check below proves exactly one new journal row.
    const int journal = journalRows();
    ASSERT_EQ(dao.Add(e), 1);
    EXPECT_EQ(journalRows(), journal + 1);
    EXPECT_EQ(dao.GetReccordCount(), 1);
    EXPECT_EQ(dao.GetCfgId(), e.cfg_id);
    EXPECT_EQ(dao.QueryColumnBycfg_id(e.cfg_id, QStringLiteral("cfg_institution_id")), QStringLiteral("INST-A"));
    // The query methods return text whatever the column type: the number 45 comes back as "45" and
    // the time as "2026-03-04 05:06:07".
    EXPECT_EQ(dao.QueryColumnBycfg_id(e.cfg_id, QStringLiteral("cfg_sync_progress")), QStringLiteral("45"));
    EXPECT_EQ(dao.QueryColumnBycfg_id(e.cfg_id, QStringLiteral("cfg_last_sync_time")),
              QStringLiteral("2026-03-04 05:06:07"));
    EXPECT_EQ(dao.QueryColumnByinstitution_id(QStringLiteral("INST-A"), QStringLiteral("cfg_sync_flag")),
              QStringLiteral("2"));
    // An institution without a row gives an empty string, the same answer as an empty table.
    EXPECT_EQ(dao.QueryColumnByinstitution_id(QStringLiteral("INST-B"), QStringLiteral("cfg_sync_flag")), QString());
    // The same row twice is refused by the key.
    EXPECT_EQ(dao.Add(e), -1);
    EXPECT_EQ(dao.GetReccordCount(), 1);
}

TEST_F(SyncConfig, ZeroLastSyncTimeIsWrittenAs18991230)
{
    Ttb_data_sync_configDao dao;
    Ttb_data_sync_configEntity e = sampleRow();
    // A default-constructed QDateTime is null; Add has to write the zero date of Delphi's
    // TDateTime for it, not NULL.
    e.cfg_last_sync_time = QDateTime();
    ASSERT_EQ(dao.Add(e), 1);
    // The database formats the value itself, so the comparison does not depend on how the driver
    // converts such an early date.
    EXPECT_EQ(scalar(QStringLiteral("SELECT DATE_FORMAT(cfg_last_sync_time, '%Y-%m-%d %H:%i:%s') FROM tb_data_sync_config"))
                  .toString(),
              QStringLiteral("1899-12-30 00:00:00"));
}

TEST_F(SyncConfig, ColumnNamesOutsideTheTableAreRefused)
{
    Ttb_data_sync_configDao dao;
    const Ttb_data_sync_configEntity e = sampleRow();
    // The row must exist, or the empty results below could just mean that nothing was found.
    ASSERT_EQ(dao.Add(e), 1);
    // An unknown name, a whole statement, a quoted name, an expression, an empty name and a column
    // of another table. Even `cfg_id` in backquotes is refused, so only the bare column name
    // passes.
    for (const char* bad : {"cfg_nothing", "cfg_id FROM tb_data_sync_config; DROP TABLE tb_data_sync_config; --",
                            "`cfg_id`", "(SELECT 1)", "", "param_value"}) {
        EXPECT_EQ(dao.QueryColumnBycfg_id(e.cfg_id, QString::fromLatin1(bad)), QString()) << bad;
        EXPECT_EQ(dao.QueryColumnByinstitution_id(e.cfg_institution_id, QString::fromLatin1(bad)), QString()) << bad;
    }
    // The table and its row are still there, so the DROP TABLE text was not executed.
    EXPECT_EQ(dao.GetReccordCount(), 1);
    // Column names are not case-sensitive in the database.
    EXPECT_EQ(dao.QueryColumnBycfg_id(e.cfg_id, QStringLiteral("CFG_SYNC_DAYS")), QStringLiteral("7"));
}

// Needs no database: the entity is a plain value object, and the source stays as it was for the
// comparison.
TEST(SyncConfigEntity, AssignCopiesEveryMemberAndRefusesNothing)
{
    Ttb_data_sync_configEntity source = sampleRow();
    Ttb_data_sync_configEntity target;
    target.Assign(&source);
    EXPECT_EQ(target.cfg_id, source.cfg_id);
    EXPECT_EQ(target.cfg_institution_id, source.cfg_institution_id);
    EXPECT_EQ(target.cfg_sync_flag, source.cfg_sync_flag);
    EXPECT_EQ(target.cfg_last_sync_time, source.cfg_last_sync_time);
    EXPECT_EQ(target.cfg_sync_interval, 30);
    EXPECT_EQ(target.cfg_sync_days, 7);
    EXPECT_EQ(target.cfg_sync_progress, 45);
    // A null source is the one case that is refused, with an exception.
    EXPECT_THROW(target.Assign(nullptr), std::invalid_argument);
}
