#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

// Test certificates made at run time: a device certificate authority, device
// certificates signed by it, and look-alikes that are not. Keys are EC P-256,
// signatures SHA-256. Everything is made once per process and per serial, so
// repeated calls return the same certificate (and fingerprint).
class TestPki
{
public:
    struct Credential
    {
        QSslCertificate certificate;
        QSslKey key;
    };

    static constexpr const char *kDefaultSerial = "KV-TEST-0001";

    // Self-signed authority "C=NL, O=kavro test, CN=kavro Test Device CA".
    static Credential deviceCa();
    // The authority's name in the one-line form of OpenSSL
    // ("/C=NL/O=kavro test/CN=kavro Test Device CA").
    static QString caIssuerOneLine();
    // A device certificate (subject C=NL, O=kavro test, CN=serial) signed by
    // deviceCa(), valid from yesterday for ten years, for 127.0.0.1 and
    // localhost.
    static Credential deviceCert(const QString &serial = QString::fromLatin1(kDefaultSerial));
    // Self-signed "C=NL, O=kavro test, CN=kavro Test Other" (a peer that is
    // no device, e.g. the relay service).
    static Credential otherCert();
    // Subject CN=serial and issuer text equal to the authority's name, but
    // signed with its own key, not by deviceCa().
    static Credential
    selfSignedDeviceLookalike(const QString &serial = QString::fromLatin1(kDefaultSerial));

    // OpenSSL one-line form of a certificate's issuer or subject name.
    static QString issuerOneLine(const QSslCertificate &cert);
    static QString subjectOneLine(const QSslCertificate &cert);
    // True when cert carries a valid signature by issuer's key.
    static bool isSignedBy(const QSslCertificate &cert, const QSslCertificate &issuer);

    // SHA-256 of the DER form: 64 lower-case hex digits.
    static QString sha256Hex(const QSslCertificate &cert);
    // The same as upper-case hex byte pairs separated by ":" ("AB:CD:...").
    static QString sha256Colon(const QSslCertificate &cert);
};
