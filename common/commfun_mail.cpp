// The verification code by mail: SMTP with implicit TLS through libcurl.
// The mail is declared GB2312; its texts are written as GBK bytes, which are
// the same bytes for every character GB2312 has.
#include "commfun.h"
#include "uAnsi.h"
#include "uILogger.h"
#include "uNetSupport.h"
#include "uRunConfigEntity.h"

#include <QDateTime>
#include <QLocale>
#include <QUrl>
#include <QUuid>

#include <curl/curl.h>

#include <cstring>
#include <mutex>

using namespace netsupport;

namespace {

// Builds a small MIME mail around a verification code and delivers it over SMTP with TLS from the
// first byte. SendVerifyCodeMail checks the address, obtains the code, hands both to SendCodeMail
// and lets ReportMailResult log or show the outcome. SendCodeMail composes the whole message in
// memory before connecting; during the transfer libcurl fetches it piece by piece through
// ReadMessage. The libcurl result is then reduced to a TMailResult, which callers should judge by
// instead of the error text.
QByteArray EncodedWord(const QString& text)
{
    return "=?GB2312?B?" + ToAnsi(text).toBase64() + "?=";
}

// The Date header in the form mail programs read: local time and the numeric
// offset from UTC ("+0800"); a zone abbreviation such as "CST" is ambiguous.
QByteArray MailDate(const QDateTime& now)
{
    // offsetFromUtc counts seconds, so this is minutes. The sign is split off before / and % are
    // used: -12600 s gives -210, then 210, then "-0330", where signed arithmetic would put a minus
    // into both parts.
    const int offset = now.offsetFromUtc() / 60;
    const int abs = offset < 0 ? -offset : offset;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(abs / 60, 2, 10, QLatin1Char('0'))
                             .arg(abs % 60, 2, 10, QLatin1Char('0'));
    // The C locale keeps day and month names in English on a Chinese system, as mail headers
    // require.
    return (QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")) + zone).toLatin1();
}

// Joins headers, an empty line and the body, each line ended by CRLF. The recipient is inserted
// unaltered, so it must have passed IsSafeMailAddress before.
QByteArray BuildMessage(const QString& from, const QString& to, const QString& code)
{
    const QString subject = QStringLiteral("Qirun云医疗验证邮件");
    // The five minutes are wording only; nothing in this function limits how long the code is
    // valid.
    const QString body = QStringLiteral("【Qirun集团】您的验证码为：【") + code + QStringLiteral("】，5分钟内有效，请勿泄漏！");
    QByteArray m;
    m += "Date: " + MailDate(QDateTime::currentDateTime()) + "\r\n";
    m += "From: " + EncodedWord(QStringLiteral("Qirun云医疗")) + " <" + from.toUtf8() + ">\r\n";
    m += "To: <" + to.toUtf8() + ">\r\n";
    m += "Subject: " + EncodedWord(subject) + "\r\n";
    m += "Message-ID: <" + QUuid::createUuid().toString(QUuid::Id128).toLatin1() + "@clinic>\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: text/plain; charset=\"GB2312\"\r\n";
    // Base64 carries the GBK bytes, many above 0x7F, through servers that pass only 7-bit text.
    m += "Content-Transfer-Encoding: base64\r\n";
    m += "X-Priority: 1 (Highest)\r\n";
    m += "X-MSMail-Priority: High\r\n";
    m += "Importance: High\r\n";
    // The empty line ends the headers; a header added after it would show up as body text.
    m += "\r\n";
    const QByteArray b64 = ToAnsi(body).toBase64();
    // MIME allows at most 76 base64 characters a line. 100 characters become lines of 76 and 24,
    // since mid() stops at the end.
    for (qsizetype i = 0; i < b64.size(); i += 76)
        m += b64.mid(i, 76) + "\r\n";
    return m;
}

// The message and how much of it libcurl has taken; pos runs from 0 to data.size(). libcurl holds
// only a pointer to it, so it must outlive curl_easy_perform.
struct TUpload {
    QByteArray data;
    qsizetype pos = 0;
};

// Called by libcurl until it returns 0, which marks the end of the mail. With a 400-byte buffer,
// 1000 bytes go out as 400, 400, 200 and then 0.
size_t ReadMessage(char* buffer, size_t size, size_t count, void* user)
{
    auto* up = static_cast<TUpload*>(user);
    const size_t room = size * count;
    const size_t left = static_cast<size_t>(up->data.size() - up->pos);
    const size_t n = qMin(room, left);
    std::memcpy(buffer, up->data.constData() + up->pos, n);
    up->pos += static_cast<qsizetype>(n);
    return n;
}

// Groups the codes shown to the user as a failed connection. Certificate failures belong here too,
// and so does a timeout in the middle of the transfer, because libcurl reports both kinds of
// timeout with one code.
bool IsConnectError(CURLcode rc)
{
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING:
        return true;
    default:
        return false;
    }
}

// The address goes into the envelope (RCPT TO) and the To header as it is: a
// line break there would add commands or recipients, angle brackets or
// blanks another address. Such an address is refused.
bool IsSafeMailAddress(const QString& address)
{
    if (address.isEmpty())
        return false;
    for (const QChar c : address) {
        // Only single characters are judged, not the shape of an address: "abc" passes and is left
        // to the server. isSpace also catches blanks outside ASCII, such as the full-width one.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.isSpace() || c == QLatin1Char('<') || c == QLatin1Char('>'))
            return false;
    }
    return true;
}

} // namespace

