/*
 * Plays the card reader from a file: FindCard and GetIDCardInfo each open the card file afresh, so
 * only its path is kept between calls, guarded by a mutex. Encoding and decoding share one set of
 * field places, and WriteIDCardFile stores a buffer of exactly the length readCard accepts.
 */
#include "IDCardReader.h"

#include "uAnsi.h"

#include <QFile>
#include <QMutex>
#include <QSaveFile>

#include <cstring>

namespace {

QMutex g_lock;
QString g_cardFile;

// The card file's bytes; false when there is no card (no file, unreadable,
// or not one buffer long).
bool readCard(QByteArray* bytes)
{
    const QString path = platform::IDCardFile();
    if (path.isEmpty())
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *bytes = f.read(IDCardBufferSize + 1);
    // The read asks for one byte more than a card holds, so a longer file gives 12801 bytes and is
    // refused, not cut.
    return bytes->size() == IDCardBufferSize;
}

QString fieldText(const unsigned char* buffer, platform::TIDCardField field)
{
    const char* p = reinterpret_cast<const char*>(buffer) + field.offset;
    // A value that fills its width has no NUL after it; without the limit the text would run on
    // into the next field.
    return FromAnsi(QByteArray(p, int(qstrnlen(p, uint(field.width)))));
}

} // namespace

int FindCard()
{
    QByteArray bytes;
    return readCard(&bytes) ? 0 : 1;
}

int GetIDCardInfo(unsigned char* Buffer)
{
    QByteArray bytes;
    if (!Buffer || !readCard(&bytes))
        return 1;
    std::memcpy(Buffer, bytes.constData(), IDCardBufferSize);
    return 0;
}

namespace platform {

void SetIDCardFile(const QString& path)
{
    QMutexLocker l(&g_lock);
    g_cardFile = path;
}

QString IDCardFile()
{
    QMutexLocker l(&g_lock);
    return g_cardFile;
}

TIDCardInfo DecodeIDCardInfo(const unsigned char* Buffer)
{
    TIDCardInfo info;
    info.name = fieldText(Buffer, IDCardName);
    info.sex = fieldText(Buffer, IDCardSex);
    info.nation = fieldText(Buffer, IDCardNation);
    // There is no stop at NUL: a zeroed field gives eight NUL characters, not empty text, and
    // EncodeIDCardInfo refuses such a birth date.
    for (int i = 0; i < IDCardBirth.width; ++i)
        info.birth += QChar(ushort(Buffer[IDCardBirth.offset + i]));
    info.idNumber = fieldText(Buffer, IDCardNumber);
    return info;
}

bool EncodeIDCardInfo(const TIDCardInfo& info, QByteArray* buffer, QString* error)
{
    QByteArray out(IDCardBufferSize, '\0');
    struct Put {
        const char* what;
        const QString& text;
        TIDCardField field;
    } puts[] = {{"name", info.name, IDCardName},
                {"sex", info.sex, IDCardSex},
                {"nation", info.nation, IDCardNation},
                {"birth", info.birth, IDCardBirth},
                {"idNumber", info.idNumber, IDCardNumber}};
    for (const Put& p : puts) {
        const QByteArray bytes = ToAnsi(p.text);
        // Converting back reveals characters that GBK lacks. A NUL is refused because decoding
        // would end the text there.
        if (FromAnsi(bytes) != p.text || bytes.contains('\0')) {
            if (error)
                *error = QStringLiteral("%1: GBK cannot write this text").arg(QLatin1String(p.what));
            return false;
        }
        // The width counts bytes: 16 Chinese characters fill the 32 bytes of the name, 17 need 34
        // and fail.
        if (bytes.size() > p.field.width) {
            if (error)
                *error = QStringLiteral("%1: %2 bytes, the field holds %3")
                             .arg(QLatin1String(p.what)).arg(bytes.size()).arg(p.field.width);
            return false;
        }
        std::memcpy(out.data() + p.field.offset, bytes.constData(), size_t(bytes.size()));
    }
    *buffer = out;
    return true;
}

bool WriteIDCardFile(const QString& path, const TIDCardInfo& info, QString* error)
{
    QByteArray buffer;
    if (!EncodeIDCardInfo(info, &buffer, error))
        return false;
    QSaveFile f(path);
    // The permissions are narrowed before any data is written, and only commit replaces the
    // target, so an earlier failure leaves an existing card file as it was.
    if (!f.open(QIODevice::WriteOnly) ||
        !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        f.write(buffer) != buffer.size() || !f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

} // namespace platform
