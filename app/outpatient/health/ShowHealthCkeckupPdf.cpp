/*
 * Fetches a PDF over the network and shows it in a modal window, with the current window
 * remembered in a static guarded pointer. Open stores the address and runs the form; the first
 * show starts a timer whose second tick calls Download, and Downloaded then either tries again or
 * loads the bytes into the document. The address must be in pdfFileName before that second tick.
 * The attempt counter and the finished flag carry the progress between these calls.
 */
#include "ShowHealthCkeckupPdf.h"

#include "CommUiStyle.h"
#include "uILogger.h"
#include "uModalHost.h"

#include <QGuiApplication>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPdfDocument>
#include <QPdfView>
#include <QProgressBar>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QPointer<TfrmShowHealthCkeckupPdf>& Held()
{
    // The guarded pointer turns null by itself when the form is destroyed, so Instance() needs no
    // reset to report that none is open.
    static QPointer<TfrmShowHealthCkeckupPdf> form;
    return form;
}

} // namespace

TfrmShowHealthCkeckupPdf::TfrmShowHealthCkeckupPdf(QWidget* parent) : TBorderlessDialog(parent)
{
    setObjectName(QStringLiteral("frmShowHealthCkeckupPdf"));
    setWindowTitle(QStringLiteral("电子体检报告预览"));
    // Stays on top while shown (set before the show: a change of the flags
    // hides a shown window).
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new TTitleBar(QStringLiteral("pnl_title"), this);
    pnl_title = bar;
    bar->Title()->setText(windowTitle());
    connect(bar->CloseButton(), &QToolButton::clicked, this, [this] { close(); });
    layout->addWidget(bar);

    document = new QPdfDocument(this);
    dxpdfvwr1 = new QPdfView(this);
    dxpdfvwr1->setObjectName(QStringLiteral("dxpdfvwr1"));
    dxpdfvwr1->setPageMode(QPdfView::PageMode::MultiPage);
    dxpdfvwr1->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    dxpdfvwr1->setDocument(document);
    layout->addWidget(dxpdfvwr1, 1);

    pnl_waiting = new QFrame(this);
    pnl_waiting->setObjectName(QStringLiteral("pnl_waiting"));
    pnl_waiting->setFixedSize(360, 90);
    pnl_waiting->setStyleSheet(QStringLiteral("#pnl_waiting { background: white; border: 1px solid #c8c8c8; }"));
    lbl_wait = new QLabel(pnl_waiting);
    lbl_wait->setObjectName(QStringLiteral("lbl_wait"));
    lbl_wait->setFont(HouseFont());
    lbl_wait->setAlignment(Qt::AlignCenter);
    auto* busy = new QProgressBar(pnl_waiting);
    busy->setRange(0, 0); // an activity indicator
    busy->setTextVisible(false);
    busy->setGeometry(40, 55, 280, 12);
    pnl_waiting->hide();

    tmr1 = new QTimer(this);
    tmr1->setObjectName(QStringLiteral("tmr1"));
    tmr1->setInterval(1000);
    connect(tmr1, &QTimer::timeout, this, &TfrmShowHealthCkeckupPdf::tmr1Timer);
    m_net = new QNetworkAccessManager(this);
    m_bytes.setParent(this);

    // The fallback of 958 pixels applies when there is no primary screen; otherwise the window
    // takes the height the desktop leaves free.
    int height = 928 + 30;
    if (QScreen* s = QGuiApplication::primaryScreen())
        height = s->availableGeometry().height();
    resize(1055, height);
}

