#pragma once
// The identity-card reader. The registration and visit forms read a resident
// identity card through the reader kit's two operations, FindCard and
// GetIDCardInfo, which fill a 12800-byte buffer with the card's text fields
// (GBK bytes at fixed places). This build has no reader hardware: a simulated
// reader returns the bytes of a card file, whose location is a setting of the
// installation (Config.ini [IDCardReader] CardFile). No file, no card.
#include <QByteArray>
#include <QString>

// Size of the buffer GetIDCardInfo fills.
constexpr int IDCardBufferSize = 12800;

// Asks the reader to look for a card: 0 when a card lies on it.
int FindCard();
// Copies the card's bytes into Buffer (IDCardBufferSize bytes, owned by the
// caller): 0 when the card was read. Any other value means no card data, and
// the buffer is left as it was.
int GetIDCardInfo(unsigned char* Buffer);

namespace platform {

// Where the simulated reader finds its card (empty: no card).
void SetIDCardFile(const QString& path);
QString IDCardFile();

// Byte places of the text fields in the buffer.
struct TIDCardField {
    int offset;
    int width;
};
inline constexpr TIDCardField IDCardName{0, 32};
inline constexpr TIDCardField IDCardSex{32, 4};
inline constexpr TIDCardField IDCardNation{36, 10};     // without the word 族
inline constexpr TIDCardField IDCardBirth{46, 8};       // "yyyymmdd"
inline constexpr TIDCardField IDCardNumber{136, 38};

// The text fields of a card.
struct TIDCardInfo {
    QString name;
    QString sex;        // "男" / "女"
    QString nation;     // "汉" (the card leaves out 族)
    QString birth;      // the eight birth-date characters as they stand
    QString idNumber;
};

// The fields of a filled buffer: each field's GBK text up to its first NUL
// byte or the end of its width; the birth date byte by byte, one character
// each.
TIDCardInfo DecodeIDCardInfo(const unsigned char* Buffer);
// A buffer holding the fields (zero bytes elsewhere). False, with the reason,
// when a field does not fit its width in GBK or GBK cannot write it.
bool EncodeIDCardInfo(const TIDCardInfo& info, QByteArray* buffer, QString* error = nullptr);
// Writes a card file (owner-only: it holds a patient's data). False, with
// the reason, when a field does not fit or the file cannot be written.
bool WriteIDCardFile(const QString& path, const TIDCardInfo& info, QString* error = nullptr);

} // namespace platform
