/*
 * Readies a fake device and a fake web API for account-check tests. It puts the test certificate
 * authority into the program settings and starts both fakes. It writes the web API's authority
 * file into folder and points the settings at the web API. Last it scripts the fixed answers the
 * check asks for.
 */
#include "account_check_fakes.h"

#include "app_config.h"
#include "fake_device.h"
#include "fake_web_api.h"
#include "test_pki.h"

#include <QDir>

bool prepareAccountCheckFakes(FakeDevice &device, FakeWebApi &web, const QString &folder,
                              const QString &profiles)
{
    TkavroConfig::setValue(QLatin1String(TkavroConfig::kDeviceCaIssuerKey),
                           TestPki::caIssuerOneLine());
    // If either fake fails to start, this returns before any web API setting is written; a device
    // that did start is left running.
    if (!device.start() || !web.start())
        return false;
    const QString ca = QDir(folder).filePath(QStringLiteral("webapi-ca.pem"));
    if (!FakeWebApi::writeAuthorityFile(ca))
        return false;
    TkavroConfig::setValue(QLatin1String(TkavroConfig::kWebApiBaseUrlKey), web.baseUrl());
    TkavroConfig::setValue(QLatin1String(TkavroConfig::kWebApiCaFileKey), ca);
    device.setAnswer(QStringLiteral("/iphone/serialget"),
                     FakeAnswer::text(QStringLiteral("SN=KV-TEST-0001\r\n")));
    device.setAnswer(QStringLiteral("/iphone/proxygeturl"), FakeAnswer::text(profiles));
    web.setReply(QStringLiteral("/iphone/getRLXClientInfo.php"), QStringLiteral("NU ND 0 2007001"));
    return true;
}
