#pragma once

#include <QString>

class QSslCertificate;

// The decision on a peer certificate during the TLS handshake. Two kinds of
// peer exist: a device, whose certificate is issued by the maker's device
// CA and pinned per account, and the relay service, pinned by fingerprint.
struct TPeerCheck
{
    QString deviceCaIssuer; // one-line issuer name of the device CA
    QString relayPin;       // "AB:CD:…" SHA-256 of the relay's certificate
    QString pinned;         // the account's pinned device fingerprint (appcert)
    qint32 manMVC = -1;     // validation code typed by the user, -1 none
};

struct TPeerVerdict
{
    bool accept = false;
    bool isDevice = false;
    QString fingerprint;     // lower-case hex without separators
    qint32 mvc = -1;         // validation code of a device fingerprint
    bool adopt = false;      // the typed code matched: pin this fingerprint
    bool needNewPin = false; // no pin known: fetch it from the web API
};

namespace kavro {
// "/C=NL/O=…/CN=…", the one-line form of the certificate's issuer name.
QString issuerOneLine(const QSslCertificate &cert);
QString fingerprintHex(const QSslCertificate &cert);
QString fingerprintColon(const QSslCertificate &cert);
// Lower-case hex without separators, for comparing pinned fingerprints.
QString normalizeFingerprint(const QString &text);

TPeerVerdict verifyPeer(const QSslCertificate &cert, const TPeerCheck &check);
} // namespace kavro
