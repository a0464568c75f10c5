#pragma once
// The checkup report viewer for reports delivered as PDF files (电子体检报告
// 预览): the report is downloaded from its address and shown page by page.
// The download runs while the window keeps working (its close button
// included: closing ends the download); the certificate of an HTTPS address
// is checked. Up to three attempts, each failure logged; after the third the
// viewer stays empty.
#include "uFormBase.h"

#include <QBuffer>
#include <QPointer>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QPdfDocument;
class QPdfView;
class QProgressBar;
class QTimer;

class TfrmShowHealthCkeckupPdf : public TBorderlessDialog {
    Q_OBJECT
public:
    explicit TfrmShowHealthCkeckupPdf(QWidget* parent = nullptr);
    ~TfrmShowHealthCkeckupPdf() override;

    QString pdfFileName; // the report's address
    int recCount = 0;    // ticks of tmr1

    QFrame* pnl_title;
    QPdfView* dxpdfvwr1;
    QPdfDocument* document;
    QFrame* pnl_waiting;
    QLabel* lbl_wait;
    QTimer* tmr1;

    static constexpr int MaxAttempts = 3;
    int Attempts() const { return m_attempts; }
    // True once the download ended (shown, or given up).
    bool Finished() const { return m_finished; }

    // The waiting panel: the text (or "正在查询数据中，请稍候......" when blank)
    // centred in the form; hiding only hides it.
    void ShowWaiting(const QString& text);
    void HideWaiting();

    // Shows the viewer modally for the address; one instance at a time.
    static void Open(QWidget* opener, const QString& pdfFileName);
    // The open instance, nullptr when none.
    static TfrmShowHealthCkeckupPdf* Instance();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void tmr1Timer();
    void Download();
    void Downloaded(QNetworkReply* reply);
    QNetworkAccessManager* m_net;
    QPointer<QNetworkReply> m_reply;
    QBuffer m_bytes;
    int m_attempts = 0;
    bool m_finished = false;
    bool m_started = false;
};
