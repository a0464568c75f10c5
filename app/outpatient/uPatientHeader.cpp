/*
 * Builds the patient form and guards what goes into it: losing the focus checks a field, a mouse
 * press on a dictionary or region field opens its list, and a save asks for the first refusal. The
 * event filter routes both kinds of event to the handlers, and leaving the identity number also
 * sets sex, birth date and age before the form's load callback runs. Exit checks and save checks
 * share one table of dictionary fields. Message boxes run their own event loop in which the header
 * can be deleted, so code that touches a member after a message first tests a QPointer. A fixed
 * "no date" value stands for a blank birth date on screen, in the stored values and on reading
 * them back.
 */
#include "uPatientHeader.h"

#include "CommUiStyle.h"
#include "IDCardReader.h"
#include "commfun.h"
#include "uDictSearchPanel.h"
#include "uILogger.h"
#include "uModalHost.h"
#include "uVisitRow.h"

#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include <stdexcept>

namespace {

const QString kCaption = QStringLiteral("操作提示");
// Stands for "no birth date". It is also the minimum of the date field, because QDateEdit shows
// its special text only at the minimum; changing one without the other would make a blank date
// appear as a real one.
const QDate kNoDate(1899, 12, 30);

// Blocks until the box is closed while other events are still handled. A caller that goes on using
// the header or a field afterwards must hold a QPointer to it.
int msg(const QString& text, int icon = 0) { return ShowMsgBox(text, kCaption, 1, icon); }

// A maxLength of 0 keeps Qt's own limit. The validator belongs to the edit and is freed with it.
// It filters typing only: setText bypasses it, though not the maximum length, so values filled in
// by code still need the exit and save checks.
QLineEdit* makeEdit(QWidget* parent, const char* name, int maxLength, const char* pattern = nullptr)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (maxLength > 0) e->setMaxLength(maxLength);
    if (pattern)
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(pattern)), e));
    e->setMinimumHeight(28);
    return e;
}

} // namespace

// Looks at the length only, not at whether the number is otherwise correct. Any other length, or a
// date text that does not parse, gives an invalid QDate, which callers must test with isValid().
QDate BirthdayOfIdNumber(const QString& idNumber)
{
    if (idNumber.size() != 15 && idNumber.size() != 18) return {};
    return QDate::fromString(GetBirthdayFromIDCard(idNumber), QStringLiteral("yyyy-MM-dd"));
}

