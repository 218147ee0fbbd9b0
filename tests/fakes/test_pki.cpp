/*
 * Builds a small EC P-256 certificate authority and its certificates with OpenSSL while the tests
 * run, and hands them to tests as Qt certificate and key objects. A process-wide store keeps only
 * PEM text and is guarded by one mutex. Each public call locks the store and creates the authority
 * and two shared keys on first use. It then parses that PEM back into OpenSSL objects, builds and
 * signs any missing certificate through makeCert, and caches the result by serial. The inspection
 * helpers turn a Qt certificate's DER form back into OpenSSL to read its names or check its
 * signature.
 */
#include "test_pki.h"

#include <QCryptographicHash>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace {

// These deleters let std::unique_ptr release each OpenSSL type with its matching free function, so
// an exception thrown by fail() partway through a build leaks nothing.
struct PkeyFree
{
    void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
};
struct X509Free
{
    void operator()(X509 *p) const { X509_free(p); }
};
struct NameFree
{
    void operator()(X509_NAME *p) const { X509_NAME_free(p); }
};
struct BioFree
{
    void operator()(BIO *p) const { BIO_free(p); }
};
struct BnFree
{
    void operator()(BIGNUM *p) const { BN_free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;
using NamePtr = std::unique_ptr<X509_NAME, NameFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;
using BnPtr = std::unique_ptr<BIGNUM, BnFree>;

const char *const kCaCommonName = "kavro Test Device CA";
const char *const kOtherCommonName = "kavro Test Other";

[[noreturn]] void fail(const char *what)
{
    throw std::runtime_error(std::string("test PKI: ") + what);
}

// OpenSSL calls report success as 1 and failure as 0 or a negative value, so any value at or below
// zero becomes an exception.
void check(int ok, const char *what)
{
    if (ok <= 0)
        fail(what);
}

// The QByteArray copies the memory BIO's contents, so the result stays valid after the BIO is
// freed.
QByteArray bioBytes(BIO *bio)
{
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(n));
}

PkeyPtr newKey()
{
    PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key)
        fail("key generation");
    return key;
}

QByteArray keyPem(EVP_PKEY *key)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    // A null cipher and passphrase write the key as unencrypted PEM.
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr),
          "key PEM");
    return bioBytes(bio.get());
}

PkeyPtr keyFromPem(const QByteArray &pem)
{
    // The read-only memory BIO points into pem without copying it, so pem must outlive bio, which
    // holds within this function.
    BioPtr bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    PkeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!key)
        fail("key from PEM");
    return key;
}

QByteArray certPem(X509 *cert)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(bio.get(), cert), "certificate PEM");
    return bioBytes(bio.get());
}

X509Ptr certFromPem(const QByteArray &pem)
{
    BioPtr bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    X509Ptr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!cert)
        fail("certificate from PEM");
    return cert;
}

X509Ptr certFromQt(const QSslCertificate &cert)
{
    const QByteArray der = cert.toDer();
    const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
    // d2i_X509 returns null on unparsable DER, and callers test for that instead of getting an
    // exception.
    return X509Ptr(d2i_X509(nullptr, &p, long(der.size())));
}

NamePtr makeName(const QString &commonName)
{
    NamePtr name(X509_NAME_new());
    // Each entry is appended at the end, so the name reads C, O, CN in that order, which the
    // one-line form of OpenSSL reflects.
    const auto add = [&name](const char *field, const QByteArray &value) {
        check(X509_NAME_add_entry_by_txt(name.get(), field, MBSTRING_UTF8,
                                         reinterpret_cast<const unsigned char *>(value.constData()),
                                         int(value.size()), -1, 0),
              "name entry");
    };
    add("C", "NL");
    add("O", "kavro test");
    add("CN", commonName.toUtf8());
    return name;
}

void addExtension(X509 *cert, X509V3_CTX *ctx, int nid, const char *value)
{
    X509_EXTENSION *ext = X509V3_EXT_nconf_nid(nullptr, ctx, nid, value);
    if (!ext)
        fail("extension");
    // X509_add_ext stores its own copy, so the extension is freed before the result is checked and
    // a failure does not leak it.
    const int ok = X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
    check(ok, "add extension");
}

// Holds borrowed pointers that makeCert never frees. The issuer name and signing key are separate
// fields, so a certificate can name one issuer while being signed by another key, as the
// look-alike does.
struct CertParams
{
    EVP_PKEY *subjectKey = nullptr;
    X509_NAME *subject = nullptr;
    X509_NAME *issuer = nullptr;
    EVP_PKEY *signingKey = nullptr;
    X509 *issuerCert = nullptr; // null: the certificate is its own issuer
    bool authority = false;
};

