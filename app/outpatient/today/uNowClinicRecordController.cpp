/*
 * Selects the visits of the doctor's list and prepares finished visits for the platform. The list
 * side reads the temp_ tables, the upload side the tb_clinic_ tables. An upload takes each visit
 * from PendingUploads, builds its JSON with RecordDocument, judges the answer with ReplyAccepted
 * and ends with MarkUploaded, which sets the flag that keeps the visit out of the next selection.
 * Sending lies with the caller. User and institution come from the shared RunConfig at the time of
 * each call.
 */
#include "uNowClinicRecordController.h"

#include "uGlobalVar.h"
#include "uIDataVisit.h"
#include "uRunConfigEntity.h"
#include "uVisitRow.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <stdexcept>

namespace nowclinic {

namespace {

// Compared with the stored in_type by both the list and the upload selection, so it must match the
// text in the tables exactly.
const QString kOffline = QStringLiteral("线下就诊");

// A JSON object written member by member in the order of the calls
// (QJsonObject sorts its members). Values are escaped by Qt's JSON writer.
class TOrderedJson {
public:
    // An empty text is written as "", so the member stays in the document.
    TOrderedJson& text(const char* name, const QString& v) { return raw(name, encode(QJsonValue(v))); }
    TOrderedJson& number(const char* name, int v) { return raw(name, QByteArray::number(v)); }
    // Takes json as it is, without escaping or checking, so it must already be valid JSON. The
    // comma goes in front of every member but the first: text("a", "x") and then number("b", 1)
    // give {"a":"x","b":1} from object().
    TOrderedJson& raw(const char* name, const QByteArray& json)
    {
        if (!m_body.isEmpty()) m_body += ',';
        m_body += encode(QJsonValue(QString::fromLatin1(name)));
        m_body += ':';
        m_body += json;
        return *this;
    }
    QByteArray object() const { return '{' + m_body + '}'; }

    // An empty list gives [].
    static QByteArray array(const QList<QByteArray>& items) { return '[' + items.join(',') + ']'; }

private:
    // QJsonDocument holds only an array or an object, so a single value has to be wrapped in an
    // array to be written. The compact form matters: it adds no line breaks or spaces, so cutting
    // one character at each end leaves just the value.
    static QByteArray encode(const QJsonValue& v)
    {
        // ["..."] from the writer, less its brackets.
        const QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
        return a.mid(1, a.size() - 2);
    }
    QByteArray m_body;
};

QString text(TQuery& q, const char* column) { return visitrow::ColumnText(q.value(QString::fromLatin1(column))); }

} // namespace

// Gives the empty text for a failed query too, so a caller cannot tell that from having no such
// visit.
QString NewestDayOldVisit()
{
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT a.outpatient_no FROM temp_clinic_reg a "
                       "LEFT JOIN temp_clinic_basic_info b ON a.outpatient_no = b.outpatient_no "
                       "WHERE a.reg_time <= NOW() - INTERVAL 1 DAY AND a.institution_id = ? "
                       "ORDER BY a.reg_time DESC LIMIT 1"),
        0, {QString(RunConfig.InstitutionId)});
    if (!q) return {};
    visitrow::TQueryCloser closer(q.get());
    return q->next() ? visitrow::ColumnText(q->value(0)) : QString();
}

bool IsListHead()
{
    QString head;
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT legal_account FROM tb_dict_institution WHERE institution_code = ? LIMIT 1"), 0,
        {RunConfig.InstitutionCode.trimmed()});
    if (q) {
        visitrow::TQueryCloser closer(q.get());
        if (q->next()) head = visitrow::ColumnText(q->value(0));
    }
    // A failed query, a missing row and an empty legal_account all end here. The head is then the
    // signed-in login itself, and the comparison below holds.
    if (head.isEmpty()) head = RunConfig.NowDoctor_loginName;
    return QString(RunConfig.NowDoctor_loginName).compare(head, Qt::CaseInsensitive) == 0;
}

