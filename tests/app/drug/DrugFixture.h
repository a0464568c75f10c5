#pragma once
// The stock and drug tables on a fresh clinic schema (VisitDbTest), entities
// filled with a value in every column (texts with quotes, backslashes and
// emoji), and the tables the journal replay compares.
#include "VisitDb.h"

#include <ostream>

// Failures show texts as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace drugtest {

using visittest::Rows;

inline const QStringList& DrugTables()
{
    static const QStringList t = {"tb_dict_drug",        "tb_drug_img",       "tb_pss_inventory",
                                  "tb_pss_bills",        "tb_pss_bills_detail", "tb_pss_checkbills",
                                  "tb_pss_checkbills_detail", "tb_pss_supplier", "tb_pss_warehouse"};
    return t;
}

// Every column set: times and dates in their forms, texts short but with a
// quote, a double quote, a backslash and an emoji, numbers from n.
template <class E>
E FilledRow(const QString& seed, int n = 1)
{
    E e;
    int i = 0;
    for (const auto& f : E::Fields()) {
        const QString c = QString::fromLatin1(f.name);
        ++i;
        std::visit(
            [&](auto m) {
                using T = std::remove_cvref_t<decltype(e.*m)>;
                if constexpr (std::is_same_v<T, QString>) {
                    if (c.endsWith(QLatin1String("_time")))
                        e.*m = QStringLiteral("2024-03-%1 08:09:%2").arg(n + 1, 2, 10, QChar(u'0')).arg(i % 60, 2, 10, QChar(u'0'));
                    else if (c.endsWith(QLatin1String("date")))
                        e.*m = QStringLiteral("2027-%1-%2").arg(n % 12 + 1, 2, 10, QChar(u'0')).arg(i % 28 + 1, 2, 10, QChar(u'0'));
                    else
                        e.*m = seed + QStringLiteral("'\"\\😀%1").arg(i);
                } else if constexpr (std::is_same_v<T, TDecimal>) {
                    e.*m = TDecimal::fromRaw(12345 * n + i);
                } else if constexpr (std::is_same_v<T, int>) {
                    e.*m = n + i;
                }
            },
            f.member);
    }
    return e;
}

// "column=value" of every column but the skipped ones, one per line.
template <class E>
QString Describe(const E& e, const QStringList& skip = {})
{
    QStringList out;
    for (const auto& f : E::Fields()) {
        const QString c = QString::fromLatin1(f.name);
        if (skip.contains(c)) continue;
        std::visit(
            [&](auto m) {
                using T = std::remove_cvref_t<decltype(e.*m)>;
                if constexpr (std::is_same_v<T, QString>) out << c + u'=' + e.*m;
                else if constexpr (std::is_same_v<T, TDecimal>) out << c + u'=' + (e.*m).toString();
                else if constexpr (std::is_same_v<T, int>) out << c + u'=' + QString::number(e.*m);
                else out << c + QStringLiteral("=?");
            },
            f.member);
    }
    return out.join(u'\n');
}

class DrugDbTest : public visittest::VisitDbTest {
protected:
    void expectDrugReplayIdentical() { expectReplayIdentical(DrugTables()); }
    // The statement text of the journal's last row.
    QString lastJournal()
    {
        const QStringList j = journal();
        return j.isEmpty() ? QString() : j.last();
    }
};

} // namespace drugtest
