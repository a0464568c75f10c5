// The three template contents: byte-exact writers (golden texts written by
// hand, their Base64 computed apart), the envelope, and the readers.
#include "uTemplateContent.h"

#include <gtest/gtest.h>

namespace {

// Case history: "a/b", quotes, a backslash, CR LF, Chinese and an emoji
// (a surrogate pair), a control character and a tab.
const QString kCaseJson = QStringLiteral(
    R"({"allergic_history":"\u9752\u9709\u7D20","hpc_encry":"x\u0001y\tz",)"
    R"("complain_encry":"a\/b \"quoted\" back\\slash\r\n\u5934\u75DB\uD83D\uDE00",)"
    R"("health_checkup_encry":"","diagnose_encry":"","treatment_plan_encry":"","dispose_enry":"",)"
    R"("past_history_enry":"","treat_opinion":"","tcm_diagnosis":"","tcm_diagnosis4":""})");
// Kept as one unbroken line because EncodeTemplateContent is compared with it directly, so the
// writer may not insert line breaks. The broken form is derived from it by withLineBreaks.
const QString kCaseBase64 = QStringLiteral(
    "eyJhbGxlcmdpY19oaXN0b3J5IjoiXHU5NzUyXHU5NzA5XHU3RDIwIiwiaHBjX2VuY3J5IjoieFx1MDAwMXlcdHoiLCJjb21wbGFpbl9lbmNyeS"
    "I6ImFcL2IgXCJxdW90ZWRcIiBiYWNrXFxzbGFzaFxyXG5cdTU5MzRcdTc1REJcdUQ4M0RcdURFMDAiLCJoZWFsdGhfY2hlY2t1cF9lbmNyeSI6"
    "IiIsImRpYWdub3NlX2VuY3J5IjoiIiwidHJlYXRtZW50X3BsYW5fZW5jcnkiOiIiLCJkaXNwb3NlX2VucnkiOiIiLCJwYXN0X2hpc3RvcnlfZW"
    "5yeSI6IiIsInRyZWF0X29waW5pb24iOiIiLCJ0Y21fZGlhZ25vc2lzIjoiIiwidGNtX2RpYWdub3NpczQiOiIifQ==");

// Western: Chinese unescaped, "F" names, a "/" left alone, numbers 2, 3,
// 0.5, 1.25, 0 and 10.
const QString kWestJson = QStringLiteral(
    R"([{"Fdrug_code":"Y001","Fdrug_name":"阿莫西林胶囊","Fdispensing_unit":"盒","Fdrug_size":"0.25g*24粒",)"
    R"("Fdosage_form":"胶囊","Fdrug_count":2,"Fdrug_usage":"口服","Fdrug_in_time":"tid","Fdrug_use_day":3,)"
    R"("Fmeasure_unit":"粒","Funit_measure":0.5,"Fdrug_repertory_id":"D1","Fcost_name":"西药费","Fdrug_type":"西药"},)"
    R"({"Fdrug_code":"Y/2","Fdrug_name":"say \"hi\"\\","Fdispensing_unit":"","Fdrug_size":"","Fdosage_form":"",)"
    R"("Fdrug_count":1.25,"Fdrug_usage":"","Fdrug_in_time":"","Fdrug_use_day":0,"Fmeasure_unit":"",)"
    R"("Funit_measure":10,"Fdrug_repertory_id":"","Fcost_name":"","Fdrug_type":""}])");