bool SendVerifyCodeMail(const QString& address, QString& code)
{
    // Cleared first, so a refused address cannot leave an earlier code with the caller.
    code.clear();
    if (!IsSafeMailAddress(address.trimmed())) {
        Logger()->Error(QStringLiteral("SendVerifyCodeMail: 邮箱地址无效，邮件未发送"));
        return false;
    }
    // The code stays set even if sending fails afterwards; the return value alone tells whether a
    // mail went out.
    code = GetVerificationCode();
    if (code.isEmpty() || !IsAllDigits(code)) {
        // Nothing to mail: a mail without a code would only confuse the user.
        Logger()->Error(QStringLiteral("SendVerifyCodeMail: 未取得验证码，邮件未发送"));
        return false;
    }
    QString error;
    const TMailResult result = SendCodeMail(TSmtpSettings::FromRunConfig(), address, code, error);
    ReportMailResult(result, error);
    return result == TMailResult::Sent;
}

TSmtpSettings TSmtpSettings::FromRunConfig()
{
    // The values are matched by position, so their order must follow the members of TSmtpSettings.
    return {RunConfig.SMTP_Host, RunConfig.SMTP_Port, RunConfig.SMTP_UserName, RunConfig.SMTP_Password};
}

void ReportMailResult(TMailResult result, const QString& error)
{
    switch (result) {
    case TMailResult::Sent:
        return;
    case TMailResult::LoginDenied:
        // The server refused the sign-in: no message, as a refusal is no error.
        Logger()->ErrorFmt("SendVerifyCodeMail: 认证失败！%s", {error});
        return;
    case TMailResult::AuthError:
        MessageBox(QStringLiteral("认证失败！") + error);
        return;
    case TMailResult::ConnectError:
        MessageBox(QStringLiteral("连接服务器失败！") + error);
        return;
    case TMailResult::Failed:
        MessageBox(QStringLiteral("发送失败！") + error);
        return;
    }
}

TMailResult SendCodeMail(const TSmtpSettings& smtp, const QString& address, const QString& code, QString& error)
{
    // Checked again because this function can be called without SendVerifyCodeMail.
    if (!IsSafeMailAddress(address.trimmed())) {
        error = QStringLiteral("address");
        return TMailResult::Failed;
    }
    // libcurl's global setup must come before the first handle; call_once also makes threads
    // arriving together wait for it.
    static std::once_flag curlInit;
    std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    CURL* curl = curl_easy_init();
    if (!curl) {
        error = QStringLiteral("libcurl");
        return TMailResult::ConnectError;
    }
    char errbuf[CURL_ERROR_SIZE] = {0};
    // toAce turns an international host name into its ASCII form. A port of 0 or less becomes 465.
    const QByteArray url = "smtps://" + QUrl::toAce(smtp.host.trimmed()) + ':'
                           + QByteArray::number(smtp.port > 0 ? smtp.port : 465) + '/';
    const QByteArray user = smtp.user.toUtf8();
    const QByteArray pass = smtp.password.toUtf8();
    const QByteArray from = '<' + user + '>';
    const QByteArray rcpt = '<' + address.trimmed().toUtf8() + '>';
    const QByteArray ca = TrustedCaFile().toLocal8Bit();
    TUpload upload{BuildMessage(smtp.user, address.trimmed(), code), 0};

    // libcurl does not copy this list, so it is freed only after the transfer.
    curl_slist* rcpts = curl_slist_append(nullptr, rcpt.constData());
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, pass.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpts);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadMessage);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    // Makes libcurl send a message; without it no mail would be transferred.
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 demands that the certificate names this host, in addition to the chain check above.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    // With no file of its own, libcurl keeps its default certificate store.
    if (!ca.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 15000L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 60000L);
    // Keeps libcurl from using signals for timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);

    const CURLcode rc = curl_easy_perform(curl);
    // libcurl does not fill the buffer for every error, hence the general text as fallback. Error
    // is set after a success as well.
    error = QString::fromLocal8Bit(errbuf[0] ? errbuf : curl_easy_strerror(rc));
    curl_slist_free_all(rcpts);
    curl_easy_cleanup(curl);

    if (rc == CURLE_OK)
        return TMailResult::Sent;
    if (rc == CURLE_LOGIN_DENIED)
        return TMailResult::LoginDenied;
    if (rc == CURLE_AUTH_ERROR)
        return TMailResult::AuthError;
    if (IsConnectError(rc))
        return TMailResult::ConnectError;
    return TMailResult::Failed;
}
