#pragma once
// The rules every fee-item editor shares: the initials that follow the
// name, the keys of the price box, the price's checks on saving, the cost
// code looked up by the cost type's name, and the lookup panel of the
// dictionary edits. Each editor wires its own controls to them and keeps
// its own wording.
#include "uDecimal.h"
#include "uDictSearchPanel.h"
#include "uSqlText.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QLineEdit;

namespace feeitem {

// Cost types of drug charge lines and of the lab and examination
// partitions: the other-fee partition is every cost type but these.
const QStringList& PartitionCostNames();   // 中成药费, 西药费, 中草药费, 检查费, 化验费
inline const char* const kCostTypeDict = "CV99.Zq.XMLB";

// Whenever the name changes: a name whose trimmed text is not empty gives
// its pinyin and Wubi initials, an empty one clears both. The user may
// overwrite them afterwards.
void LinkNameToInitials(QLineEdit* name, QLineEdit* py, QLineEdit* wb);

// The price box's keys. A key is "accepted" when it is a digit, ".",
// Backspace, Enter or Ctrl+C; other characters are dropped. With the whole
// text selected (an empty box counts as such) an accepted key passes;
// otherwise Backspace passes, "." passes when the text holds none, and any
// other key only when the text with it appended is a money amount
// (IsMoney) - so Enter and Ctrl+C are dropped then. Keys that type no
// character (arrows, Home, End, Delete, Tab) always pass.
enum class TPriceKey { Digit, Point, Backspace, Enter, Copy, OtherCharacter, NoCharacter };
bool PriceKeyPasses(const QString& current, bool allSelected, TPriceKey key, QChar digit = {});
// Installs the key rule and, on leaving the box, the removal of a trailing ".".
void InstallPriceRules(QLineEdit* price);

// The price's check on saving (the trimmed text, not empty): without "."
// eight digits in a row are refused, with "." the text must hold 1 to 7
// digits, "." and 1 or 2 digits in a row.
enum class TPriceCheck { Ok, EightDigits, BadDecimal };
TPriceCheck CheckPrice(const QString& trimmedPrice);
// The price as money; false for a text that passed CheckPrice yet is no
// number ("1.2.3", only a paste makes one): it is refused, never stored.
bool ParsePrice(const QString& trimmedPrice, TDecimal* price);

// dict_code of the first usable row of a dictionary (platform or the
// institution's) with that name; empty when there is none.
QString QueryDictCode(const QString& dictType, const QString& dictName);
// The cost code of a cost type: empty for "无", else QueryDictCode of the
// cost-type dictionary (empty when the name is unknown).
QString CostCodeOf(const QString& costName);

// The lookup panel of the partition editors: over its edit, a search line in
// upper case of up to 32 characters, the column "字典名称"; height 200, or 0
// for down to 10 pixels above the dialog's bottom edge.
TDictPanelOptions LookupPanelOptions(int height);
// The panel's rows: the usable rows (platform or own) of a dictionary,
// ordered by sort, as dict_id, dict_name, dict_code, py_code, wb_code.
struct TLookupSql {
    QString sql;
    TSqlParams params;
};
TLookupSql DictLookup(const QString& dictType);
// The cost types the other-fee editor offers: every name but the five.
TLookupSql OtherCostTypeLookup();

} // namespace feeitem
