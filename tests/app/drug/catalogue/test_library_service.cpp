// The cloud drug library through the service and the view model: the body
// sent, the replies that give no page, the reading of records, and what a
// picked record becomes in the drug record.
#include "CatalogueTestEnv.h"

#include "uDrugController.h"
#include "uDrugService.h"
#include "uRunConfigEntity.h"

#include <QJsonDocument>
#include <QStandardItemModel>

using namespace cattest;

namespace {

// Follows a library record from the query to the clinic's own drug record. TDrugService turns the
// parameters into a request and the reply into a page of records; TDrugController fixes some of
// the parameters, then adds the records to a table and to a dictionary keyed by whole id.
// CloneJavaDrugInfo finally copies one record into the drug being edited. The simulator answers
// from the library set by a test, unless a switch gives it another reply.
class LibraryService : public CatalogueTest {};

// The code is a JSON value, so that a case can send it as text or as a number.
QJsonObject envelope(const QJsonValue& code, const QJsonValue& data = QJsonValue())
{
    QJsonObject o{{"code", code}, {"message", "成功"}};
    if (!data.isUndefined())
        o.insert("data", data);
    return o;
}

} // namespace

TEST_F(LibraryService, TheBodyHasEveryMemberInOrderAndTheTokenOnlyInTheHeader)
{
    setLibrary(library(20, QStringLiteral("头孢"), 1));
    TDrugController vm;
    QStandardItemModel table;
    TqueryDrugParam p;
    p.drugName = QStringLiteral("头孢");
    // Three values that the view model must replace: isUsable 7 becomes 0, the limit 99 becomes
    // 16, and the type 3 becomes 1 and 2.
    p.isUsable = 7;
    p.limit = 99;
    p.drugType = {QStringLiteral("3")};
    int pages = 0;
    auto dict = vm.FindPageFromJava(&table, &p, pages);
    ASSERT_TRUE(dict);
    EXPECT_EQ(dict->size(), 16u);
    // 20 records in pages of 16 make two pages.
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(table.rowCount(), 16);
    // The whole text is compared, so the order of the members counts and empty ones must be
    // present. The page, left unset, goes out as 1 here, whereas the service on its own sends it
    // as 0.
    EXPECT_EQ(libraryBodies(),
              QStringList{QStringLiteral(R"({"approvalNumber":"","drugGeneralName":"","drugName":"头孢",)"
                                         R"("drugType":["1","2"],"isUsable":0,"limit":16,"manufacturer":"","page":1})")});
    const QJsonObject req = sim().requests("/sys/drug/list").at(0).toObject();
    EXPECT_EQ(req.value("method").toString(), "POST");
    EXPECT_EQ(req.value("headers").toObject().value("token").toString(), "TOKEN-SECRET-4711");
    EXPECT_FALSE(req.value("body").toString().contains("TOKEN"));
    // The token must not reach the log at any level.
    for (const QString& line : log->lines())
        EXPECT_FALSE(line.contains("TOKEN-SECRET-4711")) << line.toStdString();

    // The second page: its own number, the four rows left, appended.
    p.page = 2;
    // The table is not emptied between calls: 16 + 4 = 20 rows, so id 20 stands in row 19. The
    // dictionary is a new one with just the four records of this page.
    auto second = vm.FindPageFromJava(&table, &p, pages);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->size(), 4u);
    EXPECT_EQ(table.rowCount(), 20);
    EXPECT_TRUE(libraryBodies().at(1).endsWith(R"("page":2})"));
    EXPECT_EQ(table.item(19, 0)->text(), "20");
    EXPECT_EQ(table.item(19, 2)->text(), "头孢20");
    // Type and OTC level arrive as codes and are shown as words, here 1 as 西药 and 1 as 甲类.
    EXPECT_EQ(table.item(19, 7)->text(), "西药");
    EXPECT_EQ(table.item(19, 8)->text(), "甲类");
}