X509Ptr makeCert(const CertParams &p)
{
    X509Ptr cert(X509_new());
    check(X509_set_version(cert.get(), X509_VERSION_3), "version");

    BnPtr serial(BN_new());
    // 63 random bits keep the serial positive and below 2^63. Duplicate serials are not checked.
    check(BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY), "serial");
    if (!BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())))
        fail("serial number");

    // Valid from yesterday for ten years.
    constexpr long kDay = 24 * 60 * 60;
    // Both times are taken from now minus one day. notAfter is 3652 days later, e.g. made on day 0
    // it runs from day -1 to day 3651.
    if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), -kDay) ||
        !X509_time_adj_ex(X509_getm_notAfter(cert.get()), 3652, -kDay, nullptr))
        fail("validity");

    check(X509_set_subject_name(cert.get(), p.subject), "subject");
    check(X509_set_issuer_name(cert.get(), p.issuer), "issuer");
    check(X509_set_pubkey(cert.get(), p.subjectKey), "public key");

    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // A self-signed certificate is its own issuer in ctx, so key identifier extensions are
    // resolved against its own key.
    X509V3_set_ctx(&ctx, p.issuerCert ? p.issuerCert : cert.get(), cert.get(), nullptr, nullptr, 0);
    if (p.authority) {
        addExtension(cert.get(), &ctx, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(cert.get(), &ctx, NID_subject_key_identifier, "hash");
    } else {
        addExtension(cert.get(), &ctx, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), &ctx, NID_key_usage, "critical,digitalSignature");
        addExtension(cert.get(), &ctx, NID_ext_key_usage, "serverAuth");
        addExtension(cert.get(), &ctx, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        addExtension(cert.get(), &ctx, NID_subject_key_identifier, "hash");
        // keyid copies the issuer's subject key identifier, which only exists when an issuer
        // certificate was given.
        if (p.issuerCert)
            addExtension(cert.get(), &ctx, NID_authority_key_identifier, "keyid");
    }

    // Signing comes last because the signature covers every field and extension set above.
    if (X509_sign(cert.get(), p.signingKey, EVP_sha256()) <= 0)
        fail("signature");
    return cert;
}

// PEM texts only: no TLS-library object outlives a call.
struct Store
{
    // Serialises all lazy creation, so concurrent tests share one authority and one certificate
    // per serial.
    QMutex mutex;
    QByteArray caKey;
    QByteArray caCert;
    QByteArray leafKey;
    QByteArray otherKey;
    QByteArray otherCert;
    QHash<QString, QByteArray> deviceCerts;
    QHash<QString, QByteArray> lookalikes;
};

Store &store()
{
    // Created on first use, and that first use is thread-safe since C++11.
    static Store s;
    return s;
}

// Requires the store's mutex.
void ensureAuthority(Store &s)
{
    if (!s.caCert.isEmpty())
        return;
    PkeyPtr key = newKey();
    NamePtr name = makeName(QString::fromLatin1(kCaCommonName));
    X509Ptr cert = makeCert({key.get(), name.get(), name.get(), key.get(), nullptr, true});
    s.caKey = keyPem(key.get());
    s.caCert = certPem(cert.get());
    // One leaf key serves every device certificate. The other key serves otherCert and every
    // look-alike, so those certificates differ in names and signer, not in key.
    s.leafKey = keyPem(newKey().get());
    s.otherKey = keyPem(newKey().get());
}

TestPki::Credential credential(const QByteArray &certPemText, const QByteArray &keyPemText)
{
    // Keys are read as EC to match newKey. Text that Qt cannot parse gives a null certificate or
    // key rather than an exception.
    return {QSslCertificate(certPemText, QSsl::Pem), QSslKey(keyPemText, QSsl::Ec, QSsl::Pem)};
}

QString oneLine(X509_NAME *name)
{
    // A null buffer makes OpenSSL allocate the text, which must be released with OPENSSL_free.
    char *text = X509_NAME_oneline(name, nullptr, 0);
    const QString result = QString::fromUtf8(text);
    OPENSSL_free(text);
    return result;
}

} // namespace

TestPki::Credential TestPki::deviceCa()
{
    Store &s = store();
    QMutexLocker lock(&s.mutex);
    ensureAuthority(s);
    return credential(s.caCert, s.caKey);
}

