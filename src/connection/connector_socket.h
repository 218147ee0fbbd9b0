#pragma once

#include "device_protocol.h"
#include "peer_verify.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QSslSocket;
class QEventLoop;

// A change to the account that a connection learned (new app token, a
// certificate to pin, the validation code seen, a pin to fetch). Applied on
// the main thread by the owner of the account.
struct TAccountUpdate
{
    enum class Kind
    {
        AppToken,
        AdoptCertificate,
        ValidationCode,
        NeedNewPin
    };
    Kind kind;
    QString text;
    qint32 number = -1;
};

// One TLS connection to the device, used by exactly one worker thread: a
// single request, or a persistent session after the "setPC" set-up.
// Blocking steps wait in short slices, so CloseCon from another thread ends
// them within a few milliseconds.
class TkavroConnectorSocket : public QObject
{
    Q_OBJECT
public:
    TkavroConnectorSocket();
    ~TkavroConnectorSocket() override;

    QString hash;
    std::atomic<bool> stop{true};
    QString Username;
    QString Password;
    QString SharedKey;
    QString AppToken;
    bool Persistant = false;
    qint32 StatusCode = 0;
    QString ContentType;
    qint64 ContentLength = 0;
    bool FConnectedX = false;
    std::atomic<bool> Closing{false};
    bool fconnecting = false;
    qint32 ErrorNr = 0;
    QString Readline;
    bool useRLX = false;
    qint32 firmwareversion = kavro::proto::kDefaultFirmwareVersion;
    bool sslfail = false;
    QString CertStr;
    QString Host;
    quint16 Port = 2199;

    // Relay identity and the certificate check, copied from the account.
    qint32 RLXdevID = 0;
    qint64 cliID = 0;
    qint32 manMVC = -1;

    int connectTimeoutMs = 2500;
    int readTimeoutMs = 20000;
    static constexpr int kRelayWaitRounds = 30;
    static constexpr qint64 kMaxBody = 64 * 1024 * 1024;
    // Relay "EC" numbers are reported above this base, apart from the client's own.
    static constexpr int kRelayErrorBase = 1000;

    bool ConnectSSL();
    bool ConnectRLX(const QString &ihash, bool persistant);
    bool ConnectPersistant();
    bool POST(const QString &Command, int RequestVersion, int RequestSubVersion,
              const std::optional<QStringList> &optionStrings);
    QString readBufferUTF8();
    QByteArray readAvailable();
    QString readCompleteBufferUTF8();
    QByteArray readBuffer();
    bool writeln(const QString &S);
    void xDisconnect();
    // Thread-safe: marks the socket closing; the worker aborts it at its next step.
    void CloseCon();

    // Waits up to ms for data to arrive, for wake() or for stop; false when
    // the connection is gone.
    bool waitForData(int ms, const std::function<bool()> &alsoDone = {});
    // Thread-safe: ends a waitForData early.
    void wake();
    bool isOpen() const;

    std::function<void(const TAccountUpdate &)> onAccountUpdate;
    std::function<void(const QString &)> onLog;
    std::function<void(const QString &)> trace;

private:
    void InitComponent();
    bool openTls(bool relay);
    bool persistentSetup();
    bool RLXBeforeConnect();
    bool readLine(QString &line);
    bool readExactly(qint64 n, QByteArray &out);
    bool writeAll(const QByteArray &bytes);
    bool waitUntil(const std::function<bool()> &done, int timeoutMs);
    void onSslErrors();
    void failAndClose(int error);
    bool stopped() const { return stop.load() || Closing.load(); }

    std::unique_ptr<QSslSocket> m_socket;
    std::unique_ptr<QEventLoop> m_loop;
    std::atomic<bool> m_woken{false};
    bool m_peerChecked = false;
    TPeerVerdict m_verdict;
};
