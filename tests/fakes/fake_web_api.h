#pragma once

#include "fake_camera.h"

#include <QSslCertificate>
#include <QString>

// The maker's web API over HTTPS on 127.0.0.1, ephemeral port, in a thread of
// its own. Its certificate (for 127.0.0.1 and localhost) is signed by the
// test authority authority(); a client trusts it only when it is given that
// authority. Answers are scripted per path like those of FakeCamera; a path
// without an answer gets "404 Not Found". Every public method is thread-safe.
class FakeWebApi
{
public:
    static constexpr const char *kServerName = "kavro Test Web API";

    FakeWebApi();
    ~FakeWebApi();
    Q_DISABLE_COPY_MOVE(FakeWebApi)

    bool start();
    void stop();
    quint16 port() const;
    // "https://127.0.0.1:port"
    QString baseUrl() const;

    // A text/plain answer with status 200.
    void setReply(const QString &path, const QString &text);
    void setAnswer(const QString &path, const FakeHttpAnswer &answer);
    void queueAnswer(const QString &path, const FakeHttpAnswer &answer);
    void clearAnswers();

    QList<FakeHttpRequest> requests() const;
    FakeHttpRequest lastRequest() const;
    void clearRequests();
    bool waitForRequests(int count, int timeoutMs = 5000) const;
    int connectionCount() const; // connections that completed the handshake

    // The authority that signed the server certificate.
    static QSslCertificate authority();
    // Writes authority() as PEM to path; false when that failed.
    static bool writeAuthorityFile(const QString &path);

private:
    FakeCamera m_server;
};