TEST_F(LibraryService, RepliesWithoutAPageGiveNone)
{
    TDrugService service;
    struct Case {
        const char* what;
        QJsonObject sw;
        bool page;
        int rows;
    };
    // Also used with code 500, where a complete list shows that the code alone refuses the page.
    const QJsonObject withList{{"totalPage", 1}, {"totalCount", 1}, {"currPage", 1}, {"pageSize", 16},
                               {"list", QJsonArray{libraryDrug(5, "甲")}}};
    // A data object without a list still gives a page, with no rows. Null data gives no page at
    // all, so callers must tell the two apart.
    const Case cases[] = {
        {"code 0 with a page", QJsonObject{{"reply", envelope("0", withList)}}, true, 1},
        {"code 0 as a number", QJsonObject{{"reply", envelope(0, withList)}}, true, 1},
        {"code 500", QJsonObject{{"reply", envelope("500", withList)}}, false, 0},
        {"no data", QJsonObject{{"reply", envelope("0")}}, false, 0},
        {"data null", QJsonObject{{"reply", envelope("0", QJsonValue::Null)}}, false, 0},
        {"data without list", QJsonObject{{"reply", envelope("0", QJsonObject{{"totalPage", 3}})}}, true, 0},
        {"no answer", QJsonObject{{"refuse", true}}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(sim().setSwitch("/sys/drug/list", c.sw));
        TqueryDrugParam p;
        auto page = service.queryDrugList(&p);
        EXPECT_EQ(bool(page), c.page);
        if (page) {
            EXPECT_EQ(page->data.list.size(), c.rows);
            EXPECT_TRUE(page->ok());
        }
        // Removed so that the next case starts from the plain simulator.
        ASSERT_TRUE(sim().clearSwitch("/sys/drug/list"));
        // Set again after each case, so that whatever a failed request did to the run mode does
        // not carry over.
        RunConfig.RunMode = 1;
    }
    EXPECT_FALSE(service.queryDrugList(nullptr));

    // The view model's fetch over a reply without a page: no dictionary, no rows.
    ASSERT_TRUE(sim().setSwitch("/sys/drug/list", QJsonObject{{"reply", envelope("1")}}));
    TDrugController vm;
    QStandardItemModel table;
    TqueryDrugParam p;
    // A starting value that no reply here contains. It is still 9 afterwards, so a caller has to
    // look at the dictionary and not at the page count to notice a failure.
    int pages = 9;
    EXPECT_FALSE(vm.FindPageFromJava(&table, &p, pages));
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_EQ(pages, 9);
}

TEST_F(LibraryService, RecordsAreReadMemberByMember)
{
    // Four members that cannot be read as meant: a text id, an empty status, no prescription flag
    // and a text in place of the picture list. The record must still be read, with defaults.
    QJsonObject odd = libraryDrug(7, "怪");
    odd.insert("id", "abc");
    odd.insert("status", "");
    odd.remove("isPrescription");
    odd.insert("drugImgList", "null");
    QJsonObject empty = libraryDrug(12.0, "空");
    empty.insert("drugImgList", QJsonArray());
    empty.insert("isPrescription", 1);
    QJsonObject pics = libraryDrug(13.7, "图");
    pics.insert("drugImgList", QJsonArray{QJsonObject{{"drugImgId", "IMG1"}, {"imgUrl", "http://x/a.jpeg"}},
                                          QJsonObject{{"drugImgId", "IMG2"}, {"imgUrl", "http://x/b"}}});
    setLibrary(QJsonArray{odd, empty, pics});

    TDrugService service;
    TqueryDrugParam p;
    p.limit = 16;
    p.isUsable = 5;
    p.drugType = {QStringLiteral("3")};
    auto page = service.queryDrugList(&p);
    // The service itself sends isUsable 0, whatever it was given.
    EXPECT_EQ(p.isUsable, 0);
    EXPECT_EQ(libraryBodies(), QStringList{QStringLiteral(R"({"approvalNumber":"","drugGeneralName":"","drugName":"",)"
                                                          R"("drugType":["3"],"isUsable":0,"limit":16,"manufacturer":"","page":0})")});
    ASSERT_TRUE(page);
    // The records are of type 1, so asking for type 3 gives a page that exists but is empty.
    // Clearing the types below lifts that restriction.
    ASSERT_EQ(page->data.list.size(), 0);
    p.drugType.clear();
    page = service.queryDrugList(&p);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->data.list.size(), 3);
    const TJavaDrugInfo& a = *page->data.list[0];
    EXPECT_EQ(a.id, 0);
    EXPECT_EQ(a.status, 0);
    // A missing flag reads as -1, which keeps it apart from a real 0.
    EXPECT_EQ(a.isPrescription, -1);
    EXPECT_TRUE(a.drugImgList.empty());
    EXPECT_EQ(a.drugName, "怪");
    // The backslash is kept as received; taking it out is left to the display.
    EXPECT_EQ(a.unitDose, "0.25g\\/粒");
    EXPECT_TRUE(a.brand.isEmpty());
    const TJavaDrugInfo& b = *page->data.list[1];
    EXPECT_EQ(b.Key(), 12);
    EXPECT_EQ(b.isPrescription, 1);
    EXPECT_TRUE(b.drugImgList.empty());
    const TJavaDrugInfo& c = *page->data.list[2];
    // The key is the id without its fraction, 13.7 giving 13, while the id itself keeps the
    // fraction, as the clone shows.
    EXPECT_EQ(c.Key(), 13);
    ASSERT_EQ(c.drugImgList.size(), 2u);
    EXPECT_EQ(c.drugImgList[1]->drugImgId, "IMG2");
    EXPECT_EQ(c.drugImgList[1]->imgUrl, "http://x/b");

    auto clone = c.Clone();
    EXPECT_EQ(clone->drugName, "图");
    EXPECT_EQ(clone->id, 13.7);
    ASSERT_EQ(clone->drugImgList.size(), 2u);
    // The pictures are copied as objects of their own, not shared with the source.
    EXPECT_NE(clone->drugImgList[0].get(), c.drugImgList[0].get());
    EXPECT_EQ(clone->drugImgList[0]->imgUrl, "http://x/a.jpeg");
}