// The Chinese text stands unescaped in this JSON, so the encoded bytes depend on the character
// set. This constant therefore also pins UTF-8, which the pure ASCII case history cannot do.
const QString kWestBase64 = QStringLiteral(
    "W3siRmRydWdfY29kZSI6IlkwMDEiLCJGZHJ1Z19uYW1lIjoi6Zi/6I6r6KW/5p6X6IO25ZuKIiwiRmRpc3BlbnNpbmdfdW5pdCI6IuebkiIsIkZk"
    "cnVnX3NpemUiOiIwLjI1ZyoyNOeykiIsIkZkb3NhZ2VfZm9ybSI6IuiDtuWbiiIsIkZkcnVnX2NvdW50IjoyLCJGZHJ1Z191c2FnZSI6IuWPo+ac"
    "jSIsIkZkcnVnX2luX3RpbWUiOiJ0aWQiLCJGZHJ1Z191c2VfZGF5IjozLCJGbWVhc3VyZV91bml0Ijoi57KSIiwiRnVuaXRfbWVhc3VyZSI6MC41"
    "LCJGZHJ1Z19yZXBlcnRvcnlfaWQiOiJEMSIsIkZjb3N0X25hbWUiOiLopb/oja/otLkiLCJGZHJ1Z190eXBlIjoi6KW/6I2vIn0seyJGZHJ1Z19j"
    "b2RlIjoiWS8yIiwiRmRydWdfbmFtZSI6InNheSBcImhpXCJcXCIsIkZkaXNwZW5zaW5nX3VuaXQiOiIiLCJGZHJ1Z19zaXplIjoiIiwiRmRvc2Fn"
    "ZV9mb3JtIjoiIiwiRmRydWdfY291bnQiOjEuMjUsIkZkcnVnX3VzYWdlIjoiIiwiRmRydWdfaW5fdGltZSI6IiIsIkZkcnVnX3VzZV9kYXkiOjAs"
    "IkZtZWFzdXJlX3VuaXQiOiIiLCJGdW5pdF9tZWFzdXJlIjoxMCwiRmRydWdfcmVwZXJ0b3J5X2lkIjoiIiwiRmNvc3RfbmFtZSI6IiIsIkZkcnVn"
    "X3R5cGUiOiIifV0=");

// Chinese medicine: 7 days and 2.5 per dose, 0.35, 17.5, 70, 0 and 10.
const QString kHerbJson = QStringLiteral(
    R"({"drug_usage":"\u6C34\u714E\u670D","once_dose":1,"drug_use_day":7,"overall_dose":7,"drug_in_time":"bid",)"
    R"("taking_requirement":"\u996D\u540E\/\u6E29\u670D","detailList":[{"drug_name":"\u5F53\u5F52","drug_code":"Z01",)"
    R"("drug_count":17.5,"dosage_form":"\u996E\u7247","dispensing_unit":"\u514B","special_notes":"\u5148\u714E",)"
    R"("cost_name":"\u4E2D\u836F\u8D39","drug_type":"\u4E2D\u8349\u836F","drug_size":"10g","unit_price":0.35,)"
    R"("dose_number":2.5,"drug_id":"H1"},{"drug_name":"\u9EC4\u82AA","drug_code":"Z02","drug_count":70,)"
    R"("dosage_form":"","dispensing_unit":"\u514B","special_notes":"","cost_name":"","drug_type":"\u4E2D\u8349\u836F",)"
    R"("drug_size":"","unit_price":0,"dose_number":10,"drug_id":"H2"}]})");
