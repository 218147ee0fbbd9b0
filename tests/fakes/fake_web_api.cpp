/*
 * Serves the web API through a FakeCamera that the constructor gives a certificate issued by the
 * test PKI for kServerName; every other instance method passes straight to that server. authority
 * returns the test device CA certificate, and writeAuthorityFile stores it as PEM so a client can
 * be pointed at it.
 */
#include "fake_web_api.h"

#include "test_pki.h"

#include <QFile>

FakeWebApi::FakeWebApi()
{
    const TestPki::Credential c = TestPki::deviceCert(QString::fromLatin1(kServerName));
    m_server.setTls(c.certificate, c.key);
}

FakeWebApi::~FakeWebApi()
{
    // Ends the server's thread here, before m_server's own destructor runs.
    stop();
}

bool FakeWebApi::start()
{
    return m_server.start();
}

void FakeWebApi::stop()
{
    m_server.stop();
}

quint16 FakeWebApi::port() const
{
    return m_server.port();
}

QString FakeWebApi::baseUrl() const
{
    return m_server.baseUrl();
}

void FakeWebApi::setReply(const QString &path, const QString &text)
{
    m_server.setAnswer(path, FakeHttpAnswer::text(text.toUtf8()));
}

void FakeWebApi::setAnswer(const QString &path, const FakeHttpAnswer &answer)
{
    m_server.setAnswer(path, answer);
}

void FakeWebApi::queueAnswer(const QString &path, const FakeHttpAnswer &answer)
{
    m_server.queueAnswer(path, answer);
}

void FakeWebApi::clearAnswers()
{
    m_server.clearAnswers();
}

QList<FakeHttpRequest> FakeWebApi::requests() const
{
    return m_server.requests();
}

FakeHttpRequest FakeWebApi::lastRequest() const
{
    return m_server.lastRequest();
}

void FakeWebApi::clearRequests()
{
    m_server.clearRequests();
}

bool FakeWebApi::waitForRequests(int count, int timeoutMs) const
{
    return m_server.waitForRequests(count, timeoutMs);
}

int FakeWebApi::connectionCount() const
{
    return m_server.connectionCount();
}

QSslCertificate FakeWebApi::authority()
{
    return TestPki::deviceCa().certificate;
}

bool FakeWebApi::writeAuthorityFile(const QString &path)
{
    QFile f(path);
    // Truncate so that an older, longer file at path leaves no stale bytes behind the new PEM.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray pem = authority().toPem();
    // A short write also counts as failure, so true means the whole certificate is on disk.
    return f.write(pem) == pem.size();
}