// Only builds the statement; the caller runs it. The values in params must keep the order of the
// placeholders. TIMESTAMPDIFF counts whole hours, so a visit registered 24 hours and 59 minutes
// ago still gives 24 and is listed, while one of 25 hours is not. outpatient_no2 is the
// registration's own number, which is present even when the patient row is missing and the columns
// of b are NULL.
TStatement ListStatement(bool head)
{
    TStatement s;
    s.sql = QStringLiteral(
        "SELECT CASE b.sex WHEN '1' THEN '男' WHEN '2' THEN '女' ELSE NULL END AS sex_1, a.register_id, a.reg_time, "
        "b.*, a.outpatient_no AS outpatient_no2, a.in_type, "
        "CASE a.clinic_state WHEN 1 THEN '已就诊' WHEN 2 THEN '未就诊' ELSE NULL END AS clinic_state2, "
        "a.is_back_no, a.doctor_code "
        "FROM temp_clinic_reg a LEFT JOIN temp_clinic_basic_info b ON a.outpatient_no = b.outpatient_no "
        "WHERE a.in_type = ? AND TIMESTAMPDIFF(HOUR, a.reg_time, NOW()) <= 24 AND a.institution_id = ?");
    s.params = {kOffline, QString(RunConfig.InstitutionId)};
    const QString login = RunConfig.NowDoctor_loginName;
    // The login is bound twice, once for each placeholder, so params grows from two values to
    // four. A visit shows if the user registered it or is its doctor.
    if (!head && !login.isEmpty()) {
        s.sql += QStringLiteral(" AND (a.operator_name = ? OR a.doctor_code = ?)");
        s.params << login << login;
    }
    s.sql += QStringLiteral(" ORDER BY a.reg_time DESC");
    return s;
}

// Clears out first, so false leaves an empty list, while true with an empty list means there is
// nothing to upload. A visit without a patient row drops out despite the LEFT JOIN, because the
// length of a NULL id_number is NULL and fails the IN test.
bool PendingUploads(QVector<TUploadVisit>* out)
{
    out->clear();
    const QString login = RunConfig.NowDoctor_loginName;
    // Differs from IsListHead, which reads the table and ignores case: this compares the
    // configured account exactly. With the account "Li" and the login "li" the user is not head
    // here and uploads only their own registrations.
    const bool head = RunConfig.legal_account == login;
    QString sql = QStringLiteral(
        "SELECT a.register_id, a.reg_time, a.outpatient_no AS outpatient_no2, a.in_type, b.* "
        "FROM tb_clinic_reg a LEFT JOIN tb_clinic_basic_info b ON a.outpatient_no = b.outpatient_no "
        "WHERE a.in_type = ? AND a.reg_time <= NOW() - INTERVAL 1 DAY AND a.institution_code = ? "
        "AND CHAR_LENGTH(b.id_number) IN (15, 18) AND a.upload_flag = 0");
    QVariantList params{kOffline, QString(RunConfig.InstitutionCode)};
    if (!head) {
        sql += QStringLiteral(" AND a.operator_name = ?");
        params << login;
    }
    sql += QStringLiteral(" ORDER BY a.reg_time DESC");
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(sql, 0, params);
    if (!q) return false;
    visitrow::TQueryCloser closer(q.get());
    while (q->next()) {
        TUploadVisit v;
        v.register_id = text(*q, "register_id");
        // Comes from b.*, not from the alias outpatient_no2. The length condition has already
        // ensured that the patient row exists, so both hold the same number.
        v.outpatient_no = text(*q, "outpatient_no");
        v.id_number = text(*q, "id_number").trimmed();
        out->push_back(v);
    }
    return true;
}