const QString kHerbBase64 = QStringLiteral(
    "eyJkcnVnX3VzYWdlIjoiXHU2QzM0XHU3MTRFXHU2NzBEIiwib25jZV9kb3NlIjoxLCJkcnVnX3VzZV9kYXkiOjcsIm92ZXJhbGxfZG9zZSI6NywiZH"
    "J1Z19pbl90aW1lIjoiYmlkIiwidGFraW5nX3JlcXVpcmVtZW50IjoiXHU5OTZEXHU1NDBFXC9cdTZFMjlcdTY3MEQiLCJkZXRhaWxMaXN0IjpbeyJk"
    "cnVnX25hbWUiOiJcdTVGNTNcdTVGNTIiLCJkcnVnX2NvZGUiOiJaMDEiLCJkcnVnX2NvdW50IjoxNy41LCJkb3NhZ2VfZm9ybSI6Ilx1OTk2RVx1Nz"
    "I0NyIsImRpc3BlbnNpbmdfdW5pdCI6Ilx1NTE0QiIsInNwZWNpYWxfbm90ZXMiOiJcdTUxNDhcdTcxNEUiLCJjb3N0X25hbWUiOiJcdTRFMkRcdTgz"
    "NkZcdThEMzkiLCJkcnVnX3R5cGUiOiJcdTRFMkRcdTgzNDlcdTgzNkYiLCJkcnVnX3NpemUiOiIxMGciLCJ1bml0X3ByaWNlIjowLjM1LCJkb3NlX2"
    "51bWJlciI6Mi41LCJkcnVnX2lkIjoiSDEifSx7ImRydWdfbmFtZSI6Ilx1OUVDNFx1ODJBQSIsImRydWdfY29kZSI6IlowMiIsImRydWdfY291bnQi"
    "OjcwLCJkb3NhZ2VfZm9ybSI6IiIsImRpc3BlbnNpbmdfdW5pdCI6Ilx1NTE0QiIsInNwZWNpYWxfbm90ZXMiOiIiLCJjb3N0X25hbWUiOiIiLCJkcn"
    "VnX3R5cGUiOiJcdTRFMkRcdTgzNDlcdTgzNkYiLCJkcnVnX3NpemUiOiIiLCJ1bml0X3ByaWNlIjowLCJkb3NlX251bWJlciI6MTAsImRydWdfaWQi"
    "OiJIMiJ9XX0=");

// Builds the number from its text, so that a value such as 0.35 reaches the decimal without
// passing through a binary double.
TDecimal dec(const char* s) { return TDecimal::fromString(QLatin1String(s)); }

// Sets three of the eleven members. The other eight keep their defaults and must still be written,
// as "", which is how kCaseJson lists them.
TCaseHistoryTemplateEntity goldenCase()
{
    TCaseHistoryTemplateEntity e;
    e.allergic_history = QStringLiteral("青霉素");
    e.hpc_encry = QStringLiteral("x\x01y\tz");
    e.complain_encry = QStringLiteral("a/b \"quoted\" back\\slash\r\n头痛") + QString::fromUcs4(U"\U0001F600");
    return e;
}

// The first line fills every member, the second only four. What the second leaves unset must be
// written as "" for texts and 0 for drug_use_day, never left out.
TDrugRecipeTemplateList goldenWest()
{
    TDrugRecipeTemplateEntity a;
    a.drug_code = QStringLiteral("Y001");
    a.drug_name = QStringLiteral("阿莫西林胶囊");
    a.dispensing_unit = QStringLiteral("盒");
    a.drug_size = QStringLiteral("0.25g*24粒");
    a.dosage_form = QStringLiteral("胶囊");
    // Numbers are written bare, so this becomes 2 and not "2" or 2.0.
    a.drug_count = dec("2");
    a.drug_usage = QStringLiteral("口服");
    a.drug_in_time = QStringLiteral("tid");
    a.drug_use_day = dec("3");
    a.measure_unit = QStringLiteral("粒");
    a.unit_measure = dec("0.5");
    a.drug_repertory_id = QStringLiteral("D1");
    a.cost_name = QStringLiteral("西药费");
    a.drug_type = QStringLiteral("西药");
    TDrugRecipeTemplateEntity b;
    b.drug_code = QStringLiteral("Y/2");
    b.drug_name = QStringLiteral("say \"hi\"\\");
    b.drug_count = dec("1.25");
    b.unit_measure = dec("10");
    return {a, b};
}

