#pragma once
// Who is the head of an institution: the account whose login name is the
// institution's legal_account, both trimmed, letter case ignored. A blank
// legal_account names nobody. The sign-in, the account copy, the rights form
// and every account page decide it here, and nowhere else.
#include <QString>

inline bool IsInstitutionHead(const QString& legalAccount, const QString& loginName)
{
    const QString legal = legalAccount.trimmed();
    return !legal.isEmpty() && legal.compare(loginName.trimmed(), Qt::CaseInsensitive) == 0;
}

// legal_account of the signed-in institution's local row (by the trimmed
// RunConfig.InstitutionCode); empty without a row or when the read fails.
// Asks the platform nothing.
QString InstitutionHeadLoginName();
// Whether the signed-in user heads the signed-in institution:
// IsInstitutionHead(InstitutionHeadLoginName(), NowDoctor_loginName). Without
// an institution row nobody does.
bool IsSignedInUserInstitutionHead();
