#pragma once
// The clinic settings page: two switches of the clinic (automatic dispensing
// after charging, the Chinese-medicine prescription), rows of tb_sys_param
// mirrored in RunConfig. Each click is stored at once.
#include <QWidget>

class QRadioButton;

class TfrmClinicConfig : public QWidget {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrmClinicConfig(QWidget* parent = nullptr);

    QRadioButton* rbtn_open;
    QRadioButton* rbtn_Close;
    QRadioButton* rbtn_openTcmRecipe;
    QRadioButton* rbtn_closeTcmRecipe;

public slots:
    // Reads both switches (a missing row is created as "0") and copies them
    // into RunConfig; called when the page is shown or selected again.
    void init();

protected:
    void showEvent(QShowEvent* e) override;

private:
    struct TSwitch {
        const char* Code;
        QRadioButton* On;
        QRadioButton* Off;
        bool* Flag;
    };
    void readSwitch(const TSwitch& s);
    void switchClicked(const TSwitch& s);
    TSwitch m_switches[2];
};