QString TestPki::caIssuerOneLine()
{
    Store &s = store();
    QMutexLocker lock(&s.mutex);
    ensureAuthority(s);
    // The authority is parsed again from PEM on each call because the store keeps no OpenSSL
    // objects.
    X509Ptr ca = certFromPem(s.caCert);
    return oneLine(X509_get_subject_name(ca.get()));
}

TestPki::Credential TestPki::deviceCert(const QString &serial)
{
    Store &s = store();
    QMutexLocker lock(&s.mutex);
    ensureAuthority(s);
    // operator[] inserts an empty entry for a new serial, and the reference fills it in place. If
    // building throws, the entry stays empty and the next call tries again.
    QByteArray &pem = s.deviceCerts[serial];
    if (pem.isEmpty()) {
        PkeyPtr caKey = keyFromPem(s.caKey);
        X509Ptr ca = certFromPem(s.caCert);
        PkeyPtr key = keyFromPem(s.leafKey);
        NamePtr subject = makeName(serial);
        // The issuer name is taken from the CA certificate itself so it matches exactly. Passing
        // ca lets the authority key identifier point at the CA's key.
        X509Ptr cert = makeCert({key.get(), subject.get(), X509_get_subject_name(ca.get()),
                                 caKey.get(), ca.get(), false});
        pem = certPem(cert.get());
    }
    return credential(pem, s.leafKey);
}

TestPki::Credential TestPki::otherCert()
{
    Store &s = store();
    QMutexLocker lock(&s.mutex);
    ensureAuthority(s);
    if (s.otherCert.isEmpty()) {
        PkeyPtr key = keyFromPem(s.otherKey);
        NamePtr name = makeName(QString::fromLatin1(kOtherCommonName));
        X509Ptr cert = makeCert({key.get(), name.get(), name.get(), key.get(), nullptr, false});
        s.otherCert = certPem(cert.get());
    }
    return credential(s.otherCert, s.otherKey);
}

TestPki::Credential TestPki::selfSignedDeviceLookalike(const QString &serial)
{
    Store &s = store();
    QMutexLocker lock(&s.mutex);
    ensureAuthority(s);
    // This hash is separate from deviceCerts, so one serial can have both a genuine certificate
    // and a look-alike.
    QByteArray &pem = s.lookalikes[serial];
    if (pem.isEmpty()) {
        PkeyPtr key = keyFromPem(s.otherKey);
        NamePtr subject = makeName(serial);
        // Rebuilt from the same fields, this issuer name reads the same as the authority's. Only a
        // signature check such as isSignedBy tells the two apart.
        NamePtr issuer = makeName(QString::fromLatin1(kCaCommonName));
        X509Ptr cert =
            makeCert({key.get(), subject.get(), issuer.get(), key.get(), nullptr, false});
        pem = certPem(cert.get());
    }
    return credential(pem, s.otherKey);
}

QString TestPki::issuerOneLine(const QSslCertificate &cert)
{
    X509Ptr x = certFromQt(cert);
    // A certificate that does not convert to OpenSSL, such as a null one, gives an empty string.
    return x ? oneLine(X509_get_issuer_name(x.get())) : QString();
}

QString TestPki::subjectOneLine(const QSslCertificate &cert)
{
    X509Ptr x = certFromQt(cert);
    return x ? oneLine(X509_get_subject_name(x.get())) : QString();
}

bool TestPki::isSignedBy(const QSslCertificate &cert, const QSslCertificate &issuer)
{
    X509Ptr x = certFromQt(cert);
    X509Ptr i = certFromQt(issuer);
    if (!x || !i)
        return false;
    EVP_PKEY *key = X509_get0_pubkey(i.get());
    // The key is borrowed from i and not freed here. X509_verify returns 1 only for a good
    // signature, so both a mismatch (0) and an error (negative) give false.
    return key && X509_verify(x.get(), key) == 1;
}

QString TestPki::sha256Hex(const QSslCertificate &cert)
{
    return QString::fromLatin1(cert.digest(QCryptographicHash::Sha256).toHex());
}

QString TestPki::sha256Colon(const QSslCertificate &cert)
{
    // toHex(':') joins byte pairs with colons, e.g. bytes 0xab 0xcd become "ab:cd" and then
    // "AB:CD". The 32 digest bytes give 95 characters.
    return QString::fromLatin1(cert.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}
