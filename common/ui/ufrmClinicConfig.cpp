/*
 * Shows two on/off settings as radio pairs and keeps three places in step: the buttons, the stored
 * parameter and the flag in RunConfig. One table, m_switches, ties these together, and both the
 * reading on show and the writing on click work through it. Reading goes from the store to the
 * buttons and then to the flag; a click goes from the buttons to the flag and the store.
 */
#include "ufrmClinicConfig.h"

#include "CommUiStyle.h"
#include "commfun.h"
#include "uRunConfigEntity.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QGroupBox* switchGroup(QWidget* parent, const QString& title, QRadioButton* on, QRadioButton* off)
{
    auto* box = new QGroupBox(title, parent);
    box->setFont(HouseFont());
    // The group makes the two buttons of a pair exclusive, so checking one clears the other
    // without touching the other pair.
    auto* group = new QButtonGroup(box);
    group->addButton(on);
    group->addButton(off);
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(20, 10, 20, 10);
    l->setSpacing(40);
    l->addWidget(on);
    l->addWidget(off);
    l->addStretch(1);
    return box;
}

QRadioButton* radio(QWidget* parent, const char* name, const QString& text)
{
    auto* r = new QRadioButton(text, parent);
    r->setObjectName(QString::fromLatin1(name));
    r->setFont(HouseFont());
    return r;
}

} // namespace

TfrmClinicConfig::TfrmClinicConfig(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmClinicConfig"));
    SetHouseRole(this, "whiteForm");
    setAttribute(Qt::WA_StyledBackground, true);
    rbtn_open = radio(this, "rbtn_open", QStringLiteral("开"));
    rbtn_Close = radio(this, "rbtn_Close", QStringLiteral("关"));
    rbtn_openTcmRecipe = radio(this, "rbtn_openTcmRecipe", QStringLiteral("开"));
    rbtn_closeTcmRecipe = radio(this, "rbtn_closeTcmRecipe", QStringLiteral("关"));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(30, 30, 30, 30);
    root->setSpacing(20);
    root->addWidget(switchGroup(this, QStringLiteral("自动发药"), rbtn_open, rbtn_Close));
    root->addWidget(switchGroup(this, QStringLiteral("中药处方"), rbtn_openTcmRecipe, rbtn_closeTcmRecipe));
    root->addStretch(1);

    m_switches[0] = {"AutoDispendDrug", rbtn_open, rbtn_Close, &RunConfig.AutoDispendDrug};
    m_switches[1] = {"TcmRecipeIsOpen", rbtn_openTcmRecipe, rbtn_closeTcmRecipe, &RunConfig.TcmRecipeIsOpen};
    // Each lambda keeps a reference to its m_switches element, not to a loop copy, so the array
    // must stay in place as long as the page lives.
    for (const TSwitch& s : m_switches) {
        // clicked fires for the user's clicks but not for setChecked, so readSwitch can set the
        // buttons without writing the value back.
        connect(s.On, &QRadioButton::clicked, this, [this, &s]() { switchClicked(s); });
        connect(s.Off, &QRadioButton::clicked, this, [this, &s]() { switchClicked(s); });
    }
}

void TfrmClinicConfig::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    init();
}

void TfrmClinicConfig::init()
{
    for (const TSwitch& s : m_switches)
        readSwitch(s);
}

void TfrmClinicConfig::readSwitch(const TSwitch& s)
{
    const QString code = QString::fromLatin1(s.Code);
    // Above zero the stored value decides, and only "1" means on. Zero creates the row as "0". A
    // negative count shows off and writes nothing.
    const int rows = ParamExists(code);
    bool on = false;
    if (rows > 0)
        on = GetParamValue(code) == QLatin1String("1");
    else if (rows == 0)
        SetParamValue(code, QStringLiteral("0"));
    (on ? s.On : s.Off)->setChecked(true);
    *s.Flag = s.On->isChecked();
}

void TfrmClinicConfig::switchClicked(const TSwitch& s)
{
    const bool on = s.On->isChecked();
    *s.Flag = on;
    SetParamValue(QString::fromLatin1(s.Code), on ? QStringLiteral("1") : QStringLiteral("0"));
}
