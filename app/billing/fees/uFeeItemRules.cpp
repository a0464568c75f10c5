/*
 * Supplies the input checks and dictionary queries behind the fee-item editors. Each key press in
 * the price box goes through TPriceFilter, which sorts it into a TPriceKey and lets PriceKeyPasses
 * decide; on saving, CheckPrice looks at the form and ParsePrice then makes the number. The
 * dictionary queries bind their values and keep to usable rows of institution "0" or the current
 * one. PartitionCostNames feeds both the other-fee partition's condition and OtherCostTypeLookup,
 * so the list and the editor's choices exclude the same names.
 */
#include "uFeeItemRules.h"

#include "commfun.h"
#include "uIDataVisit.h"
#include "uRunConfigEntity.h"

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QRegularExpression>

namespace feeitem {

namespace {

// The price box's filter; a child of the box.
class TPriceFilter : public QObject {
public:
    // With the box as parent, the filter is deleted together with it, so InstallPriceRules need
    // not keep the pointer.
    explicit TPriceFilter(QLineEdit* box) : QObject(box), m_box(box) { box->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_box)
            return false;
        if (event->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            const TPriceKey key = classify(k);
            const QString text = m_box->text();
            const bool all = text.isEmpty() || m_box->selectedText() == text;
            const QChar typed = k->text().isEmpty() ? QChar() : k->text().at(0);
            // Returning true swallows the key. The box never sees it, so a dropped Enter gives no
            // returnPressed either.
            return !PriceKeyPasses(text, all, key, typed);
        }
        // "12." becomes "12" on leaving; left as it was, CheckPrice would refuse it for having no
        // digit after the point. The event still goes on to the box.
        if (event->type() == QEvent::FocusOut && m_box->text().endsWith(u'.'))
            m_box->setText(m_box->text().chopped(1));
        return false;
    }

private:
    // Key codes come before the text because Backspace, Enter, Tab or Escape can carry a control
    // character, which would otherwise end up as OtherCharacter and be dropped.
    static TPriceKey classify(QKeyEvent* k)
    {
        switch (k->key()) {
        case Qt::Key_Backspace:
            return TPriceKey::Backspace;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return TPriceKey::Enter;
        case Qt::Key_Delete:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Escape:
            return TPriceKey::NoCharacter;
        default:
            break;
        }
        if (k->matches(QKeySequence::Copy))
            return TPriceKey::Copy;
        const QString t = k->text();
        if (t.isEmpty())
            return TPriceKey::NoCharacter;   // Shift, F-keys...
        if (t.size() == 1 && t[0] == u'.')
            return TPriceKey::Point;
        if (t.size() == 1 && t[0] >= u'0' && t[0] <= u'9')
            return TPriceKey::Digit;
        return TPriceKey::OtherCharacter;
    }

    QLineEdit* m_box;
};

} // namespace

const QStringList& PartitionCostNames()
{
    static const QStringList names{QStringLiteral("中成药费"), QStringLiteral("西药费"), QStringLiteral("中草药费"),
                                   QStringLiteral("检查费"), QStringLiteral("化验费")};
    return names;
}

void LinkNameToInitials(QLineEdit* name, QLineEdit* py, QLineEdit* wb)
{
    // textChanged also fires on setText, so filling the name from code overwrites the initials
    // too. The connection ends with name or py; wb is a bare captured pointer and must live as
    // long as they do.
    QObject::connect(name, &QLineEdit::textChanged, py, [py, wb](const QString& text) {
        if (text.trimmed().isEmpty()) {
            py->clear();
            wb->clear();
            return;
        }
        py->setText(GetPYCode(text));
        wb->setText(GetWBCode(text));
    });
}

bool PriceKeyPasses(const QString& current, bool allSelected, TPriceKey key, QChar digit)
{
    switch (key) {
    case TPriceKey::NoCharacter:
        return true;
    case TPriceKey::OtherCharacter:
        return false;
    default:
        break;
    }
    // The key will replace the whole text, so what the box holds now does not matter.
    if (allSelected)
        return true;
    switch (key) {
    case TPriceKey::Backspace:
        return true;
    case TPriceKey::Point:
        return !current.contains(u'.');
    case TPriceKey::Digit:
        // The digit is tested at the end of the text, wherever the cursor stands: "12" and 5 are
        // judged as "125".
        return IsMoney(current + digit);
    default:
        return false;   // Enter and Ctrl+C: no money amount ends with them
    }
}

