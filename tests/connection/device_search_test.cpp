/*
 * Tests the search for devices on the network. parseDiscoveryAnswer decides from one datagram
 * whether a device answered, and with which name and port. TkavroDeviceSearcher sends one search
 * from the configured UDP port, stores the first accepted answer through setDiscoveryResult and
 * emits found once. The fixture uses configuration keys to point the search at a
 * FakeDiscoveryDevice on loopback instead of broadcast, and clears the stored result around each
 * test.
 */
#include "app_config.h"
#include "device_search.h"
#include "fake_discovery.h"
#include "fake_thread.h"

#include <gtest/gtest.h>

#include <QNetworkDatagram>
#include <QUdpSocket>

#include <functional>
#include <memory>
#include <optional>

using kavro::discoveryResult;
using kavro::parseDiscoveryAnswer;
using kavro::setDiscoveryResult;
using kavro::TDiscoveryAnswer;
using kavro::TDiscoveryResult;

namespace {

// Bytes of a literal, embedded NULs included.
template <std::size_t N>
QByteArray raw(const char (&text)[N])
{
    // N counts the literal's terminating NUL, so N - 1 drops only it and keeps embedded NULs.
    return QByteArray(text, qsizetype(N - 1));
}

// Binary bytes of every value, NUL and LF among them.
QByteArray binaryTail(qsizetype size)
{
    // Since 7 is odd, each run of 256 bytes covers every value: byte 0 is NUL, and byte 38 is LF,
    // as 266 % 256 = 10.
    QByteArray out(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char(i * 7 % 256);
    return out;
}

bool waitFor(const std::function<bool()> &done, int ms = 5000)
{
    return FakeThread::waitUntil(done, ms);
}

// Keeps the event loop running for a while, for checks that nothing happens.
void settle(int ms = 200)
{
    // The condition is never met, so this waits the full time and its result is ignored.
    FakeThread::waitUntil([] { return false; }, ms);
}

} // namespace

// ---------------------------------------------------------------------------
// The answer of a device

TEST(DiscoveryAnswer, Table)
{
    struct Row
    {
        const char *why;
        QByteArray datagram;
        bool taken;
        QString remoteHost;
        int port;
    };
    const QString none;
    const QString home = QStringLiteral("myhouse");
    // The text must open the datagram in exactly this case. A dash form gives a name with port
    // 2199; a # form gives a decimal port from 1 to 65535, optionally followed by a name split at
    // the first dash. Other forms opening with the words are taken with no name and port 2199.
    // Only the first line, ended by LF or CR LF, is read.
    const Row rows[] = {
        {"name form", raw("Here I am - myhouse"), true, home, 2199},
        {"name form, LF", raw("Here I am - myhouse\n"), true, home, 2199},
        {"name form, CR LF", raw("Here I am - myhouse\r\n"), true, home, 2199},
        {"only the first line", raw("Here I am - myhouse\nHere I am # 8080-other"), true, home,
         2199},
        {"name with blanks kept", raw("Here I am - my house "), true, QStringLiteral("my house "),
         2199},
        {"empty name", raw("Here I am - "), true, none, 2199},
        {"UTF-8 name", raw("Here I am - h\xC3\xA4us"), true, QStringLiteral(u"h\u00E4us"), 2199},
        {"port and name", raw("Here I am # 8080-myhouse"), true, home, 8080},
        {"port only", raw("Here I am # 8080"), true, none, 8080},
        {"port, empty name", raw("Here I am # 8080-"), true, none, 8080},
        {"split at the first dash", raw("Here I am # 8080-my-house"), true,
         QStringLiteral("my-house"), 8080},
        {"port form, second line", raw("Here I am # 8080\n-myhouse"), true, none, 8080},
        {"leading zeros", raw("Here I am # 00080"), true, none, 80},
        {"lowest port", raw("Here I am # 1"), true, none, 1},
        {"highest port", raw("Here I am # 65535-x"), true, QStringLiteral("x"), 65535},
        {"bare words", raw("Here I am"), true, none, 2199},
        {"other form", raw("Here I am-myhouse"), true, none, 2199},
        {"other form, two blanks", raw("Here I am  - myhouse"), true, none, 2199},
        {"other form, port sign", raw("Here I am #8080"), true, none, 2199},
        {"huge binary after the first line", raw("Here I am # 8080-myhouse\n") + binaryTail(65000),
         true, home, 8080},
        {"longest name", "Here I am - " + QByteArray(255, 'a'), true, QString(255, u'a'), 2199},

        {"port not decimal", raw("Here I am # x-y"), false, none, 0},
        {"port empty", raw("Here I am # "), false, none, 0},
        {"port empty before name", raw("Here I am # -myhouse"), false, none, 0},
        {"port with blank", raw("Here I am # 8080 -myhouse"), false, none, 0},
        {"port with sign", raw("Here I am # +8080"), false, none, 0},
        {"port hexadecimal", raw("Here I am # 0x50"), false, none, 0},
        {"port zero", raw("Here I am # 0"), false, none, 0},
        {"port too high", raw("Here I am # 65536"), false, none, 0},
        {"port overflowing", raw("Here I am # 99999999999999999999999-x"), false, none, 0},
        {"lower case", raw("here I am - myhouse"), false, none, 0},
        {"upper case", raw("HERE I AM - myhouse"), false, none, 0},
        {"mixed case", raw("Here i am - myhouse"), false, none, 0},
        {"not at the start", raw(" Here I am - myhouse"), false, none, 0},
        {"Vostel in the name", raw("Here I am - Vostel"), false, none, 0},
        {"Vostel after the first line", raw("Here I am - myhouse\nVostel"), false, none, 0},
        {"Vostel far behind", raw("Here I am # 8080\n") + binaryTail(40000) + "Vostel", false, none,
         0},
        {"the search itself", raw("Searching kavros\n"), false, none, 0},
        {"empty datagram", QByteArray(), false, none, 0},
        {"binary only", binaryTail(65507), false, none, 0},
        {"name too long", "Here I am - " + QByteArray(256, 'a'), false, none, 0},
        {"huge first line", "Here I am - " + QByteArray(65000, 'a'), false, none, 0},
        {"NUL in the name", raw("Here I am - my\0house"), false, none, 0},
        {"tab in the name", raw("Here I am - my\thouse"), false, none, 0},
        {"CR inside the name", raw("Here I am - my\rhouse"), false, none, 0},
        {"DEL in the name", raw("Here I am - myhouse\x7F"), false, none, 0},
        {"C1 control in the name", raw("Here I am - my\xC2\x85house"), false, none, 0},
        {"invalid UTF-8 name", raw("Here I am - my\xFFhouse"), false, none, 0},
        {"name cut inside a character", raw("Here I am # 80-my\xC3"), false, none, 0},
    };
    // Refused: a port with a sign, blank, hex prefix, zero, or a value above 65535; a name over
    // 255 characters, with control characters, DEL or bad UTF-8; and the blocked word anywhere in
    // the datagram, even 40000 bytes behind. localHost takes the sender passed in.
    const QString sender = QStringLiteral("192.168.1.20");
    for (const Row &r : rows) {
        SCOPED_TRACE(r.why);
        const std::optional<TDiscoveryAnswer> a = parseDiscoveryAnswer(r.datagram, sender);
        ASSERT_EQ(a.has_value(), r.taken);
        if (!a)
            continue;
        EXPECT_EQ(a->localHost, sender);
        EXPECT_EQ(a->remoteHost, r.remoteHost);
        EXPECT_EQ(a->port, r.port);
    }
}

// ---------------------------------------------------------------------------
// The search on loopback

class DeviceSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The stored result outlives each searcher, so it is cleared here and on tear-down.
        setDiscoveryResult({});
        ASSERT_TRUE(device.start());
        clientPort = freeUdpPort();
        ASSERT_NE(clientPort, 0);
        TkavroConfig::setValue(QLatin1String(TkavroConfig::kDiscoveryPortKey), clientPort);
        searchAt(device);
    }

    void TearDown() override
    {
        device.stop();
        setDiscoveryResult({});
    }

    // Sends the search to one fake device instead of the broadcast address.
    static void searchAt(const FakeDiscoveryDevice &fake)
    {
        searchAt(fake.address().toString(), fake.port());
    }
    static void searchAt(const QString &address, quint16 port)
    {
        TkavroConfig::setValue(QLatin1String(TkavroConfig::kDiscoveryAddressKey), address);
        TkavroConfig::setValue(QLatin1String(TkavroConfig::kDiscoveryTargetPortKey), port);
    }

    static quint16 freeUdpPort()
    {
        QUdpSocket s;
        // Binding to port 0 lets the system pick a free port, returned after the socket closes; 0
        // means the bind failed.
        if (!s.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress))
            return 0;
        return s.localPort();
    }

    // Counts the searcher's reports.
    void watch(TkavroDeviceSearcher &searcher)
    {
        // Counting each found emission lets the tests check it fires only once per search.
        QObject::connect(&searcher, &TkavroDeviceSearcher::found, [this] { ++foundCount; });
    }

    FakeDiscoveryDevice device;
    quint16 clientPort = 0;
    int foundCount = 0;
};