// The counts agree with days times dose, 7 * 2.5 = 17.5 and 7 * 10 = 70, but they are set here by
// hand. The test checks how they are written, not a calculation. The second herb leaves its price
// unset to get "unit_price":0.
TChineseRecipe goldenHerb()
{
    TChineseRecipe r;
    r.drug_usage = QStringLiteral("水煎服");
    r.once_dose = dec("1");
    r.drug_use_day = dec("7");
    r.overall_dose = dec("7");
    r.drug_in_time = QStringLiteral("bid");
    r.taking_requirement = QStringLiteral("饭后/温服");
    TChineseRecipeDetail h1;
    h1.drug_name = QStringLiteral("当归");
    h1.drug_code = QStringLiteral("Z01");
    h1.drug_count = dec("17.5");
    h1.dosage_form = QStringLiteral("饮片");
    h1.dispensing_unit = QStringLiteral("克");
    h1.special_notes = QStringLiteral("先煎");
    h1.cost_name = QStringLiteral("中药费");
    h1.drug_type = QStringLiteral("中草药");
    h1.drug_size = QStringLiteral("10g");
    h1.unit_price = dec("0.35");
    h1.dose_number = dec("2.5");
    h1.drug_id = QStringLiteral("H1");
    TChineseRecipeDetail h2;
    h2.drug_name = QStringLiteral("黄芪");
    h2.drug_code = QStringLiteral("Z02");
    h2.drug_count = dec("70");
    h2.dispensing_unit = QStringLiteral("克");
    h2.drug_type = QStringLiteral("中草药");
    h2.dose_number = dec("10");
    h2.drug_id = QStringLiteral("H2");
    // The order matters: the golden text and herbValues both expect the first herb before the
    // second.
    r.detailList = {h1, h2};
    return r;
}

// Every text and number of two case histories, in member order.
QStringList caseValues(const TCaseHistoryTemplateEntity& e)
{
    // Flattens the entity so that two of them can be compared with one EXPECT_EQ. A member added
    // to the entity has to be added here too, or a reader that loses it goes unnoticed.
    return {e.allergic_history, e.hpc_encry,    e.complain_encry,    e.health_checkup_encry,
            e.diagnose_encry,   e.treatment_plan_encry, e.dispose_enry, e.past_history_enry,
            e.treat_opinion,    e.tcm_diagnosis, e.tcm_diagnosis4};
}

// Puts all lines into one flat list with 14 values for each drug, so goldenWest gives 28. A lost
// or doubled line shows up as a different length. Numbers are compared by their text.
QStringList westValues(const TDrugRecipeTemplateList& l)
{
    QStringList out;
    for (const auto& d : l)
        out << d.drug_code << d.drug_name << d.dispensing_unit << d.drug_size << d.dosage_form
            << d.drug_count.toString() << d.drug_usage << d.drug_in_time << d.drug_use_day.toString() << d.measure_unit
            << d.unit_measure.toString() << d.drug_repertory_id << d.cost_name << d.drug_type;
    return out;
}

// Six values of the recipe head come first, then twelve for each herb, so goldenHerb gives 30. A
// new member must be added here to be covered by the round trip.
QStringList herbValues(const TChineseRecipe& r)
{
    QStringList out{r.drug_usage,      r.once_dose.toString(), r.drug_use_day.toString(), r.overall_dose.toString(),
                    r.drug_in_time,    r.taking_requirement};
    for (const auto& h : r.detailList)
        out << h.drug_name << h.drug_code << h.drug_count.toString() << h.dosage_form << h.dispensing_unit
            << h.special_notes << h.cost_name << h.drug_type << h.drug_size << h.unit_price.toString()
            << h.dose_number.toString() << h.drug_id;
    return out;
}

// The Base64 broken into lines of 76 with CR LF, as a line-breaking encoder
// leaves it.
QString withLineBreaks(const QString& b64)
{
    QString out;
    // mid() stops at the end of the text, so the last piece may be shorter. A text of 100
    // characters becomes 76 and 24 characters, each followed by CR LF. The decoder thus also meets
    // a break after the final character.
    for (int i = 0; i < b64.size(); i += 76) out += b64.mid(i, 76) + QStringLiteral("\r\n");
    return out;
}

} // namespace

