#pragma once
// The rights form: an institution's accounts on the left, the rights
// catalogue as a three-state check tree on the right.
#include "uFormBase.h"

#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TfrmUserPower : public TBorderlessDialog {
    Q_OBJECT
public:
    explicit TfrmUserPower(QWidget* parent = nullptr);

    // The selected account (empty when none) and whether it is the head of
    // the institution.
    QString user_id;
    QString user_name;
    bool bFZR = false;

    // One root per visible group of the catalogue ("机构管理" only with
    // includeInstitution), leaving out the last leaveOut groups, with one
    // child per visible entry that is not a separator.
    static void InitMenu(QTreeWidget* tree, bool includeInstitution, int leaveOut);
    // Shows the rights of an account.
    void ReadPower(QTreeWidget* tree, const QString& userId);
    // Stores the tree as rights: checked and partly checked nodes are
    // granted, unchecked ones revoked. False when a write failed.
    bool SavePower(QTreeWidget* tree, const QString& userId);

    void FormShow();
    void tv_empClick(QTreeWidgetItem* item);
    void btn_saveClick();
    void btn_exitClick();

    // Rebuilds the main window's navigation after a save; set by the main
    // window.
    static void SetLoadSysMenu(std::function<void()> loadSysMenu);

    QTreeWidget* tv_emp = nullptr;
    QTreeWidget* tv_main = nullptr;
    QLabel* lbl1 = nullptr;
    QPushButton* btn_save = nullptr;
    QPushButton* btn_exit = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onItemChanged(QTreeWidgetItem* item, int column);
    void saveRights();
    QString legalAccount();

    bool m_cascade = false;     // checks follow groups and entries
    bool m_cascading = false;   // a cascade is being applied
    bool m_shown = false;
};