// The fake behaves as a device: it answers the search text, and nothing else,
// to whoever sent it.
TEST_F(DeviceSearchTest, FakeDeviceAnswersTheSearchOnly)
{
    // The first datagram lacks the LF the real search carries (see the 17-byte check below), so it
    // is recorded but not answered: two received, one search, one answer.
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
    peer.writeDatagram("Searching kavros", device.address(), device.port());
    peer.writeDatagram(FakeDiscoveryDevice::kSearchText, device.address(), device.port());
    ASSERT_TRUE(waitFor([&] { return peer.hasPendingDatagrams(); }));
    const QNetworkDatagram d = peer.receiveDatagram();
    EXPECT_EQ(d.data(), QByteArray("Here I am - myhouse"));
    EXPECT_EQ(d.senderAddress(), device.address());
    EXPECT_EQ(d.senderPort(), device.port());
    EXPECT_EQ(device.received().size(), 2);
    EXPECT_EQ(device.searchCount(), 1);
    EXPECT_EQ(device.answersSent(), 1);
}

// From start to the stored result, with the answer given more than once.
TEST_F(DeviceSearchTest, FindsTheDeviceOnce)
{
    // Each row gets a fresh port and searcher. Waiting until every copy of the answer is read
    // proves a duplicate leaves found at one.
    struct Row
    {
        const char *why;
        QByteArray answer;
        int copies;
        QString remoteHost;
        int port;
    };
    const Row rows[] = {
        {"name form, answered twice", "Here I am - myhouse", 2, QStringLiteral("myhouse"), 2199},
        {"port form with a huge binary tail", "Here I am # 8080-myhouse\n" + binaryTail(60000), 1,
         QStringLiteral("myhouse"), 8080},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.why);
        setDiscoveryResult({});
        foundCount = 0;
        clientPort = freeUdpPort();
        TkavroConfig::setValue(QLatin1String(TkavroConfig::kDiscoveryPortKey), clientPort);
        const int searchesBefore = device.searchCount();
        device.setAnswer(r.answer);
        device.setAnswerCount(r.copies);

        TkavroDeviceSearcher searcher;
        watch(searcher);
        ASSERT_TRUE(searcher.start());
        EXPECT_TRUE(searcher.isBound());
        ASSERT_TRUE(waitFor([&] { return searcher.datagramsRead() >= r.copies; }));

        EXPECT_EQ(foundCount, 1);
        // localHost is the answering device's address. The port form carries its own port, while
        // the name form falls back to 2199.
        const TDiscoveryResult &result = discoveryResult();
        EXPECT_TRUE(result.found);
        EXPECT_EQ(result.localHost, QStringLiteral("127.0.0.2"));
        EXPECT_EQ(result.remoteHost, r.remoteHost);
        EXPECT_EQ(result.port, r.port);

        // One search of exactly the search text, from the configured port.
        ASSERT_EQ(device.searchCount(), searchesBefore + 1);
        // The search is 17 bytes with its LF and comes from the configured client port.
        const FakeDiscoveryDevice::Datagram search = device.received().constLast();
        EXPECT_EQ(search.data, QByteArray("Searching kavros\n", 17));
        EXPECT_EQ(search.senderPort, clientPort);
        // A second start makes no second search.
        EXPECT_FALSE(searcher.start());
    }
    // Exactly two searches, one per row, so neither the refused second start nor the duplicate
    // answers searched again.
    settle(50);
    EXPECT_EQ(device.searchCount(), 2);
}

