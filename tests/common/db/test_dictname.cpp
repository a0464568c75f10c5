// Names typed into dictionary fields are checked against the usable rows of
// the code dictionary.
#include "DbFixture.h"

// Checks DictNameExists against four seeded dictionary rows. A name passes when it is blank or
// equals the name of a usable row of the asked type.
class DictNameTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // A fatal failure or skip in the base SetUp only returns from that function, so without
        // this check the insert would run with no admin connection.
        if (IsSkipped() || HasFatalFailure()) return;
        // The last name reaches the server as 'O''Brien\\x' and is stored as O'Brien\x.
        adminExec(QStringLiteral("INSERT INTO tb_dict_basics (dict_id, dict_type, dict_code, dict_name, is_usable, sort) VALUES "
                                 "('1', 'GB/T3304', '01', '汉族', 1, 1), "
                                 "('2', 'GB/T3304', '02', '蒙古族', 0, 2), "
                                 "('3', 'GB/T2261.2', '10', '未婚', 1, 1), "
                                 "('4', 'GB/T3304', '03', 'O''Brien\\\\x', 1, 3)"));
    }
};

TEST_F(DictNameTest, UsableNameOfTheTypeOrBlankPasses)
{
    struct Case {
        const char* name;
        const char* type;
        bool exists;
    } cases[] = {
        {"汉族", "GB/T3304", true},
        {"", "GB/T3304", true},
        {"   ", "GB/T3304", true},
        {"蒙古族", "GB/T3304", false}, // not usable
        {"未婚", "GB/T3304", false},   // another dictionary
        {"未婚", "GB/T2261.2", true},
        {"汉", "GB/T3304", false},
        {"O'Brien\\x", "GB/T3304", true}, // quote and backslash are data, not statement
        {"x' OR '1'='1", "GB/T3304", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DictNameExists(QString::fromUtf8(c.name), QString::fromUtf8(c.type)), c.exists) << c.name;
}

TEST_F(DictNameTest, AFailedLookupSaysNo)
{
    // This name passes while the table exists, so the refusal comes from the failing query alone.
    adminExec(QStringLiteral("DROP TABLE tb_dict_basics"));
    EXPECT_FALSE(DictNameExists(QStringLiteral("汉族"), QStringLiteral("GB/T3304")));
}
