/*
 * Reads and writes the sign-in choices in the Login section of the ini file and tells a stored
 * digest from other text. Save encrypts what Read decrypts, so the two have to change together.
 * Nothing is cached: each call opens the file named by IniPath again.
 */
#include "uSignInSettings.h"

#include "commfun.h"
#include "uGlobalVar.h"
#include "uILogger.h"
#include "uIniFile.h"
#include "uRunConfigEntity.h"

#include <QRegularExpression>

namespace {
const QString kLogin = QStringLiteral("Login");
}

bool IsPasswordDigest(const QString& s)
{
    // SHA-256 gives 32 bytes, hence 64 hexadecimal digits. Lower-case letters do not match, so a
    // lower-case digest would be treated as a password kept as typed.
    static const QRegularExpression re(QStringLiteral("^[0-9A-F]{64}$"));
    return re.match(s).hasMatch();
}

QString TSignInSettings::IniPath()
{
    // The name is appended directly, so appPath has to end with a separator.
    return !ConfigIniPath().isEmpty() ? ConfigIniPath() : RunConfig.appPath + QStringLiteral("Config.ini");
}

TSignInSettings TSignInSettings::Read()
{
    const TIniFile ini(IniPath());
    TSignInSettings s;
    s.rememberPassword = ini.ReadString(kLogin, QStringLiteral("IsRememberPassword"), QStringLiteral("n"))
        == QLatin1String("y");
    s.autoLogin = ini.ReadString(kLogin, QStringLiteral("IsAutoLogin"), QStringLiteral("n")) == QLatin1String("y");
    if (s.rememberPassword) {
        s.loginName = DecryptStr(ini.ReadString(kLogin, QStringLiteral("LoginName"), QString()));
        s.storedPassword = DecryptStr(ini.ReadString(kLogin, QStringLiteral("LoginPassword"), QString()));
    }
    s.loginType = ini.ReadInteger(kLogin, QStringLiteral("LoginType"), 1);
    return s;
}

bool TSignInSettings::Save(bool remember, bool autoLogin, const QString& loginName, const QString& digest)
{
    TIniFile ini(IniPath());
    // &= on bool does not short-circuit: the later keys are still written after one has failed,
    // and one failure makes the result false.
    bool ok = true;
    if (remember) {
        // The password itself is never kept: the digest sign-in sends is.
        ok &= ini.WriteString(kLogin, QStringLiteral("LoginName"), EncryptStr(loginName));
        ok &= ini.WriteString(kLogin, QStringLiteral("LoginPassword"), EncryptStr(digest));
        ok &= ini.WriteString(kLogin, QStringLiteral("IsRememberPassword"), QStringLiteral("y"));
        ok &= ini.WriteString(kLogin, QStringLiteral("IsAutoLogin"), autoLogin ? QStringLiteral("y") : QStringLiteral("n"));
    } else {
        // Without remember, autoLogin is ignored and stored as n, since there would be no account
        // to sign in with.
        ok &= ini.WriteString(kLogin, QStringLiteral("LoginName"), QString());
        ok &= ini.WriteString(kLogin, QStringLiteral("LoginPassword"), QString());
        ok &= ini.WriteString(kLogin, QStringLiteral("IsRememberPassword"), QStringLiteral("n"));
        ok &= ini.WriteString(kLogin, QStringLiteral("IsAutoLogin"), QStringLiteral("n"));
    }
    if (!ok)
        Logger()->ErrorFmt(QStringLiteral("TfrmLogin.SaveLoginSettings: %s 无法写入"), {ini.FileName()});
    return ok;
}

void TSignInSettings::ResetLoginType()
{
    TIniFile ini(IniPath());
    // Touches this key alone; the remembered account and both switches stay. The login form starts
    // an automatic sign-in just when this value is 1.
    ini.WriteInteger(kLogin, QStringLiteral("LoginType"), 1);
}