// Checks the writer against the fixed texts before reading anything back. A round trip alone would
// pass if writer and reader made the same mistake.
TEST(TemplateContent, CaseHistoryGolden)
{
    const QString json = goldenCase().ToJsonString();
    // Compared as std::string so that gtest prints readable text when the two differ.
    EXPECT_EQ(json.toStdString(), kCaseJson.toStdString());
    // Looks at UTF-16 units, so an unescaped surrogate half fails as well as an unescaped Chinese
    // character.
    for (const QChar c : json) EXPECT_LT(c.unicode(), 128) << "not ASCII";
    EXPECT_EQ(EncodeTemplateContent(json), kCaseBase64);

    const auto back = TCaseHistoryTemplateEntity::FromJsonString(DecodeTemplateContent(kCaseBase64));
    // Must stop the test here, because the next line dereferences the result and a reader may
    // return nothing.
    ASSERT_TRUE(back);
    EXPECT_EQ(caseValues(*back), caseValues(goldenCase()));
    const auto broken = TCaseHistoryTemplateEntity::FromJsonString(DecodeTemplateContent(withLineBreaks(kCaseBase64)));
    ASSERT_TRUE(broken);
    EXPECT_EQ(caseValues(*broken), caseValues(goldenCase()));
}

// Same path as the case history, but the JSON is an array written by free functions, with Chinese
// and slashes left unescaped.
TEST(TemplateContent, WesternGolden)
{
    const QString json = DrugRecipeTemplateToJsonString(goldenWest());
    EXPECT_EQ(json.toStdString(), kWestJson.toStdString());
    EXPECT_EQ(EncodeTemplateContent(json), kWestBase64);
    // An empty list is still an array. Writing blank text instead would read back as no value at
    // all, which the readers tell apart from an empty list.
    EXPECT_EQ(DrugRecipeTemplateToJsonString({}), QStringLiteral("[]"));

    // Both the single line and the form with CR LF must decode to the same drugs.
    for (const QString& content : {kWestBase64, withLineBreaks(kWestBase64)}) {
        const auto back = DrugRecipeTemplateFromJsonString(DecodeTemplateContent(content));
        ASSERT_TRUE(back);
        EXPECT_EQ(westValues(*back), westValues(goldenWest()));
    }
}

TEST(TemplateContent, ChineseGolden)
{
    const QString json = goldenHerb().ToJsonString();
    // The slash in taking_requirement must be escaped as \/ here, as in the case history and
    // unlike the Western "Y/2".
    EXPECT_EQ(json.toStdString(), kHerbJson.toStdString());
    EXPECT_EQ(EncodeTemplateContent(json), kHerbBase64);

    for (const QString& content : {kHerbBase64, withLineBreaks(kHerbBase64)}) {
        const auto back = TChineseRecipe::FromJsonString(DecodeTemplateContent(content));
        ASSERT_TRUE(back);
        EXPECT_EQ(herbValues(*back), herbValues(goldenHerb()));
    }
}

// Trailing zeros go only after the decimal point: 12.3400 gives 12.34, but 100 stays 100. Small
// values keep plain notation, so 0.0001 does not turn into an exponent.
TEST(TemplateContent, NumbersInShortestForm)
{
    const struct {
        const char* value;
        const char* text;
    } cases[] = {{"7", "7"}, {"2.5", "2.5"}, {"0", "0"}, {"0.0001", "0.0001"}, {"-3.25", "-3.25"},
                 {"100", "100"}, {"12.3400", "12.34"}, {"-0.5", "-0.5"}};
    // The input text is streamed so that a failure names the case in the table.
    for (const auto& c : cases) EXPECT_EQ(TemplateNumberText(dec(c.value)), QLatin1String(c.text)) << c.value;
}

