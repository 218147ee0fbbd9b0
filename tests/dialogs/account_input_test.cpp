// What the account panel takes: hosts and ports, credentials, the relay
// choice, and the device's profile list. Bad input changes nothing.
#include "account_input.h"
#include "dialog_test_support.h"
#include "profile_list.h"

#include <QTcpServer>

namespace {

struct HostCase
{
    const char *text;
    bool ok;
    const char *host;
    int port;
};

class HostInputTest : public ::testing::TestWithParam<HostCase>
{
};

} // namespace

// Each row must either succeed with an empty error text or fail with a non-empty one; host and
// port are compared only for rows that succeed, so the host and port given in failing rows are
// never read.
TEST_P(HostInputTest, ParsesOrRefuses)
{
    const HostCase &c = GetParam();
    const kavro::THostInput r = kavro::parseHostInput(QString::fromUtf8(c.text));
    EXPECT_EQ(r.ok, c.ok) << c.text;
    if (c.ok) {
        EXPECT_EQ(r.host, QString::fromUtf8(c.host));
        EXPECT_EQ(r.port, c.port);
        EXPECT_TRUE(r.error.isEmpty());
    } else {
        EXPECT_FALSE(r.error.isEmpty());
    }
}

// Worked rows: empty or blank text parses to an empty host with port 2199. Surrounding spaces are
// trimmed, and a port with leading zeros ("0443") reads as 443. Ports 1 and 65535 pass, while 0
// and 65536 fail. A sign, a space after the colon, a second colon, a space or tab inside the host,
// non-digits, and a digit run too large for an int are all refused.
INSTANTIATE_TEST_SUITE_P(
    Table, HostInputTest,
    ::testing::Values(HostCase{"", true, "", 2199}, HostCase{"   ", true, "", 2199},
                      HostCase{"192.168.1.20", true, "192.168.1.20", 2199},
                      HostCase{"192.168.1.20:8443", true, "192.168.1.20", 8443},
                      HostCase{"  home.example.net:443 ", true, "home.example.net", 443},
                      HostCase{"host:0443", true, "host", 443}, HostCase{"host:1", true, "host", 1},
                      HostCase{"host:65535", true, "host", 65535},
                      HostCase{"host:65536", false, "", 0}, HostCase{"host:0", false, "", 0},
                      HostCase{"host:", false, "", 0}, HostCase{":443", false, "", 0},
                      HostCase{":", false, "", 0}, HostCase{"host:12a", false, "", 0},
                      HostCase{"host:-1", false, "", 0}, HostCase{"host:+80", false, "", 0},
                      HostCase{"host: 80", false, "", 0}, HostCase{"host:1:2", false, "", 0},
                      HostCase{"my host", false, "", 0}, HostCase{"host\t1", false, "", 0},
                      HostCase{"host:99999999999", false, "", 0}));

// formatHostInput works the other way round. It drops the port when it equals 2199 and otherwise
// appends ":port". An empty host gives empty text even with a non-default port, so the port is
// lost in that case.
TEST(HostInput, ShowsThePortOnlyWhenItIsNotTheDefault)
{
    EXPECT_EQ(kavro::formatHostInput(QStringLiteral("h"), 2199), QStringLiteral("h"));
    EXPECT_EQ(kavro::formatHostInput(QStringLiteral("h"), 443), QStringLiteral("h:443"));
    EXPECT_EQ(kavro::formatHostInput(QString(), 443), QString());
}

// Each line is "id name". The id is the first token and may be negative. Lines whose first token
// is not a number, and empty lines, are dropped, and a trailing CR is removed. Traced: the seven
// input lines become five entries, because the empty line and "x Broken" are skipped.
TEST(ProfileList, ReadsOneProfileALine)
{
    const auto list = kavro::parseProfileList(QStringLiteral(
        "1 Home\n12 \U0001F4C1 Garden \U0001F4C1\r\n\nx Broken\n7\n-3 Minus\n5 Two  blanks"));
    // ASSERT rather than EXPECT, so that the indexed reads below cannot run past the end of a
    // shorter list.
    ASSERT_EQ(list.size(), 5);
    EXPECT_EQ(list[0].Id, 1);
    EXPECT_EQ(list[0].Name, QStringLiteral("Home"));
    EXPECT_EQ(list[1].Id, 12);
    // Both occurrences of the character in the input are expected to come back as a different
    // character, with the spaces around them kept.
    EXPECT_EQ(list[1].Name, QStringLiteral("\u2630 Garden \u2630"));
    EXPECT_EQ(list[2].Id, 7);
    // A line holding only an id yields that id with an empty name rather than being dropped.
    EXPECT_EQ(list[2].Name, QString());
    EXPECT_EQ(list[3].Id, -3);
    EXPECT_EQ(list[4].Name, QStringLiteral("Two  blanks"));
    // Empty input gives an empty list, not one entry built from an empty line.
    EXPECT_TRUE(kavro::parseProfileList(QString()).isEmpty());
}