// Runs three queries: patient, prescription lines and case history. If one of them fails the
// result is empty, so no partial document comes out and callers must check for that before
// sending. Missing rows are no failure: without a patient the patient members are empty texts,
// without lines the array is [], and without a case history outpatientRecord is {}.
QByteArray RecordDocument(const TUploadVisit& v)
{
    std::unique_ptr<TQuery> p = DataVisit()->OpenQuery(
        QStringLiteral("SELECT create_time, age, id_number, patient_name, sex FROM tb_clinic_basic_info "
                       "WHERE outpatient_no = ? LIMIT 1"),
        0, {v.outpatient_no});
    if (!p) return {};
    visitrow::TQueryCloser pc(p.get());
    const bool hasPatient = p->next();
    // Reads from the open query each time it is called, which happens only when doc is built at
    // the end. The patient query therefore has to stay open and on its row until then.
    auto patient = [&](const char* c) { return hasPatient ? text(*p, c) : QString(); };

    // The inner join with the drug dictionary drops lines whose drug is not listed or not usable
    // there. Ordering by recipe_no first keeps the lines of one prescription together.
    std::unique_ptr<TQuery> lines = DataVisit()->OpenQuery(
        QStringLiteral("SELECT d.create_time, d.drug_code, d.unit_measure, d.drug_in_time, d.drug_name, d.drug_count, "
                       "d.drug_size, g.type_name, d.dispensing_unit, d.drug_usage, d.grouping_no, d.recipe_no "
                       "FROM tb_clinic_recipe_detail d "
                       "JOIN tb_clinic_recipe_collect c ON c.recipe_no = d.recipe_no "
                       "JOIN tb_dict_drug g ON g.drug_code = d.drug_code AND g.is_usable = 1 "
                       "WHERE c.institution_code = ? AND c.outpatient_no = ? ORDER BY d.recipe_no, d.create_time"),
        0, {QString(RunConfig.InstitutionCode), v.outpatient_no});
    if (!lines) return {};
    visitrow::TQueryCloser lc(lines.get());
    QList<QByteArray> prescriptions;
    while (lines->next()) {
        TOrderedJson l;
        l.text("createTime", text(*lines, "create_time"))
            .text("drugCode", text(*lines, "drug_code"))
            .text("drugDosage", text(*lines, "unit_measure"))
            .text("drugFrequency", text(*lines, "drug_in_time"))
            .text("drugName", text(*lines, "drug_name"))
            .text("drugNum", text(*lines, "drug_count"))
            .text("drugSpec", text(*lines, "drug_size"))
            .text("drugType", text(*lines, "type_name"))
            .text("drugUnit", text(*lines, "dispensing_unit"))
            .text("drugUsage", text(*lines, "drug_usage"))
            .text("emrNo", v.outpatient_no)
            .text("outpatientPrescriptionId", QString())
            .text("packetNo", text(*lines, "grouping_no"))
            .text("prescriptionNo", text(*lines, "recipe_no"));
        prescriptions << l.object();
    }

    std::unique_ptr<TQuery> h = DataVisit()->OpenQuery(
        QStringLiteral("SELECT allergic_history, auxiliary_examination_encry, complain_encry, create_time, "
                       "diagnose_encry, dispose_enry, hpc_encry, past_history_enry FROM tb_clinic_case_history "
                       "WHERE outpatient_no = ? LIMIT 1"),
        0, {v.outpatient_no});
    if (!h) return {};
    visitrow::TQueryCloser hc(h.get());
    TOrderedJson record;
    if (h->next()) {
        // Stands for members that the query has no column for. They are still written, as empty
        // texts, so the record has the same members for every visit with a case history.
        const QString none;
        record.text("allergyHistory", text(*h, "allergic_history"))
            .text("auxiliaryExamination", text(*h, "auxiliary_examination_encry"))
            .text("bloodHistory", none)
            .text("bloodPressure", none)
            .text("chiefComplaint", text(*h, "complain_encry"))
            .text("createTime", text(*h, "create_time"))
            .text("dbp", none)
            .text("diagnostic", text(*h, "diagnose_encry"))
            .text("diagnosticOther", text(*h, "dispose_enry"))
            .text("diseaseHistory", none)
            .text("emrNo", v.outpatient_no)
            .text("familyHistory", none)
            .text("heat", none)
            .text("illnessHistory", text(*h, "hpc_encry"))
            .text("infectionHistory", none)
            .text("marriageHistory", none)
            .text("medicalHistory", text(*h, "past_history_enry"))
            .text("menstrualHistory", none)
            .text("outpatientRecordId", v.outpatient_no)
            .text("personalHistory", text(*h, "past_history_enry"))
            .text("physicalExamination", none)
            .text("pulse", none)
            .text("reproductivelHistory", none)
            .text("respiratoryRate", none)
            .text("sbp", none)
            .text("skinHistory", none)
            .text("stature", none)
            .text("surgeryHistory", none)
            .text("traumaHistory", none);
    }

    TOrderedJson info;
    info.number("billMoney", 0)
        .text("createTime", QString())
        .text("emrNo", v.outpatient_no)
        .text("outpatientInfoId", v.outpatient_no);

    // The three nested parts go in through raw because they are JSON already; text would turn them
    // into quoted strings. The outpatient number serves as emrNo here, in outpatientInfo, in each
    // prescription line and in the record.
    TOrderedJson doc;
    doc.text("createTime", patient("create_time"))
        .text("divisionCode", RunConfig.divisionCode)
        .text("divisionName", RunConfig.divisionName)
        .text("doctorIdNumber", RunConfig.DoctorIdNumber)
        .text("doctorRealName", RunConfig.NowDoctor_UserName)
        .text("emrNo", v.outpatient_no)
        .number("emrType", 1)
        .text("institutionCode", RunConfig.InstitutionCode)
        .text("institutionName", RunConfig.InstitutionName)
        .number("institutionType", 1)
        .number("isInspect", 0)
        .text("mainInfoId", QString())
        .text("patientAge", patient("age"))
        .text("patientIdNumber", patient("id_number"))
        .text("patientRealName", patient("patient_name"))
        .text("patientSex", patient("sex"))
        .raw("outpatientInfo", info.object())
        .raw("outpatientPrescriptions", TOrderedJson::array(prescriptions))
        .raw("outpatientRecord", record.object());
    return doc.object();
}

