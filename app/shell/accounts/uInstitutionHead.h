#pragma once
// Who is the head of an institution: the account whose login name is the
// institution's legal_account, both trimmed, letter case ignored. A blank
// legal_account names nobody. Every part of the shell decides it here.
#include <QString>

inline bool IsInstitutionHead(const QString& legalAccount, const QString& loginName)
{
    const QString legal = legalAccount.trimmed();
    return !legal.isEmpty() && legal.compare(loginName.trimmed(), Qt::CaseInsensitive) == 0;
}