void InstallPriceRules(QLineEdit* price)
{
    new TPriceFilter(price);
}

// The patterns are searched for inside the text, not matched against all of it. "1234567" passes
// and "12345678" is EightDigits; "12.50" passes, while "12." and ".5" are BadDecimal. Text without
// a point or eight digits in a row, such as "abc", is Ok here and left to ParsePrice.
TPriceCheck CheckPrice(const QString& trimmedPrice)
{
    static const QRegularExpression eight(QStringLiteral("\\d{8}"));
    static const QRegularExpression decimal(QStringLiteral("\\d{1,7}\\.\\d{1,2}"));
    if (!trimmedPrice.contains(u'.'))
        return trimmedPrice.contains(eight) ? TPriceCheck::EightDigits : TPriceCheck::Ok;
    return trimmedPrice.contains(decimal) ? TPriceCheck::Ok : TPriceCheck::BadDecimal;
}

// Writes *price only on success, so the caller's value survives a failure; a null pointer just
// tests the text.
bool ParsePrice(const QString& trimmedPrice, TDecimal* price)
{
    bool ok = false;
    const TDecimal d = TDecimal::fromString(trimmedPrice, &ok);
    if (ok && price)
        *price = d;
    return ok;
}

QString QueryDictCode(const QString& dictType, const QString& dictName)
{
    // dict_id breaks ties in sort, so duplicate names give the same row each time. A query that
    // could not be opened returns the same empty code as a name not found.
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT dict_code FROM tb_dict_basics WHERE dict_type = ? AND dict_name = ? AND is_usable = 1 "
                       "AND (institution_code = '0' OR institution_code = ?) ORDER BY sort, dict_id LIMIT 1"),
        0, {dictType, dictName, QString(RunConfig.InstitutionCode)});
    QString code;
    if (q && q->next())
        code = q->value(0).toString();
    DataVisit()->CloseDataSet(q.get());
    return code;
}

QString CostCodeOf(const QString& costName)
{
    const QString name = costName.trimmed();
    if (name == QStringLiteral("无"))
        return {};
    return QueryDictCode(QString::fromLatin1(kCostTypeDict), name);
}

TDictPanelOptions LookupPanelOptions(int height)
{
    TDictPanelOptions o;
    o.over = true;
    o.height = height;
    o.bottomMargin = 10;
    o.upperCase = true;
    o.maxLength = 32;
    o.backspaceClears = false;
    o.focusGridOnLeave = true;
    o.header = QStringLiteral("字典名称");
    return o;
}

TLookupSql DictLookup(const QString& dictType)
{
    // sort is selected because many databases let a DISTINCT query order only by columns in its
    // list.
    return {QStringLiteral("SELECT DISTINCT dict_id, dict_name, dict_code, py_code, wb_code, sort FROM tb_dict_basics "
                           "WHERE dict_type = ? AND is_usable = 1 AND (institution_code = '0' OR institution_code = ?) "
                           "ORDER BY sort"),
            {dictType, QString(RunConfig.InstitutionCode)}};
}

TLookupSql OtherCostTypeLookup()
{
    // Values are bound by position: the dictionary type, the institution, then the five names,
    // seven in all for seven marks.
    TSqlParams params{QString::fromLatin1(kCostTypeDict), QString(RunConfig.InstitutionCode)};
    for (const QString& n : PartitionCostNames())
        params << n;
    return {QStringLiteral("SELECT DISTINCT dict_id, dict_name, dict_code, py_code, wb_code, sort FROM tb_dict_basics "
                           "WHERE dict_type = ? AND is_usable = 1 AND (institution_code = '0' OR institution_code = ?) "
                           "AND dict_name NOT IN (?, ?, ?, ?, ?) ORDER BY sort"),
            params};
}

} // namespace feeitem