// Of two devices the first answer that is taken wins; later ones change nothing.
TEST_F(DeviceSearchTest, FirstAnswerWins)
{
    struct Row
    {
        const char *why;
        QByteArray first;
        QByteArray second;
        TDiscoveryResult expected;
    };
    const Row rows[] = {
        {"first without a name, second with one",
         "Here I am # 8080",
         "Here I am - otherhouse",
         {true, QStringLiteral("127.0.0.2"), QString(), 8080}},
        {"an ignored answer does not count",
         "Here I am - myhouse\nVostel",
         "Here I am - otherhouse",
         {true, QStringLiteral("127.0.0.3"), QStringLiteral("otherhouse"), 2199}},
    };
    // This device stays up across rows; answerAsIfSearched replies to the sender seen on the
    // search, after the first answer was read.
    FakeDiscoveryDevice other(QHostAddress(QStringLiteral("127.0.0.3")));
    ASSERT_TRUE(other.start());
    for (const Row &r : rows) {
        SCOPED_TRACE(r.why);
        setDiscoveryResult({});
        foundCount = 0;
        clientPort = freeUdpPort();
        TkavroConfig::setValue(QLatin1String(TkavroConfig::kDiscoveryPortKey), clientPort);
        device.setAnswer(r.first);
        other.setAnswer(r.second);

        TkavroDeviceSearcher searcher;
        watch(searcher);
        ASSERT_TRUE(searcher.start());
        ASSERT_TRUE(waitFor([&] { return searcher.datagramsRead() >= 1; }));
        // The second device heard the same broadcast and answers later.
        const FakeDiscoveryDevice::Datagram search = device.received().constLast();
        other.answerAsIfSearched(search.sender, search.senderPort);
        ASSERT_TRUE(waitFor([&] { return searcher.datagramsRead() >= 2; }));

        EXPECT_EQ(foundCount, 1);
        const TDiscoveryResult &result = discoveryResult();
        EXPECT_EQ(result.found, r.expected.found);
        EXPECT_EQ(result.localHost, r.expected.localHost);
        EXPECT_EQ(result.remoteHost, r.expected.remoteHost);
        EXPECT_EQ(result.port, r.expected.port);
    }
}