TEST(TemplateContent, ReadersMatchMembersByName)
{
    // Members in another order, an unknown member, a missing one, numbers
    // written as text: read by name.
    const auto c = TCaseHistoryTemplateEntity::FromJsonString(
        QStringLiteral(R"({"tcm_diagnosis4":"望闻","extra":1,"complain_encry":"咳"})"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->tcm_diagnosis4, QStringLiteral("望闻"));
    EXPECT_EQ(c->complain_encry, QStringLiteral("咳"));
    // A member that is missing from the JSON leaves the default value and is no error.
    EXPECT_TRUE(c->allergic_history.isEmpty());

    const auto r = TChineseRecipe::FromJsonString(
        QStringLiteral(R"({"drug_use_day":"3.5","detailList":[{"dose_number":12.25,"drug_name":"甘草"}]})"));
    ASSERT_TRUE(r);
    // The JSON holds the text "3.5" here, while dose_number below is a real JSON number. Both
    // forms must give an exact decimal.
    EXPECT_EQ(r->drug_use_day, dec("3.5"));
    EXPECT_TRUE(r->once_dose.isZero());
    ASSERT_EQ(r->detailList.size(), 1u);
    EXPECT_EQ(r->detailList[0].dose_number, dec("12.25"));
    EXPECT_EQ(r->detailList[0].drug_name, QStringLiteral("甘草"));

    // Western lines are read by their "F" names.
    const auto w = DrugRecipeTemplateFromJsonString(QStringLiteral(R"([{"Fdrug_name":"A","drug_name":"B"}])"));
    ASSERT_TRUE(w);
    ASSERT_EQ(w->size(), 1u);
    // The plain drug_name comes last in the object, so a reader that accepted both names could end
    // up with "B".
    EXPECT_EQ((*w)[0].drug_name, QStringLiteral("A"));
}

// Separates two outcomes: blank text and null mean that there is no content and give an empty
// result, while anything else of the wrong shape throws.
TEST(TemplateContent, BlankNullAndInvalidInput)
{
    for (const QString& none : {QString(), QStringLiteral("  "), QStringLiteral("null"), QStringLiteral(" null\r\n")}) {
        EXPECT_FALSE(TCaseHistoryTemplateEntity::FromJsonString(none)) << none.toStdString();
        EXPECT_FALSE(TChineseRecipe::FromJsonString(none)) << none.toStdString();
        EXPECT_FALSE(DrugRecipeTemplateFromJsonString(none)) << none.toStdString();
    }
    // Valid JSON of the wrong kind. The object readers must refuse an array just as they refuse
    // broken text, a number or a string.
    const QString westArray = DecodeTemplateContent(kWestBase64);
    const QString objects[] = {QStringLiteral("abc"), QStringLiteral("{\"a\":"), QStringLiteral("7"),
                               QStringLiteral("\"text\""), westArray};
    for (const QString& bad : objects) {
        for (int reader = 0; reader < 2; ++reader) {
            // Caught by hand rather than with EXPECT_THROW because the message is checked too. An
            // exception of another type is not caught here and fails the test.
            try {
                if (reader == 0) TCaseHistoryTemplateEntity::FromJsonString(bad);
                else TChineseRecipe::FromJsonString(bad);
                // Reached only if the reader returned normally. The text is cut to 20 characters
                // because the Western array is long.
                ADD_FAILURE() << "no error for " << bad.left(20).toStdString();
            } catch (const TConversionError& e) {
                EXPECT_STREQ(e.what(), "The input value is not a valid Object");
            }
        }
    }
    // An object where the Western reader wants an array.
    EXPECT_THROW(DrugRecipeTemplateFromJsonString(kCaseJson), TConversionError);
    // The outer array is right but its element is a number. Each element has to be an object.
    EXPECT_THROW(DrugRecipeTemplateFromJsonString(QStringLiteral("[1]")), TConversionError);
    // Undecodable content: no valid JSON comes out of it.
    EXPECT_THROW(TCaseHistoryTemplateEntity::FromJsonString(DecodeTemplateContent(QStringLiteral("%%%not base64"))),
                 TConversionError);
}
