/*
 * Moves order records between the database and TVisitsOrderEntity for the two order tables.
 * Reading is driven by column names: ReadRow looks each name up in the entity's field table and
 * converts the value to the type of the member found there, throwing ERowError when that fails.
 * Writing goes the other way through InsertOrder, which takes the time from ServerNow, adds the
 * signed-in doctor and institution, and builds one parameterised INSERT. InsertOrder logs a
 * std::exception and returns false, whereas ReadRow and ServerNow leave exceptions to their
 * caller.
 */
#include "uVisitsOrderRows.h"

#include "uILogger.h"
#include "uRunConfigEntity.h"

#include <QDateTime>
#include <QSqlRecord>

namespace visitsorder {

namespace {

// Linear search with an exact, case-sensitive comparison. An unknown name gives null, which
// ReadRow turns into an ERowError.
const TVisitsOrderEntity::TField* FieldOf(const QString& Column)
{
    for (const auto& f : TVisitsOrderEntity::Fields())
        if (Column == QLatin1String(f.name))
            return &f;
    return nullptr;
}

QString TextOf(const QVariant& v)
{
    // NULL has to be tested first so that it becomes empty text whatever the column's type.
    if (v.isNull())
        return {};
    // Date-times get a fixed format here because QVariant's own toString would give the ISO form
    // with a "T" between date and time.
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return v.toString();
}

} // namespace

const QStringList& ReadColumns()
{
    // Each name needs an entry in TVisitsOrderEntity::Fields() and a column in the select; if
    // either is missing, ReadRow throws for the whole row.
    static const QStringList columns = {
        "visits_order_id", "order_no", "illness_description", "medical_history", "is_anonymous",
        "order_status", "order_auto_cancel_cause", "order_amount", "valid_duration", "item_type",
        "item_method", "expert_level", "status", "is_usable", "create_time", "update_time",
        "dapp_user_id", "visits_record_id", "visits_time", "outpatient_no", "record_no",
        "interrogation_access_duration", "patient_age", "patient_sex", "visits_start_time", "grab_msg",
        "amount_doctor_obtain", "patient_id_number2", "patient_real_name2", "integralPay"};
    return columns;
}

const QStringList& CallColumns()
{
    static const QStringList columns = {"video_voice_begin_time", "video_voice_end_time", "voice_count"};
    return columns;
}

// Fields are filled one after another, so when a column throws, the columns before it are already
// stored in Order. Treat the record as incomplete after an ERowError.
void ReadRow(const TQuery& Query, const QStringList& Columns, TVisitsOrderEntity& Order)
{
    const QSqlRecord rec = Query.record();
    for (const QString& c : Columns) {
        const TVisitsOrderEntity::TField* f = FieldOf(c);
        const int at = rec.indexOf(c);
        if (!f || at < 0)
            throw ERowError(("no column " + c).toStdString());
        const QVariant v = Query.value(at);
        // The trimmed copy serves the number branches and their messages; text members take the
        // value with its spaces.
        const QString text = TextOf(v).trimmed();
        // The member pointer held in the variant selects the branch at compile time: QString, int,
        // and everything else as TDecimal. A new member type in the variant would land in the
        // decimal branch.
        std::visit(
            [&](auto m) {
                using T = std::remove_cvref_t<decltype(Order.*m)>;
                if constexpr (std::is_same_v<T, QString>) {
                    Order.*m = TextOf(v);
                } else if constexpr (std::is_same_v<T, int>) {
                    bool ok = true;
                    // Blank text skips the conversion, which would otherwise fail on it. So " 7 "
                    // gives 7, "" gives 0, and "7.5" clears ok and throws.
                    Order.*m = text.isEmpty() ? 0 : text.toInt(&ok);
                    if (!ok)
                        throw ERowError(QStringLiteral("'%1' is not a valid integer value (%2)")
                                            .arg(text, c).toStdString());
                } else {
                    bool ok = true;
                    // The conversion gets the original variant, not the trimmed text; the text
                    // only decides whether the value counts as empty.
                    Order.*m = text.isEmpty() ? TDecimal() : TDecimal::fromVariant(v, &ok);
                    if (!ok)
                        throw ERowError(QStringLiteral("'%1' is not a valid decimal value (%2)")
                                            .arg(text, c).toStdString());
                }
            },
            f->member);
    }
}

QString ServerNow()
{
    auto q = DataVisit()->OpenQuery(QStringLiteral("SELECT DATE_FORMAT(NOW(), '%Y-%m-%d %H:%i:%s')"));
    QString now;
    if (q && q->next())
        now = q->value(0).toString();
    DataVisit()->CloseDataSet(q.get());
    return now;
}

bool InsertOrder(const QString& Table, const TVisitsOrderEntity& Order, const QString& GrabMsg,
                 const QString& Operation)
{
    // Only the two order tables; the name never comes from outside.
    if (Table != QLatin1String("temp_visits_order") && Table != QLatin1String("tb_visits_order")) {
        Logger()->Error(Operation + QStringLiteral(" error: unknown table"));
        return false;
    }
    try {
        // Read once and used for create_time, update_time and visits_time, so the three are
        // identical within a row.
        const QString now = ServerNow();
        if (now.isEmpty()) {
            Logger()->Error(Operation + QStringLiteral(" error: the database time could not be read"));
            return false;
        }
        const TRunConfigSnapshot signedIn = RunConfig.Snapshot();
        // A blank start time is bound as NULL, because an empty string is not a valid date-time
        // for the database.
        auto time = [](const QString& t) { return t.trimmed().isEmpty() ? QVariant() : QVariant(t); };
        // Column and value stand side by side in one list, so the column list and the parameters
        // built from it keep the same order and length.
        const QList<QPair<QString, QVariant>> values = {
            {"visits_order_id", Order.visits_order_id},
            {"order_no", Order.order_no},
            {"illness_description", Order.illness_description},
            {"medical_history", Order.medical_history},
            {"is_anonymous", Order.is_anonymous},
            {"visits_type", 0},
            {"order_status", int(TLocalOrderStatus::Waiting)},
            {"order_auto_cancel_cause", Order.order_auto_cancel_cause},
            {"order_amount", QVariant::fromValue(Order.order_amount)},
            {"patient_id_number", Order.patient_id_number()},
            {"patient_real_name", Order.patient_real_name()},
            {"valid_duration", Order.valid_duration},
            {"item_type", Order.item_type},
            {"item_method", Order.item_method},
            {"expert_level", Order.expert_level},
            {"status", Order.status},
            {"is_usable", Order.is_usable},
            {"create_time", now},
            {"update_time", now},
            {"dapp_user_id", Order.dapp_user_id},
            {"visits_record_id", Order.visits_record_id},
            {"visits_time", now},
            {"outpatient_no", Order.outpatient_no},
            {"record_no", Order.record_no},
            {"interrogation_access_duration", Order.interrogation_access_duration},
            {"patient_age", Order.patient_age},
            {"patient_sex", Order.patient_sex},
            {"visits_start_time", time(Order.visits_start_time)},
            {"doctor_id_number", signedIn.DoctorIdNumber},
            {"grab_msg", GrabMsg},
            {"amount_doctor_obtain", QVariant::fromValue(Order.amount_doctor_obtain)},
            {"patient_id_number2", Order.patient_id_number2},
            {"patient_real_name2", Order.patient_real_name2},
            {"integralPay", Order.integralPay},
            {"institution_id", signedIn.InstitutionId},
        };
        QStringList columns;
        TSqlParams params;
        for (const auto& [c, v] : values) {
            columns << c;
            params << v;
        }
        // Table and column names cannot be bound, so they go into the text, while values are only
        // bound. With columns a, b and c this gives "(a, b, c) VALUES (?, ?, ?)".
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(Table, columns.join(QStringLiteral(", ")),
                                     QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
        return DataVisit()->ExecuteSQL(sql, true, true, params) > 0;
    } catch (const std::exception& e) {
        Logger()->Error(Operation + QStringLiteral(" error: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace visitsorder