namespace {

// One bad entry in the account panel and the message it gives.
struct BadCase
{
    const char *name;
    // "RLXCB" is not an edit. The test then clears the remote host edit and ticks that check box,
    // and the text field of the row is not used.
    const char *field; // object name of the edit, or "RLXCB"
    QString text;
    // An empty label means the message carries no field prefix.
    const char *label; // of the field the message names, if any
    const char *key;   // of the message
    // Builds the expected text from translated pieces. For example, SpaceInHost gives
    // translate("IP or host") + ": " + translate("A host may not contain spaces."), and EmptyUser
    // gives the translated key alone.
    QString message() const
    {
        const QString m = kavro::translate(QString::fromLatin1(key));
        return *label ? kavro::translate(QString::fromLatin1(label)) + QStringLiteral(": ") + m : m;
    }
};

// Combines the dialog fixture with a parameter, so that each BadCase runs against a freshly opened
// dialog.
class BadAccountInputTest : public DialogTestBase, public ::testing::WithParamInterface<BadCase>
{
};

// Used for the password bounds: 500 characters must be refused, while exactly 256 is accepted in
// StoresHostsWithTheirPortsAndShowsThemBack.
QString repeated(int n)
{
    return QString(n, QLatin1Char('p'));
}

} // namespace

TEST_P(BadAccountInputTest, ChangesNothingAndSaysWhy)
{
    // Remote host, port, key and token are given non-empty values, so that a refused Apply that
    // cleared or rewrote any of them would show up in the comparisons below.
    addAccount(QStringLiteral("Home"));
    TkavroSettings &a = account(0);
    a.RemoteHost = QStringLiteral("remote.example.net");
    a.RemotePort = 444;
    a.SharedKey = QStringLiteral("key");
    a.AppToken = QStringLiteral("token");
    openDialog();
    // The copy is taken after the dialog has loaded the account. Every field compared at the end
    // must still equal this copy.
    const TkavroSettings before = a;

    const BadCase &c = GetParam();
    // A relay needs a remote host, so the remote host edit is emptied before the box is ticked.
    // Otherwise this row would pass validation.
    if (QLatin1String(c.field) == QLatin1String("RLXCB")) {
        type("IPExternEdit", QString());
        child<QCheckBox>("RLXCB")->setChecked(true);
    } else {
        type(c.field, c.text);
    }
    click(QStringLiteral("Apply"));

    // Exactly one message is expected, so validation stops at the first bad field. ASSERT guards
    // the messages[0] read that follows.
    ASSERT_EQ(messages.size(), 1) << c.name;
    EXPECT_EQ(messages[0], c.message());
    // A refused Apply must neither open the check panel nor leave any request in flight.
    EXPECT_FALSE(dialog->checksOpen());
    EXPECT_EQ(quib->requestsInFlight(), 0);
    EXPECT_EQ(a.Accountname, before.Accountname);
    EXPECT_EQ(a.Username, before.Username);
    EXPECT_EQ(a.Password, before.Password);
    EXPECT_EQ(a.SharedKey, before.SharedKey);
    EXPECT_EQ(a.LocalHost, before.LocalHost);
    EXPECT_EQ(a.LocalPort, before.LocalPort);
    EXPECT_EQ(a.RemoteHost, before.RemoteHost);
    EXPECT_EQ(a.RemotePort, before.RemotePort);
    EXPECT_EQ(a.useRLX, before.useRLX);
    EXPECT_EQ(a.AppToken, before.AppToken);
}

