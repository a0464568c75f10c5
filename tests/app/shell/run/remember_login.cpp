// remember_login CONFIG_INI ACCOUNT PASSWORD
// Writes the remembered, automatic sign-in of an account into section [Login]
// of Config.ini, as the sign-in window keeps it (the name and the password's
// digest scrambled), so that a test can start the program signed in.
#include "commfun.h"
#include "uIniFile.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 4) {
        std::fprintf(stderr, "usage: remember_login CONFIG_INI ACCOUNT PASSWORD\n");
        return 2;
    }
    TIniFile ini(a[1]);
    const QString s = QStringLiteral("Login");
    const bool ok = ini.WriteString(s, QStringLiteral("LoginName"), EncryptStr(a[2])) &&
                    ini.WriteString(s, QStringLiteral("LoginPassword"), EncryptStr(GetSHA256Str(a[3]))) &&
                    ini.WriteString(s, QStringLiteral("IsRememberPassword"), QStringLiteral("y")) &&
                    ini.WriteString(s, QStringLiteral("IsAutoLogin"), QStringLiteral("y")) &&
                    ini.WriteString(s, QStringLiteral("LoginType"), QStringLiteral("1"));
    return ok ? 0 : 1;
}
