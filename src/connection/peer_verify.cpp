/*
 * Classifies a TLS peer as a device or as the relay by its certificate's issuer name, then checks
 * its SHA-256 fingerprint against the matching pin: the device pin as plain lower-case hex, the
 * relay pin in colon-separated form.
 */
#include "peer_verify.h"

#include "device_protocol.h"

#include <QCryptographicHash>
#include <QSslCertificate>

#include <openssl/x509.h>

#include <memory>

namespace kavro {

QString issuerOneLine(const QSslCertificate &cert)
{
    // The DER is parsed again by OpenSSL; on failure the empty issuer never equals a non-empty
    // device CA name, so the certificate is treated as a relay.
    const QByteArray der = cert.toDer();
    const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
    std::unique_ptr<X509, decltype(&X509_free)> x(d2i_X509(nullptr, &p, long(der.size())),
                                                  &X509_free);
    if (!x)
        return {};
    char *line = X509_NAME_oneline(X509_get_issuer_name(x.get()), nullptr, 0);
    if (!line)
        return {};
    const QString out = QString::fromUtf8(line);
    OPENSSL_free(line);
    return out;
}

QString fingerprintHex(const QSslCertificate &cert)
{
    return QString::fromLatin1(cert.digest(QCryptographicHash::Sha256).toHex());
}

QString fingerprintColon(const QSslCertificate &cert)
{
    return QString::fromLatin1(cert.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

// "AB:CD EF" becomes "abcdef".
QString normalizeFingerprint(const QString &text)
{
    QString s = text.trimmed().toLower();
    s.remove(QLatin1Char(':'));
    s.remove(QLatin1Char(' '));
    return s;
}

TPeerVerdict verifyPeer(const QSslCertificate &cert, const TPeerCheck &check)
{
    TPeerVerdict v;
    if (cert.isNull())
        return v;
    const QString issuer = issuerOneLine(cert);
    if (!check.deviceCaIssuer.isEmpty() && issuer == check.deviceCaIssuer) {
        v.isDevice = true;
        v.fingerprint = fingerprintHex(cert);
        const QString pinned = normalizeFingerprint(check.pinned);
        // A pin shorter than three characters counts as none: nothing is accepted yet, and the
        // caller fetches a pin.
        if (pinned.size() < 3)
            v.needNewPin = true;
        else
            v.accept = v.fingerprint == pinned;
        v.mvc = proto::validationCode(v.fingerprint);
        // A matching typed validation code overrides a missing or differing pin.
        if (check.manMVC >= 0 && check.manMVC == v.mvc) {
            v.adopt = true;
            v.accept = true;
        }
        return v;
    }
    v.fingerprint = fingerprintHex(cert);
    v.accept = !check.relayPin.isEmpty() &&
               fingerprintColon(cert).compare(check.relayPin.trimmed(), Qt::CaseInsensitive) == 0;
    return v;
}

} // namespace kavro