// The broadcast also reaches the client's own port; it is no answer.
TEST_F(DeviceSearchTest, OwnSearchIsNoAnswer)
{
    // Aimed at its own port, the searcher reads its own search text, which must not count as an
    // answer.
    searchAt(QStringLiteral("127.0.0.1"), clientPort);
    TkavroDeviceSearcher searcher;
    watch(searcher);
    ASSERT_TRUE(searcher.start());
    ASSERT_TRUE(waitFor([&] { return searcher.datagramsRead() >= 1; }));
    settle(50);
    EXPECT_EQ(foundCount, 0);
    EXPECT_FALSE(discoveryResult().found);
}

// While the port is held, a searcher binds nothing, sends nothing and reports
// nothing: a second copy of the client, or another program.
TEST_F(DeviceSearchTest, HeldPortMeansNoSearch)
{
    enum class Holder
    {
        FirstCopy,
        Program,
        SharingProgram
    };
    // One searcher already running, one exclusive bind, one sharing bind with address reuse: in
    // each case the new start must fail.
    const Holder holders[] = {Holder::FirstCopy, Holder::Program, Holder::SharingProgram};
    for (const Holder holder : holders) {
        SCOPED_TRACE(int(holder));
        setDiscoveryResult({});
        foundCount = 0;
        clientPort = freeUdpPort();
        TkavroConfig::setValue(QLatin1String(TkavroConfig::kDiscoveryPortKey), clientPort);

        std::unique_ptr<TkavroDeviceSearcher> firstCopy;
        QUdpSocket program;
        if (holder == Holder::FirstCopy) {
            // Its own search goes back to itself, not to the device.
            searchAt(QStringLiteral("127.0.0.1"), clientPort);
            firstCopy = std::make_unique<TkavroDeviceSearcher>();
            ASSERT_TRUE(firstCopy->start());
            // The wait ensures the first copy holds the port before the second starts.
            ASSERT_TRUE(waitFor([&] { return firstCopy->datagramsRead() >= 1; }));
        } else {
            const auto mode = holder == Holder::Program ? QAbstractSocket::DontShareAddress
                                                        : QAbstractSocket::ShareAddress |
                                                              QAbstractSocket::ReuseAddressHint;
            ASSERT_TRUE(program.bind(QHostAddress::AnyIPv4, clientPort, mode));
        }
        searchAt(device);
        // Taken after the holder is set up, so only datagrams sent from here on are counted.
        const qsizetype receivedBefore = device.received().size();

        TkavroDeviceSearcher second;
        watch(second);
        EXPECT_FALSE(second.start());
        EXPECT_FALSE(second.isBound());

        // Datagrams to one socket arrive in order: had the search gone out,
        // the device would have read it before this marker.
        QUdpSocket marker;
        marker.writeDatagram("marker", device.address(), device.port());
        ASSERT_TRUE(device.waitForReceived(int(receivedBefore) + 1));
        EXPECT_EQ(device.received().constLast().data, QByteArray("marker"));
        // Growth by exactly the marker proves no search left; datagramsRead 0 shows nothing was
        // read either.
        EXPECT_EQ(device.received().size(), receivedBefore + 1);
        settle(50);
        EXPECT_EQ(second.datagramsRead(), 0);
        EXPECT_EQ(foundCount, 0);
        EXPECT_FALSE(discoveryResult().found);
    }
}

// A device that stays silent leaves the result "not found".
TEST_F(DeviceSearchTest, SilentDeviceLeavesNothingFound)
{
    // The silent device still receives and counts the search. After the default 200 ms pause, the
    // result keeps empty fields and port 0.
    device.setSilent(true);
    TkavroDeviceSearcher searcher;
    watch(searcher);
    ASSERT_TRUE(searcher.start());
    ASSERT_TRUE(device.waitForReceived(1));
    EXPECT_EQ(device.searchCount(), 1);
    settle();
    EXPECT_EQ(searcher.datagramsRead(), 0);
    EXPECT_EQ(foundCount, 0);
    const TDiscoveryResult &result = discoveryResult();
    EXPECT_FALSE(result.found);
    EXPECT_TRUE(result.localHost.isEmpty());
    EXPECT_TRUE(result.remoteHost.isEmpty());
    EXPECT_EQ(result.port, 0);
}
