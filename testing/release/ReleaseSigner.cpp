/*
 * Makes Ed25519 key pairs as PEM text and signs release descriptions with them through OpenSSL's
 * EVP interface. VersionData ties the steps together: it hashes the release file, puts the digest
 * in the reply and signs the text that updater::ReleaseSignedText builds from file name, version
 * and that digest. Nothing is kept between calls, so the private key is parsed from its PEM again
 * for each signature.
 */
#include "ReleaseSigner.h"

#include "uReleaseCheck.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace releasesign {

namespace {

QByteArray bioText(BIO* bio)
{
    // The pointer belongs to the BIO, so the bytes are copied before the caller frees it.
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(n));
}

} // namespace

KeyPair GenerateKeyPair()
{
    KeyPair out;
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (ctx && EVP_PKEY_keygen_init(ctx) == 1 && EVP_PKEY_keygen(ctx, &key) == 1) {
        BIO* priv = BIO_new(BIO_s_mem());
        BIO* pub = BIO_new(BIO_s_mem());
        // Both members are filled only after both writes succeed, so a caller never gets half a
        // pair.
        if (PEM_write_bio_PrivateKey(priv, key, nullptr, nullptr, 0, nullptr, nullptr) == 1
            && PEM_write_bio_PUBKEY(pub, key) == 1) {
            out.privatePem = bioText(priv);
            out.publicPem = bioText(pub);
        }
        BIO_free(priv);
        BIO_free(pub);
    }
    EVP_PKEY_free(key);
    EVP_PKEY_CTX_free(ctx);
    return out;
}

QString Sign(const QByteArray& privatePem, const QByteArray& text)
{
    BIO* bio = BIO_new_mem_buf(privatePem.constData(), int(privatePem.size()));
    EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    if (!key)
        return {};
    // An Ed25519 signature is 64 bytes, which becomes 88 characters of Base64.
    QByteArray sig(64, '\0');
    size_t len = size_t(sig.size());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Ed25519 hashes internally: the digest argument stays null and the one-shot EVP_DigestSign is
    // required.
    const bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) == 1
        && EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                          reinterpret_cast<const unsigned char*>(text.constData()), size_t(text.size()))
            == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return ok ? QString::fromLatin1(sig.left(int(len)).toBase64()) : QString();
}

QJsonObject VersionData(const QString& file, const QString& fileName, const QString& version, const QString& url,
                        const QByteArray& privatePem, int isForced, const QString& depict)
{
    const QByteArray digest = updater::FileSha256(file);
    QJsonObject o{{"fileUrl", url},
                  {"fileName", fileName},
                  {"versionNum", version},
                  {"isForced", isForced},
                  {"versionDepict", depict},
                  {"fileSha256", QString::fromLatin1(digest)}};
    if (!privatePem.isEmpty())
        o["fileSign"] = Sign(privatePem, updater::ReleaseSignedText(fileName, version, digest));
    return o;
}

} // namespace releasesign