// False means that the platform answered with another code; an exception means that the answer
// could not be judged at all. Callers have to handle both.
bool ReplyAccepted(const QString& reply)
{
    QJsonParseError err{};
    const QJsonDocument d = QJsonDocument::fromJson(reply.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !d.isObject())
        throw std::runtime_error("the reply is not a JSON object");
    const QJsonObject o = d.object();
    if (!o.contains(QStringLiteral("code"))) throw std::runtime_error("the reply has no code");
    const QJsonValue c = o.value(QStringLiteral("code"));
    QString code;
    // Numbers are brought to text so that one comparison serves both kinds: 500 and 500.0 both
    // become "500". A text code must match exactly, so "00" is not accepted. Any other kind is
    // written as JSON without its brackets, [null] becoming null, which matches neither code and
    // gives false instead of an exception.
    if (c.isDouble())
        code = QString::number(c.toDouble(), 'g', 17);
    else if (c.isString())
        code = c.toString();
    else
        code = QString::fromUtf8(QJsonDocument(QJsonArray{c}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    return code == QLatin1String("0") || code == QLatin1String("500");
}

// The condition on upload_flag makes a repeated call leave the row alone. A result of 0 counts as
// success, as only a negative one gives false.
bool MarkUploaded(const QString& registerId)
{
    return DataVisit()->ExecuteSQL(QStringLiteral("UPDATE tb_clinic_reg SET upload_flag = 1 WHERE register_id = ? "
                                                  "AND upload_flag = 0 AND institution_id = ?"),
                                   true, true, {registerId, QString(RunConfig.InstitutionId)}) >= 0;
}

// size() counts UTF-16 units, so a common Chinese character counts as one. An address of 12
// characters stays whole, and one of 13 becomes 15 long with the dots.
QString ShortAddress(const QString& address)
{
    return address.size() > 12 ? address.left(12) + QStringLiteral("...") : address;
}

} // namespace nowclinic
