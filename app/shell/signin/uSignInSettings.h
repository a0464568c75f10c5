#pragma once
// The [Login] section of Config.ini: the remembered account (the digest that
// the sign-in sends, never the password), the automatic sign-in and the kind
// of the last account.
#include <QString>

struct TSignInSettings {
    bool rememberPassword = false;
    bool autoLogin = false;
    QString loginName;
    // The remembered digest, or the text an older release kept as typed.
    QString storedPassword;
    int loginType = 1;

    // Config.ini of the program.
    static QString IniPath();
    static TSignInSettings Read();
    // Keeps the account and its digest when remember is set, clears them
    // otherwise; false when the file could not be written (logged).
    static bool Save(bool remember, bool autoLogin, const QString& loginName, const QString& digest);
    // The close button puts the account kind back to 1.
    static void ResetLoginType();
};

// True for an upper-case hexadecimal SHA-256 digest.
bool IsPasswordDigest(const QString& s);
