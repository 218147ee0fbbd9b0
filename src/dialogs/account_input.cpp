/*
 * Checks the account panel's texts in a fixed order. It returns the first problem as an English
 * field key and message, or else the values to store. parseHostInput trims a host text and splits
 * off an optional ":port". validateAccountInput runs it on both hosts and stores the host and port
 * it returns, not the typed text. formatHostInput goes the other way and leaves the default port
 * out of the shown text.
 */
#include "account_input.h"

namespace kavro {

namespace {
// Other_Control covers line breaks and tabs, so any of them in a field is refused.
bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

bool hasSpace(const QString &text)
{
    for (const QChar c : text)
        if (c.isSpace())
            return true;
    return false;
}
} // namespace

THostInput parseHostInput(const QString &text)
{
    THostInput r;
    const QString t = text.trimmed();
    // An empty host is accepted, with an empty host and the default port.
    if (t.isEmpty()) {
        r.ok = true;
        return r;
    }
    // The limit applies to the trimmed text, so surrounding spaces do not count.
    if (t.size() > kMaxAccountFieldLength) {
        r.error = QStringLiteral("Too long (at most 256 characters).");
        return r;
    }
    if (hasSpace(t) || hasControlCharacter(t)) {
        r.error = QStringLiteral("A host may not contain spaces.");
        return r;
    }
    // Only the first colon splits: "a:b:1" gives the port text "b:1", which fails the digit check
    // below.
    const qsizetype colon = t.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        r.ok = true;
        r.host = t;
        return r;
    }
    if (colon == 0) {
        r.error = QStringLiteral("A host is needed before the colon.");
        return r;
    }
    const QString portText = t.mid(colon + 1);
    // At most five digits keeps toInt in range before the 1 to 65535 test. "0", "99999" and "+80"
    // all end in the port error.
    bool digits = !portText.isEmpty() && portText.size() <= 5;
    for (const QChar c : portText)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const int port = digits ? portText.toInt() : 0;
    if (port < 1 || port > 65535) {
        r.error = QStringLiteral("The port must be a number from 1 to 65535.");
        return r;
    }
    r.ok = true;
    r.host = t.left(colon);
    r.port = port;
    return r;
}

QString formatHostInput(const QString &host, qint32 port)
{
    // An empty host shows as empty whatever the port. For example, ("dev", 2199) shows "dev" and
    // ("dev", 80) shows "dev:80".
    if (host.isEmpty() || port == kDefaultDevicePort)
        return host;
    return host + QLatin1Char(':') + QString::number(port);
}

TAccountCheck validateAccountInput(const TAccountInput &in)
{
    TAccountCheck r;
    // fail fills in the field and the error and returns the whole record, so each check can return
    // it at once.
    auto fail = [&r](const char *field, const char *error) {
        r.field = QString::fromLatin1(field);
        r.error = QString::fromLatin1(error);
        return r;
    };
    const char *tooLong = "Too long (at most 256 characters).";
    const char *noControl = "Line breaks and other control characters are not allowed.";
    if (in.name.size() > kMaxAccountFieldLength)
        return fail("Account name", tooLong);
    if (hasControlCharacter(in.name))
        return fail("Account name", noControl);
    // A user name made only of spaces counts as empty; the length and control checks below use the
    // untrimmed text.
    if (in.user.trimmed().isEmpty())
        return fail("", "Username empty");
    if (in.user.size() > kMaxAccountFieldLength)
        return fail("Username", tooLong);
    if (hasControlCharacter(in.user))
        return fail("Username", noControl);
    // The password is not trimmed, so spaces count toward the minimum of six characters.
    if (in.password.size() < kMinPasswordLength)
        return fail("", "Password too short.");
    if (in.password.size() > kMaxAccountFieldLength)
        return fail("", "Password too long (at most 256 characters).");
    if (hasControlCharacter(in.password))
        return fail("Password", noControl);
    if (in.sharedKey.size() > kMaxAccountFieldLength)
        return fail("Shared key", tooLong);
    if (hasControlCharacter(in.sharedKey))
        return fail("Shared key", noControl);
    const THostInput local = parseHostInput(in.localHost);
    if (!local.ok) {
        r.field = QStringLiteral("IP or host");
        r.error = local.error;
        return r;
    }
    const THostInput remote = parseHostInput(in.remoteHost);
    if (!remote.ok) {
        r.field = QStringLiteral("IP or host (remote)");
        r.error = remote.error;
        return r;
    }
    // The relay needs a remote host; the local host may stay empty.
    if (in.useRLX && remote.host.isEmpty())
        return fail("", "For RLX the remote host needs to be set.");
    r.ok = true;
    r.values.name = in.name;
    r.values.user = in.user;
    r.values.password = in.password;
    r.values.sharedKey = in.sharedKey;
    // The hosts are stored trimmed and without their ports, as parseHostInput returned them.
    r.values.localHost = local.host;
    r.values.localPort = local.port;
    r.values.remoteHost = remote.host;
    r.values.remotePort = remote.port;
    r.values.useRLX = in.useRLX;
    return r;
}

} // namespace kavro