// The last argument names each instance after BadCase::name. In PortTooHigh, 70000 is above 65535
// on the remote edit, so the message names the remote label. In PortNoNumber, "https" is not
// digits and fails the same range message.
INSTANTIATE_TEST_SUITE_P(
    Table, BadAccountInputTest,
    ::testing::Values(
        BadCase{"EmptyUser", "UsernameEdit", QStringLiteral("   "), "", "Username empty"},
        BadCase{"ShortPassword", "PasswordEdit", QStringLiteral("abcde"), "",
                "Password too short."},
        BadCase{"LongPassword", "PasswordEdit", repeated(500), "",
                "Password too long (at most 256 characters)."},
        BadCase{"RelayWithoutRemoteHost", "RLXCB", QString(), "",
                "For RLX the remote host needs to be set."},
        BadCase{"SpaceInHost", "IPEdit", QStringLiteral("192.168. 1.2"), "IP or host",
                "A host may not contain spaces."},
        BadCase{"ColonWithoutHost", "IPEdit", QStringLiteral(":443"), "IP or host",
                "A host is needed before the colon."},
        BadCase{"PortTooHigh", "IPExternEdit", QStringLiteral("remote.example.net:70000"),
                "IP or host (remote)", "The port must be a number from 1 to 65535."},
        BadCase{"PortNoNumber", "IPEdit", QStringLiteral("10.0.0.2:https"), "IP or host",
                "The port must be a number from 1 to 65535."}),
    [](const ::testing::TestParamInfo<BadCase> &info) { return std::string(info.param.name); });

namespace {
class AccountApplyTest : public DialogTestBase
{
protected:
    // Lets the system pick a free localhost port, then destroys the server on return. Nothing
    // listens there afterwards unless another process takes the port.
    quint16 closedPort()
    {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        return s.serverPort();
    }
};
} // namespace

TEST_F(AccountApplyTest, StoresHostsWithTheirPortsAndShowsThemBack)
{
    addAccount(QStringLiteral("Home"));
    openDialog();
    const QString port = QString::number(closedPort());
    type("IPEdit", QStringLiteral(" 127.0.0.1:") + port + QStringLiteral(" "));
    type("IPExternEdit", QStringLiteral("127.0.0.1"));
    type("PasswordEdit", repeated(256));
    click(QStringLiteral("Apply"));
    EXPECT_TRUE(messages.isEmpty());
    TkavroSettings &a = account(0);
    EXPECT_EQ(a.LocalHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(a.LocalPort, port.toInt());
    EXPECT_EQ(a.RemoteHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(a.RemotePort, 2199);
    EXPECT_EQ(a.Password, repeated(256));
    EXPECT_EQ(child<QLineEdit>("IPEdit")->text(), QStringLiteral("127.0.0.1:") + port);
    EXPECT_EQ(child<QLineEdit>("IPExternEdit")->text(), QStringLiteral("127.0.0.1"));
    // With no message, Apply goes on to open the connection checks, which then run against two
    // hosts where nothing listens.
    EXPECT_TRUE(dialog->checksOpen());
    // Nothing listens: both hosts fail, and Cancel closes the panel.
    ASSERT_TRUE(waitFor([this] { return !label("Label16").isEmpty(); }));
    EXPECT_EQ(label("Label16"), QStringLiteral("Failed"));
    child<QPushButton>("Button2")->click();
    EXPECT_FALSE(dialog->checksOpen());
}

// LocalPort is set to a port with no listener, so the checks started by Apply reach nothing.
TEST_F(AccountApplyTest, AnotherUserNameForgetsWhatTheOldUserWasGiven)
{
    addAccount(QStringLiteral("Home"));
    TkavroSettings &a = account(0);
    a.LocalPort = closedPort();
    a.AppToken = QStringLiteral("token");
    a.appcert = QString(64, QLatin1Char('a'));
    a.profiles = {{1, QStringLiteral("Main")}};
    // Every value set here except the profile list is expected to be cleared or zeroed by a
    // changed user name.
    a.AlertSinceWhen = 1700000000;
    openDialog();
    // Confirms the old profile was shown, so the later placeholder row proves the list was
    // rebuilt.
    EXPECT_EQ(child<QListWidget>("ProfilesLV")->item(0)->text(), QStringLiteral("Main"));
    type("UsernameEdit", QStringLiteral("bob"));
    click(QStringLiteral("Apply"));
    EXPECT_EQ(a.Username, QStringLiteral("bob"));
    EXPECT_EQ(a.AppToken, QString());
    EXPECT_EQ(a.appcert, QString());
    EXPECT_TRUE(a.profiles.isEmpty());
    EXPECT_EQ(a.AlertSinceWhen, 0);
    auto *profiles = child<QListWidget>("ProfilesLV");
    ASSERT_EQ(profiles->count(), 1);
    EXPECT_EQ(profiles->item(0)->text(), QStringLiteral("Please refresh the profile list"));
    // NoItemFlags makes the placeholder row neither selectable nor enabled.
    EXPECT_EQ(profiles->item(0)->flags(), Qt::NoItemFlags);
}