TEST_F(LibraryService, ADuplicateIdKeepsTheLaterRecordAndBothRows)
{
    // 4 and 4.5 both have the key 4.
    setLibrary(QJsonArray{libraryDrug(4, "先"), libraryDrug(4.5, "后")});
    TDrugController vm;
    QStandardItemModel table;
    TqueryDrugParam p;
    int pages = 0;
    auto dict = vm.FindPageFromJava(&table, &p, pages);
    ASSERT_TRUE(dict);
    ASSERT_EQ(dict->size(), 1u);
    // The second record replaces the first in the dictionary, so the id shown in either row leads
    // to 后.
    EXPECT_EQ(dict->at(4)->drugName, "后");
    EXPECT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.item(0, 0)->text(), "4");
    EXPECT_EQ(table.item(1, 0)->text(), "4");
    // One line for each record read, not for each key.
    EXPECT_EQ(log->count("JavaDrugInfo.id=4"), 2);
    // Takes the caller's pointer and leaves it empty, so the dictionary cannot be used by mistake
    // afterwards.
    TDrugController::FreeDictionary(dict);
    EXPECT_FALSE(dict);
}

TEST_F(LibraryService, APickedRecordFillsTheDrugRecord)
{
    TDrugController vm;
    struct Case {
        // The first function changes the library record before the copy, the second looks at the
        // drug record after it.
        const char* what;
        std::function<void(TJavaDrugInfo&)> edit;
        std::function<void(const TTbDictDrug&)> check;
    };
    const Case cases[] = {
        {"a Western drug", [](TJavaDrugInfo&) {},
         [](const TTbDictDrug& d) {
             EXPECT_EQ(d.drug_code, "ZQ3");
             EXPECT_EQ(d.drug_name, "甲");
             EXPECT_EQ(d.drug_alias, "甲通用");
             EXPECT_EQ(d.type_code, "1");
             EXPECT_EQ(d.type_name, "西药");
             // The cost name is the type name with 费 added: 西药 becomes 西药费.
             EXPECT_EQ(d.cost_name, "西药费");
             EXPECT_EQ(d.otc_level, "1");
             EXPECT_EQ(d.otc_levelname, "甲类");
             EXPECT_EQ(d.is_prescription, "0");
             EXPECT_EQ(d.use_dose.toString(), "0.5000");
             EXPECT_EQ(d.preparation_num.toString(), "24.0000");
             EXPECT_EQ(d.dose_unit, "g");
             EXPECT_EQ(d.metering_unit, "g");
             EXPECT_EQ(d.unit_metering, "0.25");
             EXPECT_EQ(d.pack_name, "盒");
             EXPECT_EQ(d.preparation_unit_name, "粒");
             EXPECT_EQ(d.frequency_name, "每日三次");
             EXPECT_EQ(d.drug_method, "口服");
             EXPECT_EQ(d.form_name, "胶囊剂");
             EXPECT_EQ(d.py_code, "PY3");
             EXPECT_EQ(d.is_usable, 1);
             EXPECT_EQ(d.is_edit, 1);
             EXPECT_EQ(d.ts_type, "0");
             EXPECT_EQ(d.antibiotic_level, "0");
             EXPECT_EQ(d.is_piece, 0);
             // -1 stands for a number that is not there.
             EXPECT_EQ(d.drug_use_day.toString(), "-1.0000");
             EXPECT_TRUE(d.production_place.isEmpty());
             // Not reached by the copy: kept.
             EXPECT_EQ(d.drug_id, "KEEP");
             EXPECT_EQ(d.retail_price.toString(), "12.0000");
         }},
        {"a type outside the table", [](TJavaDrugInfo& j) { j.drugType = "9"; },
         [](const TTbDictDrug& d) {
             // An unknown type has no name, and the cost name is then 费 alone.
             EXPECT_EQ(d.type_name, "");
             EXPECT_EQ(d.cost_name, "费");
         }},
        {"a patent drug of OTC 乙类", [](TJavaDrugInfo& j) { j.drugType = "2"; j.otcLevel = "2"; },
         [](const TTbDictDrug& d) {
             EXPECT_EQ(d.cost_name, "中成药费");
             EXPECT_EQ(d.otc_levelname, "乙类");
         }},
        {"no prescription flag", [](TJavaDrugInfo& j) { j.isPrescription = -1; },
         [](const TTbDictDrug& d) { EXPECT_EQ(d.is_prescription, "AS BEFORE"); }},
        {"a flag with a fraction", [](TJavaDrugInfo& j) { j.isPrescription = 1.9; },
         [](const TTbDictDrug& d) { EXPECT_EQ(d.is_prescription, "1"); }},
        {"numbers that are not plain", [](TJavaDrugInfo& j) { j.singleDose = "2片"; j.preparationNum = ""; },
         [](const TTbDictDrug& d) {
             // A number followed by text is refused as a whole: 2片 gives -1, not 2.
             EXPECT_EQ(d.use_dose.toString(), "-1.0000");
             EXPECT_EQ(d.preparation_num.toString(), "-1.0000");
         }},
        {"pictures",
         [](TJavaDrugInfo& j) {
             // The stored file name is the picture's id plus the extension found in its address.
             // P1 becomes P1.jpeg and P3 becomes P3.png; P2 has no extension, and in P4 the dot
             // belongs to a folder, so both stay bare ids.
             for (const auto& [id, url] : {std::pair{"P1", "http://h/a/pic.jpeg"}, std::pair{"P2", "http://h/abcdefgh"},
                                           std::pair{"P3", "http://h/x.png"}, std::pair{"P4", "http://h/a.b/longname"}}) {
                 auto img = std::make_unique<TDrugImgListClass>();
                 img->drugImgId = id;
                 img->imgUrl = url;
                 j.drugImgList.push_back(std::move(img));
             }
         },
         [](const TTbDictDrug& d) {
             ASSERT_EQ(d.drugImgList.size(), 4u);
             EXPECT_EQ(d.drugImgList[0]->img_path, "P1.jpeg");
             EXPECT_EQ(d.drugImgList[1]->img_path, "P2");
             EXPECT_EQ(d.drugImgList[2]->img_path, "P3.png");
             EXPECT_EQ(d.drugImgList[3]->img_path, "P4");
             EXPECT_EQ(d.drugImgList[0]->drug_code, "ZQ3");
             EXPECT_EQ(d.drugImgList[0]->img_url, "http://h/a/pic.jpeg");
             EXPECT_EQ(d.drugImgList[0]->drug_img_id, "P1");
             // The institution and the user come from the sign-in, since the library's picture
             // carries just an id and an address.
             EXPECT_EQ(d.drugImgList[0]->institution_id, "INST1");
             EXPECT_EQ(d.drugImgList[0]->create_user, "admin");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share this one record, so init has to clear what the case before left in it.
        TTbDictDrug& d = *vm.DrugEntity();
        d.init();
        // These marks show which fields the copy leaves alone: the id and the price in general,
        // and the prescription flag when the library sends none.
        d.drug_id = "KEEP";
        d.retail_price = TDecimal::fromUnits(12);
        d.is_prescription = "AS BEFORE";
        // A picture left from an earlier drug. The copy must drop it, or the picture case would
        // count five instead of four.
        d.drugImgList.push_back(std::make_unique<TTbDrugImg>());
        auto j = TJavaDrugInfo::FromJson(libraryDrug(3, "甲"));
        c.edit(*j);
        vm.CloneJavaDrugInfo(*j);
        c.check(d);
        // In all other cases the library record has no pictures, so the list must end up empty.
        if (QString(c.what) != "pictures")
            EXPECT_TRUE(d.drugImgList.empty());
    }
}