TfrmShowHealthCkeckupPdf::~TfrmShowHealthCkeckupPdf()
{
    // A download still running ends with the form.
    if (m_reply) {
        // The disconnect must come before abort(), which emits finished at once and would
        // otherwise run Downloaded on a form already being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

TfrmShowHealthCkeckupPdf* TfrmShowHealthCkeckupPdf::Instance()
{
    return Held().data();
}

void TfrmShowHealthCkeckupPdf::ShowWaiting(const QString& text)
{
    lbl_wait->setGeometry(10, 15, pnl_waiting->width() - 20, 30);
    lbl_wait->setText(text.trimmed().isEmpty() ? QStringLiteral("正在查询数据中，请稍候......") : text);
    // In a form 1055 wide the panel of 360 starts at (1055 - 360) / 2 = 347. The position is
    // computed at each call and does not follow a later resize.
    pnl_waiting->move((width() - pnl_waiting->width()) / 2, (height() - pnl_waiting->height()) / 2);
    pnl_waiting->show();
    pnl_waiting->raise();
}

void TfrmShowHealthCkeckupPdf::HideWaiting()
{
    pnl_waiting->hide();
}

void TfrmShowHealthCkeckupPdf::showEvent(QShowEvent* e)
{
    TBorderlessDialog::showEvent(e);
    // A spontaneous show comes from the window system, for instance after minimising. The flag
    // keeps any later show from starting a second download.
    if (e->spontaneous() || m_started)
        return;
    m_started = true;
    ShowWaiting(QStringLiteral("正在加载中，请稍候..."));
    // The form appears first; the download starts at the second tick.
    tmr1->start();
}

void TfrmShowHealthCkeckupPdf::tmr1Timer()
{
    ++recCount;
    if (recCount < 2)
        return;
    tmr1->stop();
    Download();
}

void TfrmShowHealthCkeckupPdf::Download()
{
    // Counted before the request, so Downloaded compares attempts already made: 1 and 2 lead to
    // another try, 3 gives up.
    ++m_attempts;
    QNetworkRequest request(QUrl(pdfFileName, QUrl::TolerantMode));
    request.setRawHeader("Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    request.setRawHeader("Accept-Charset", "utf-8");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json; charset=utf-8"));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // A transfer with no progress for 30 seconds is cancelled and reaches Downloaded as an error
    // like the others.
    request.setTransferTimeout(30000);
    // The certificate is checked (the default configuration); TLS 1.2 or
    // newer, the highest both sides speak.
    m_reply = m_net->get(request);
    QNetworkReply* reply = m_reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { Downloaded(reply); });
}

void TfrmShowHealthCkeckupPdf::Downloaded(QNetworkReply* reply)
{
    reply->deleteLater();
    // Cancellation alone does not tell a close from a timeout; visibility does. A timeout in a
    // visible window goes on to the retry below.
    if (reply->error() == QNetworkReply::OperationCanceledError && !isVisible())
        return; // the form closed during the download
    if (reply->error() != QNetworkReply::NoError) {
        Logger()->Debug(QStringLiteral("获取电子书失败，异常信息=") + reply->errorString());
        if (m_attempts < MaxAttempts) {
            Download();
            return;
        }
        m_finished = true;
        HideWaiting();
        return;
    }
    // QBuffer does not accept new data while open, so it is closed first, then filled and opened
    // again for reading. The buffer is a member because the document may read from it after load()
    // returns.
    m_bytes.close();
    m_bytes.setData(reply->readAll());
    m_bytes.open(QIODevice::ReadOnly);
    document->load(&m_bytes);
    m_finished = true;
    HideWaiting();
    dxpdfvwr1->update();
}

void TfrmShowHealthCkeckupPdf::Open(QWidget* opener, const QString& pdfFileName)
{
    if (QPointer<TfrmShowHealthCkeckupPdf> old = Held()) {
        old->close();
        old->deleteLater();
    }
    auto* form = new TfrmShowHealthCkeckupPdf(opener);
    Held() = form;
    form->pdfFileName = pdfFileName;
    // The form can be destroyed while the modal loop runs, so the pointer is tested afterwards. An
    // abort on a form hidden by then ends in the early return of Downloaded and starts no retry.
    QPointer<TfrmShowHealthCkeckupPdf> guard(form);
    ExecModal(form);
    if (guard) {
        // The window closes now; its download (if any) ends with it.
        if (guard->m_reply)
            guard->m_reply->abort();
        guard->deleteLater();
    }
}