// The widgets are children of the header and go with it; the panel is only kept as a pointer and
// must live as long as clicks can arrive. Object names matter here, since the list openers pass
// them to the panel to say which field a list is for.
TPatientHeader::TPatientHeader(TDictSearchPanel* panel, QWidget* parent)
    : QWidget(parent)
    , m_panel(panel)
{
    setObjectName(QStringLiteral("pnl_patient"));
    edt_id_number = makeEdit(this, "edt_id_number", 18, "[0-9Xx]{0,18}");
    btn_readcard = new QPushButton(QStringLiteral("读"), this);
    btn_readcard->setObjectName(QStringLiteral("btn_readcard"));
    btn_readcard->setFixedSize(36, 28);
    // Inside a dialog an auto-default button could be pressed by Enter from a text field, which
    // would start a card read.
    btn_readcard->setAutoDefault(false);
    SetHouseRole(btn_readcard, "button");
    edt_name = makeEdit(this, "edt_name", 32);
    edt_home_phone = makeEdit(this, "edt_home_phone", 11, "[0-9]{0,11}");
    rbtn_m = new QRadioButton(QStringLiteral("男"), this);
    rbtn_m->setObjectName(QStringLiteral("rbtn_m"));
    rbtn_w = new QRadioButton(QStringLiteral("女"), this);
    rbtn_w->setObjectName(QStringLiteral("rbtn_w"));
    // The two buttons exclude each other as siblings, so with one checked from the start there is
    // always a sex selected. Values() relies on this when it reads "not male" as female.
    rbtn_m->setChecked(true);
    // Takes four digits, while the exit and save checks accept at most three: "120" passes, "1200"
    // can be typed but is refused with a message.
    edt_age = makeEdit(this, "edt_age", 4, "[0-9]{0,4}");
    edt_weight = makeEdit(this, "edt_weight", 3, "[0-9]{0,3}");
    edt_stature = makeEdit(this, "edt_stature", 3, "[0-9]{0,3}");
    dtp_birthday = new QDateEdit(this);
    dtp_birthday->setObjectName(QStringLiteral("dtp_birthday"));
    dtp_birthday->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtp_birthday->setMinimumDate(kNoDate);
    // A single space, because an empty special text would switch the feature off and the field
    // would show 1899-12-30.
    dtp_birthday->setSpecialValueText(QStringLiteral(" "));
    dtp_birthday->setCalendarPopup(true);
    dtp_birthday->setDate(kNoDate);
    dtp_birthday->setMinimumHeight(28);
    // The fields made with length 0 are those filled from a dictionary or region list.
    edt_nation = makeEdit(this, "edt_nation", 0);
    edt_literacy = makeEdit(this, "edt_literacy", 0);
    edt_marital_status = makeEdit(this, "edt_marital_status", 0);
    edt_job = makeEdit(this, "edt_job", 0);
    edt_blood_type = makeEdit(this, "edt_blood_type", 0);
    edt_native_place = makeEdit(this, "edt_native_place", 0);
    edt_region1 = makeEdit(this, "edt_region1", 56);
    edt_region2 = makeEdit(this, "edt_region2", 56);
    edt_region3 = makeEdit(this, "edt_region3", 56);
    edt_home_address = makeEdit(this, "edt_home_address", 100);
    edt_work_unit = makeEdit(this, "edt_work_unit", 56);
    edt_region1->setPlaceholderText(QStringLiteral("省/直辖市"));
    edt_region2->setPlaceholderText(QStringLiteral("市/地区"));
    edt_region3->setPlaceholderText(QStringLiteral("区/县"));

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(12);
    const auto label = [this](const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setFont(HouseFont());
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    auto* idRow = new QHBoxLayout;
    idRow->setSpacing(4);
    idRow->addWidget(edt_id_number, 1);
    idRow->addWidget(btn_readcard);
    auto* sexRow = new QHBoxLayout;
    sexRow->addWidget(rbtn_m);
    sexRow->addWidget(rbtn_w);
    sexRow->addStretch(1);
    grid->addWidget(label("*身份证号"), 0, 0);
    grid->addLayout(idRow, 0, 1);
    grid->addWidget(label("*姓名"), 0, 2);
    grid->addWidget(edt_name, 0, 3);
    grid->addWidget(label("*联系电话"), 0, 4);
    grid->addWidget(edt_home_phone, 0, 5);
    grid->addWidget(label("*性别"), 1, 0);
    grid->addLayout(sexRow, 1, 1);
    grid->addWidget(label("出生日期"), 1, 2);
    grid->addWidget(dtp_birthday, 1, 3);
    grid->addWidget(label("年龄(岁)"), 1, 4);
    grid->addWidget(edt_age, 1, 5);
    grid->addWidget(label("身高(cm)"), 2, 0);
    grid->addWidget(edt_stature, 2, 1);
    grid->addWidget(label("体重(kg)"), 2, 2);
    grid->addWidget(edt_weight, 2, 3);
    grid->addWidget(label("民族"), 2, 4);
    grid->addWidget(edt_nation, 2, 5);
    grid->addWidget(label("婚姻状况"), 3, 0);
    grid->addWidget(edt_marital_status, 3, 1);
    grid->addWidget(label("职业"), 3, 2);
    grid->addWidget(edt_job, 3, 3);
    grid->addWidget(label("文化程度"), 3, 4);
    grid->addWidget(edt_literacy, 3, 5);
    grid->addWidget(label("血型"), 4, 0);
    grid->addWidget(edt_blood_type, 4, 1);
    grid->addWidget(label("籍贯"), 4, 2);
    grid->addWidget(edt_native_place, 4, 3);
    grid->addWidget(label("工作单位"), 4, 4);
    grid->addWidget(edt_work_unit, 4, 5);
    // The four address parts share one row across the five columns after the label; the detail
    // field gets two of the five stretch shares.
    auto* addrRow = new QHBoxLayout;
    addrRow->setSpacing(6);
    addrRow->addWidget(edt_region1, 1);
    addrRow->addWidget(edt_region2, 1);
    addrRow->addWidget(edt_region3, 1);
    addrRow->addWidget(edt_home_address, 2);
    grid->addWidget(label("住址"), 5, 0);
    grid->addLayout(addrRow, 5, 1, 1, 5);
    for (int c : {1, 3, 5}) grid->setColumnStretch(c, 1);

    // Must come after all edits exist, or the later ones would get neither checks nor lists. The
    // search is recursive and also finds the line edit inside the date field, which matches no
    // branch of the filter.
    for (QLineEdit* e : findChildren<QLineEdit*>()) e->installEventFilter(this);
    rbtn_m->installEventFilter(this);
    rbtn_w->installEventFilter(this);
    // A new province makes the city and county stale. The county is cleared here as well, because
    // clearing an already empty city emits no textChanged. The signal also fires on setText, so
    // code that fills the three fields must go from province to county.
    connect(edt_region1, &QLineEdit::textChanged, this, [this] {
        edt_region2->clear();
        edt_region3->clear();
    });
    connect(edt_region2, &QLineEdit::textChanged, this, [this] { edt_region3->clear(); });
    connect(btn_readcard, &QPushButton::clicked, this, &TPatientHeader::btn_readcardClick);
}

// CheckPersonalForSave reads this list by position (0 to 2, then 3 and 4), so adding or moving an
// entry means changing its loops too. The exit checks look the entry up by its edit pointer
// instead.
QList<TPatientHeader::TDictField> TPatientHeader::DictFields() const
{
    return {{edt_nation, "GB/T3304", "民族不正确，请重新输入！"},
            {edt_marital_status, "GB/T2261.2", "婚姻状况不正确，请重新输入！"},
            {edt_job, "GB/T6565", "职业不正确，请重新输入！"},
            {edt_literacy, "GB/T4658", "文化程度不正确，请重新输入！"},
            {edt_blood_type, "WS364.9/CV04.50.005", "血型不正确，请重新输入！"}};
}

bool TPatientHeader::DictFieldValid(const TDictField& f)
{
    return DictNameExists(f.edit->text(), QString::fromLatin1(f.dictType));
}

// Only observes: apart from the case of a deleted header the event goes on to the base class, so a
// click still places the cursor and a focus change still completes.
bool TPatientHeader::eventFilter(QObject* watched, QEvent* event)
{
    const auto leftByUser = [event] {
        // Not when the window merely lost the focus (a message box, another window).
        const Qt::FocusReason r = static_cast<QFocusEvent*>(event)->reason();
        // A popup counts like a lost window: opening a context menu over a half-typed field must
        // not bring up a refusal.
        return r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason;
    };
    if (event->type() == QEvent::FocusOut && !m_checking && leftByUser()) {
        // A check whose message is showing does not start another one.
        const QPointer<TPatientHeader> self(this);
        // A refusal moves the focus back to its field, which makes the field just entered lose it.
        // Without this flag that second FocusOut would start another check and could stack
        // messages.
        m_checking = true;
        if (watched == edt_id_number) edt_id_numberExit();
        else if (watched == edt_age) edt_ageExit();
        else if (watched == edt_stature) edt_statureExit();
        else if (watched == edt_weight) edt_weightExit();
        else if (watched == edt_home_phone) edt_home_phoneExit();
        else if (auto* e = qobject_cast<QLineEdit*>(watched)) {
            // Text fields outside the table, such as name or work unit, match nothing and are left
            // unchecked.
            for (const TDictField& f : DictFields())
                if (f.edit == e) dictExit(e);
        }
        // The header was deleted while a message was open. Neither m_checking nor the base class
        // may be touched any more.
        if (!self) return false;
        m_checking = false;
    } else if (event->type() == QEvent::MouseButtonPress) {
        if (watched == edt_nation) edt_nationClick();
        else if (watched == edt_marital_status) edt_marital_statusClick();
        else if (watched == edt_job) edt_jobClick();
        else if (watched == edt_literacy) edt_literacyClick();
        else if (watched == edt_blood_type) edt_blood_typeClick();
        else if (watched == edt_native_place) edt_native_placeClick();
        else if (watched == edt_region1) edt_region1Click();
        else if (watched == edt_region2) edt_region2Click();
        else if (watched == edt_region3) edt_region3Click();
    } else if (event->type() == QEvent::FocusIn && (watched == rbtn_m || watched == rbtn_w)) {
        // Tab passes over the sex buttons to the nation field. A click or Shift+Tab carries
        // another focus reason and leaves the focus on the button.
        if (static_cast<QFocusEvent*>(event)->reason() == Qt::TabFocusReason) edt_nation->setFocus();
    }
    return QWidget::eventFilter(watched, event);
}

// Works in a fixed order: check the number, take the sex from it, take birth date and age, then
// let the form load. The load comes last so that stored data is laid over what the number gave.
void TPatientHeader::edt_id_numberExit()
{
    const QPointer<TPatientHeader> self(this);
    const QString id = edt_id_number->text();
    const bool validLength = id.size() == 15 || id.size() == 18;
    if (validLength) {
        const QString error = CheckIDCard(id);
        if (!error.isEmpty()) {
            msg(error);
            if (!self) return;
        } else {
            // The sex digit is the 17th of 18 characters (index 16) or the last of 15 (index 14);
            // odd is male. A 7 there gives 7 % 2 = 1 and selects male, a 4 selects female.
            const QChar digit = id.size() == 18 ? id.at(16) : id.at(14);
            // The input pattern lets an X stand at any place, so the character is tested before
            // its value is used; otherwise the current sex stays.
            if (digit.isDigit()) (digit.digitValue() % 2 == 1 ? rbtn_m : rbtn_w)->setChecked(true);
        }
        // Needs only a date that parses, so birth date and age are filled even when CheckIDCard
        // returned a message; the sex is not.
        const QDate birth = BirthdayOfIdNumber(id);
        if (birth.isValid()) {
            dtp_birthday->setDate(birth);
            edt_age->setText(QString::number(GetAge(birth)));
        }
    } else {
        // Any other length, an empty field included, carries no birth date, so the date and age on
        // screen are removed.
        ClearBirthday();
        edt_age->clear();
    }
    // Called after every outcome above, including a refused number, and skipped when the form has
    // set no callback.
    if (OnIdNumberLoad) OnIdNumberLoad();
}

void TPatientHeader::digitsExit(QLineEdit* edit, const QString& message)
{
    const QString t = edit->text();
    // An empty field passes, since whether a value is required is not decided here. "999" passes
    // and "1000" is refused.
    if (t.isEmpty() || (IsAllDigits(t) && t.size() <= 3)) return;
    // Guards the edit rather than the header, as the edit is all that is used after the message.
    const QPointer<QLineEdit> guard(edit);
    msg(message);
    if (!guard) return;
    edit->clear();
    edit->setFocus();
}

void TPatientHeader::edt_ageExit() { digitsExit(edt_age, QStringLiteral("年龄不正确，请重新输入！")); }
void TPatientHeader::edt_statureExit() { digitsExit(edt_stature, QStringLiteral("身高不正确，请重新输入！")); }
void TPatientHeader::edt_weightExit() { digitsExit(edt_weight, QStringLiteral("体重不正确，请重新输入！")); }

// Unlike the other exits it leaves text and focus alone, so a wrong number can be corrected in
// place. An empty number passes here but is refused on saving.
void TPatientHeader::edt_home_phoneExit()
{
    const QString t = edt_home_phone->text();
    if (!t.isEmpty() && !IsMobile(t)) msg(QStringLiteral("手机号码不正确，请重新输入！"));
}

void TPatientHeader::dictExit(QLineEdit* edit)
{
    for (const TDictField& f : DictFields()) {
        // At most one entry has this edit; a valid text simply runs the loop to its end without a
        // message.
        if (f.edit != edit || DictFieldValid(f)) continue;
        const QPointer<QLineEdit> guard(edit);
        msg(QString::fromUtf8(f.message));
        if (!guard) return;
        edit->clear();
        edit->setFocus();
        return;
    }
}

// The event filter calls dictExit directly and not these wrappers, so a rule added to one of them
// would not run when the field loses the focus.
void TPatientHeader::edt_nationExit() { dictExit(edt_nation); }
void TPatientHeader::edt_marital_statusExit() { dictExit(edt_marital_status); }
void TPatientHeader::edt_jobExit() { dictExit(edt_job); }
void TPatientHeader::edt_literacyExit() { dictExit(edt_literacy); }
void TPatientHeader::edt_blood_typeExit() { dictExit(edt_blood_type); }

// The dictionary code here and in the four openers below must equal the one in DictFields(), or
// the list would offer names that the checks then refuse.
void TPatientHeader::edt_nationClick() { m_panel->ShowDictPanel(edt_nation->objectName(), QStringLiteral("GB/T3304")); }
void TPatientHeader::edt_marital_statusClick()
{
    m_panel->ShowDictPanel(edt_marital_status->objectName(), QStringLiteral("GB/T2261.2"));
}
void TPatientHeader::edt_jobClick() { m_panel->ShowDictPanel(edt_job->objectName(), QStringLiteral("GB/T6565")); }
void TPatientHeader::edt_literacyClick()
{
    m_panel->ShowDictPanel(edt_literacy->objectName(), QStringLiteral("GB/T4658"));
}
void TPatientHeader::edt_blood_typeClick()
{
    m_panel->ShowDictPanel(edt_blood_type->objectName(), QStringLiteral("WS364.9/CV04.50.005"));
}

void TPatientHeader::edt_native_placeClick()
{
    // Offers regions of every level by their full address text. The aliases give the same five
    // column names as regionListSql, so both kinds of list look alike to the panel.
    m_panel->ShowSqlPanel(edt_native_place->objectName(),
                          QStringLiteral("SELECT region_id AS dict_id, region_addr AS dict_name, region_code AS dict_code, "
                                         "addr_pycode AS py_code, addr_wbcode AS wb_code FROM tb_dict_region "
                                         "ORDER BY region_code"));
}

namespace {
// Regions of one level under a parent code (none: every region of the level).
QString regionListSql(bool underParent)
{
    // Takes one bound value (the level) without a parent, or three with one: level, code, code.
    // Children are found by prefix: for a parent code "44" the first two characters are compared,
    // so "4401" belongs to it.
    return QStringLiteral("SELECT region_id AS dict_id, region_name AS dict_name, region_code AS dict_code, py_code, "
                          "wb_code FROM tb_dict_region WHERE region_level = ?") +
           (underParent ? QStringLiteral(" AND LEFT(region_code, CHAR_LENGTH(?)) = ?") : QString()) +
           QStringLiteral(" ORDER BY region_code");
}
} // namespace

QString TPatientHeader::provinceCode() const
{
    // The ordering makes the choice stable if a name occurs twice: the lowest code wins.
    return TClincRegController::ScalarText(QStringLiteral("SELECT region_code FROM tb_dict_region WHERE region_level = 1 AND region_name = ? "
                                 "ORDER BY region_code LIMIT 1"),
                  {edt_region1->text()});
}

QString TPatientHeader::cityCode(const QString& province) const
{
    // An empty code must not reach the query: LEFT(region_code, 0) equals the empty text, so every
    // province's cities would match.
    if (province.isEmpty()) return {};
    // Searches inside the province, so a city of the same name elsewhere is not picked up.
    return TClincRegController::ScalarText(QStringLiteral("SELECT region_code FROM tb_dict_region WHERE region_level = 2 AND "
                                 "LEFT(region_code, CHAR_LENGTH(?)) = ? AND region_name = ? ORDER BY region_code LIMIT 1"),
                  {province, province, edt_region2->text()});
}

void TPatientHeader::edt_region1Click()
{
    m_panel->ShowSqlPanel(edt_region1->objectName(), regionListSql(false), {1});
}

// Lists cities only for a province that exists in the region table. An unknown name sends the user
// back to the province field instead of showing an empty list.
void TPatientHeader::edt_region2Click()
{
    if (edt_region1->text().isEmpty()) {
        msg(QStringLiteral("请先输入省份/直辖市！"));
        return;
    }
    const QString province = provinceCode();
    if (province.isEmpty()) {
        const QPointer<TPatientHeader> self(this);
        msg(QStringLiteral("请先输入正确的省/直辖市！"));
        if (self) edt_region1->setFocus();
        return;
    }
    // The code is bound twice, once for the prefix length and once for the comparison.
    m_panel->ShowSqlPanel(edt_region2->objectName(), regionListSql(true), {2, province, province});
}

void TPatientHeader::edt_region3Click()
{
    if (edt_region1->text().isEmpty()) {
        msg(QStringLiteral("请先输入省份/直辖市！"));
        return;
    }
    if (edt_region2->text().isEmpty()) {
        msg(QStringLiteral("请先输入市/地区！"));
        return;
    }
    // Unknown names give an empty list (a code no county begins with).
    QString city = cityCode(provinceCode());
    // An empty prefix would match every level-3 region and list the counties of the whole country.
    if (city.isEmpty()) city = QStringLiteral("-");
    m_panel->ShowSqlPanel(edt_region3->objectName(), regionListSql(true), {3, city, city});
}

QString TPatientHeader::SetAddr() const
{
    // Empty parts keep their commas, so each part can be found again by position: a detail "X"
    // alone becomes ",,,X", which PutAddr splits into three empty regions and "X".
    const QString addr = edt_region1->text() + u',' + edt_region2->text() + u',' + edt_region3->text() + u',' +
                         edt_home_address->text();
    // Trimming serves the comparison only; an address that is kept is returned with its spaces.
    return addr.trimmed() == QLatin1String(",,,") ? QString() : addr;
}

void TPatientHeader::PutAddr(const QString& addr)
{
    const QStringList parts = addr.split(u',');
    // The order of the three calls is essential: setting the province clears city and county, and
    // setting the city clears the county. A text with fewer than three parts does not touch the
    // region fields.
    if (parts.size() >= 3) {
        edt_region1->setText(parts.at(0));
        edt_region2->setText(parts.at(1));
        edt_region3->setText(parts.at(2));
    }
    if (parts.size() >= 4) edt_home_address->setText(parts.at(3));
}

bool TPatientHeader::BirthdayEntered() const { return dtp_birthday->date() != kNoDate; }

void TPatientHeader::ClearBirthday() { dtp_birthday->setDate(kNoDate); }

// Copies the fields without checking them, so a save must run both check methods first.
TRegPatientInput TPatientHeader::Values() const
{
    TRegPatientInput p;
    p.patient_name = edt_name->text();
    p.sex = rbtn_m->isChecked() ? QStringLiteral("1") : QStringLiteral("2");
    p.stature = edt_stature->text();
    p.weight = edt_weight->text();
    p.nation = edt_nation->text();
    p.id_number = edt_id_number->text();
    p.native_place = edt_native_place->text();
    p.blood_type = edt_blood_type->text();
    p.marital_status = edt_marital_status->text();
    p.job = edt_job->text();
    p.age = edt_age->text();
    p.educational_level = edt_literacy->text();
    // A blank date field yields "1899-12-30", not an empty text; FillFromStored turns that value
    // back into a blank.
    p.birthday = dtp_birthday->date().toString(QStringLiteral("yyyy-MM-dd"));
    p.work_unit = edt_work_unit->text();
    p.home_address = SetAddr();
    p.home_phone = edt_home_phone->text();
    return p;
}

// Leaves the identity number field alone and overwrites the other fields with the row. Texts are
// set by code, so no exit check runs on them.
void TPatientHeader::FillFromStored(const Ttemp_clinic_basic_infoEntity& row, const QString& AidNumber)
{
    edt_name->setText(row.patient_name);
    edt_stature->setText(row.stature);
    edt_nation->setText(row.nation);
    edt_native_place->setText(row.native_place);
    edt_weight->setText(row.weight);
    edt_job->setText(row.job);
    edt_marital_status->setText(row.marital_status);
    edt_home_phone->setText(row.home_phone);
    edt_blood_type->setText(row.blood_type);
    edt_literacy->setText(row.educational_level);
    PutAddr(row.home_address);
    edt_work_unit->setText(row.work_unit);
    (row.sex == QLatin1String("2") ? rbtn_w : rbtn_m)->setChecked(true);
    // The length is that of the number on screen, while the date is read from AidNumber. A
    // ten-digit substitute number therefore yields no date and the stored one is used.
    const int shown = edt_id_number->text().size();
    const QDate birth = shown == 15 || shown == 18
                            ? QDate::fromString(GetBirthdayFromIDCard(AidNumber), QStringLiteral("yyyy-MM-dd"))
                            : QDate();
    // A date from the number wins over the stored one, and the age is worked out afresh instead of
    // showing the age saved earlier.
    if (birth.isValid()) {
        dtp_birthday->setDate(birth);
        edt_age->setText(QString::number(GetAge(birth)));
    } else {
        // A stored birth date is shown (a change of the visit would otherwise
        // store the field's "no date" over it).
        const QDate stored = QDate::fromString(row.birthday, QStringLiteral("yyyy-MM-dd"));
        // An unreadable date, the "no date" value and anything before it all show as blank.
        if (!stored.isValid() || stored <= kNoDate) ClearBirthday();
        else dtp_birthday->setDate(stored);
        edt_age->setText(row.age);
    }
    // A stored native place is never replaced. The first six characters of the number serve as a
    // region code prefix, and when no region matches the field stays empty.
    if (edt_native_place->text().isEmpty() && AidNumber.size() >= 6) {
        const QString prefix = AidNumber.left(6);
        const QString place = TClincRegController::ScalarText(QStringLiteral("SELECT region_addr FROM tb_dict_region WHERE "
                                                    "LEFT(region_code, CHAR_LENGTH(?)) = ? ORDER BY region_code LIMIT 1"),
                                     {prefix, prefix});
        if (!place.isEmpty()) edt_native_place->setText(place);
    }
}

namespace {
// A non-empty text that is a number not above the limit.
bool numberUpTo(const QString& text, int limit)
{
    // Decimals are accepted and the limit itself passes: with 300, "300" is fine and "301" is not.
    // The exit check of stature looks only at the digit count, so 301 to 999 is first stopped
    // here.
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok && v <= limit;
}
} // namespace

std::optional<TPatientHeader::TRefusal> TPatientHeader::CheckIdentityForSave()
{
    // The number is written into the field, so Values() picks it up for the save. Ten digits is
    // neither 15 nor 18, which keeps it out of the card check below.
    if (edt_id_number->text().isEmpty()) edt_id_number->setText(GetRandomStr(10, true));
    const QString id = edt_id_number->text();
    if (id.size() == 15 || id.size() == 18) {
        const QString error = CheckIDCard(id);
        if (!error.isEmpty()) return TRefusal{error, 0, edt_id_number};
    }
    if (edt_name->text().isEmpty()) return TRefusal{QStringLiteral("请输入姓名！"), 3, edt_name};
    if (BirthdayEntered() && dtp_birthday->date() > QDate::currentDate())
        return TRefusal{QStringLiteral("出生日期不能大于当前时间，请重新输入！"), 3, dtp_birthday};
    // Repeats the exit rule because an age set by code, such as one from a stored row, has not
    // passed an exit check.
    if (!IsAllDigits(edt_age->text()) || edt_age->text().size() >= 4)
        return TRefusal{QStringLiteral("年龄不正确，请重新输入！"), 0, edt_age};
    return std::nullopt;
}

std::optional<TPatientHeader::TRefusal> TPatientHeader::CheckPersonalForSave() const
{
    // Stature and weight are the refusals that ask for the field to be emptied; the others keep
    // the text for correction.
    if (!edt_stature->text().isEmpty() && !numberUpTo(edt_stature->text(), 300))
        return TRefusal{QStringLiteral("身高不正确，请重新输入！"), 0, edt_stature, true};
    if (!edt_weight->text().isEmpty() && !numberUpTo(edt_weight->text(), 999))
        return TRefusal{QStringLiteral("体重不正确，请重新输入！"), 0, edt_weight, true};
    const QList<TDictField> dicts = DictFields();
    // Nation, marital status, job; then the mobile number; then education, blood type.
    for (int i = 0; i < 3; ++i)
        if (!DictFieldValid(dicts[i])) return TRefusal{QString::fromUtf8(dicts[i].message), 0, dicts[i].edit};
    // An empty number gets past this first test, so errors in education or blood type are reported
    // before the missing phone number is.
    const QString phone = edt_home_phone->text();
    if (!phone.isEmpty() && !IsMobile(phone))
        return TRefusal{QStringLiteral("手机号码不正确，请重新输入！"), 0, edt_home_phone};
    for (int i = 3; i < 5; ++i)
        if (!DictFieldValid(dicts[i])) return TRefusal{QString::fromUtf8(dicts[i].message), 0, dicts[i].edit};
    if (phone.isEmpty()) return TRefusal{QStringLiteral("请输入手机号码！"), 3, edt_home_phone};
    if (!IsTelephone(phone)) return TRefusal{QStringLiteral("手机号码不正确，请重新输入！"), 0, edt_home_phone};
    return std::nullopt;
}

// Header and field are watched separately, since either may be gone once the message closes. A
// field that is not a QLineEdit, such as the birth date, gets the focus but is never emptied.
bool TPatientHeader::Refuse(const TRefusal& r)
{
    const QPointer<TPatientHeader> self(this);
    const QPointer<QWidget> field(r.field);
    msg(r.message, r.icon);
    if (!self) return false;
    if (field) {
        field->setFocus();
        if (r.clear) {
            if (auto* e = qobject_cast<QLineEdit*>(field.data())) e->clear();
        }
    }
    return true;
}

// The order decides which source wins: the identity number's exit may load stored data, so sex,
// birth date and nation are written after it and the card's values stay.
void TPatientHeader::ReadCard()
{
    FindCard();
    QByteArray buffer(IDCardBufferSize, '\0');
    // A non-zero result ends the read before any field has been changed.
    if (GetIDCardInfo(reinterpret_cast<unsigned char*>(buffer.data())) != 0) return;
    const platform::TIDCardInfo card = platform::DecodeIDCardInfo(reinterpret_cast<const unsigned char*>(buffer.constData()));
    const QPointer<TPatientHeader> self(this);
    edt_name->setText(card.name);
    edt_id_number->setText(card.idNumber);
    // Setting the text by code causes no FocusOut, so the exit has to be called by hand to check
    // the number and load the patient.
    edt_id_numberExit();
    if (!self) return;
    (card.sex == QStringLiteral("男") ? rbtn_m : rbtn_w)->setChecked(true);
    const QString b = card.birth;
    // The card gives eight digits: "19900102" becomes "1990-01-02" before parsing. Any other
    // length leaves the date that the number's exit produced.
    if (b.size() == 8) {
        const QDate d = QDate::fromString(b.left(4) + u'-' + b.mid(4, 2) + u'-' + b.mid(6, 2), QStringLiteral("yyyy-MM-dd"));
        if (d.isValid() && d >= kNoDate) dtp_birthday->setDate(d);
    }
    // The card carries the bare name, so "汉" becomes "汉族", the form in which the nation field is
    // checked against its dictionary.
    edt_nation->setText(card.nation + QStringLiteral("族"));
}

void TPatientHeader::btn_readcardClick()
{
    // An exception must not escape from a slot into Qt's event loop. It is logged without a
    // message, and fields filled before it keep their new values; direct callers of ReadCard have
    // to catch for themselves.
    try {
        ReadCard();
    } catch (const std::exception& ex) {
        Logger()->Debug(QStringLiteral("读取身份证信息时发生错误，错误原因=") + QString::fromUtf8(ex.what()));
    }
}
