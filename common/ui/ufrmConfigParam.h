#pragma once
// The server-parameter dialog: the addresses of the platform services and of
// the message broker, rows of tb_sys_param. Opened with Tag 1 during start-up
// when the settings table is still empty (取消 then ends the program) and
// with Tag 0 from the sign-in and main windows (Ctrl+F11). The new addresses
// take effect when the program starts again. A platform address that is not
// an http(s) address with a host is refused in the dialog: stored, it would
// silently send the next start offline.
#include "uFormBase.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TfrmConfigParam : public TBorderlessDialog {
    Q_OBJECT
public:
    explicit TfrmConfigParam(QWidget* parent = nullptr);

    // The settings edited here, in the order they are stored.
    struct TField {
        const char* Code;
        const char* Edit;
        const char* Label;
    };
    static const TField Fields[7];
    // The document-number counters a save creates when they are missing.
    static const char* const Counters[7];

    QLabel* lbl_title;
    QToolButton* btn_close;
    QLineEdit* edt5;
    QLineEdit* edt7;
    QLineEdit* edt8;
    QLineEdit* edt9;
    QLineEdit* edt10;
    QLineEdit* edt11;
    QLineEdit* edt1;
    QPushButton* btn_save;
    QPushButton* btn_exit;
    // The dialog's message: a platform address it refuses.
    QLabel* lbl_info;

    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    QLineEdit* edit(const char* name) const;
    void load();
    void save();
    void cancel();
};

// Opens the dialog modally with that Tag, frees it and returns its result.
int OpenConfigParamDialog(int Tag, QWidget* parent = nullptr);

// Lets the start data (InitRunConfig) open this dialog on a new installation.
void InstallConfigParamDialogHook();
