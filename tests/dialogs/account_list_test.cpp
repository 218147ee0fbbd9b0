// The account list of the settings: reordering and removing move the
// accounts' files with them; the last account is replaced, never lost.
#include "app_config.h"
#include "device_search.h"
#include "dialog_test_support.h"
#include "status_cache.h"

#include <QDir>
#include <QFile>

namespace {

// Each account owns one file per prefix, named prefix + account index + ".xcf". For example,
// "layouts." with account 2 gives "layouts.2.xcf".
const char *const kPrefixes[] = {"components.", "layouts.", "alerts."};

class AccountListTest : public DialogTestBase
{
protected:
    // The status cache is cleared on both ends, and the discovery result is reset in TearDown, so
    // that entries and results from one test cannot reach another.
    void SetUp() override
    {
        DialogTestBase::SetUp();
        TkavroStatusCache::instance().clear();
    }
    void TearDown() override
    {
        DialogTestBase::TearDown();
        TkavroStatusCache::instance().clear();
        kavro::setDiscoveryResult({});
    }

    // For example, "alerts." and account 1 give "alerts.1.xcf" inside the test folder.
    QString filePath(const char *prefix, int account) const
    {
        return folder.filePath(QString::fromLatin1(prefix) + QString::number(account) +
                               QStringLiteral(".xcf"));
    }
    // Every file of an account holds the account's name.
    void addAccountWithFiles(const QString &name)
    {
        addAccount(name);
        const int i = accountCount() - 1;
        for (const char *prefix : kPrefixes) {
            QFile f(filePath(prefix, i));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(name.toUtf8());
        }
        TkavroStatusCache::instance().setString(QStringLiteral("%1.5.I1").arg(i),
                                                QStringLiteral("on"));
    }
    // The name in the files of an account number; empty when they are gone.
    QString filesOf(int account) const
    {
        QString seen;
        for (const char *prefix : kPrefixes) {
            QFile f(filePath(prefix, account));
            const QString text = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll())
                                                             : QStringLiteral("<none>");
            if (prefix != kPrefixes[0] && text != seen)
                return QStringLiteral("<mixed>");
            seen = text;
        }
        return seen;
    }
    QStringList names() const
    {
        QStringList out;
        for (const auto &a : quib->data.accounts)
            out << a->Accountname;
        return out;
    }
    int selectedRow() const { return child<QListWidget>("settingsLV")->currentRow(); }
    void select(int row) { child<QListWidget>("settingsLV")->setCurrentRow(row); }
    bool cached(int account) const
    {
        return TkavroStatusCache::instance().contains(QStringLiteral("%1.5.I1").arg(account));
    }
};

} // namespace

// Traced: with A, B, C, selecting row 1 and pressing Up gives B, A, C. The files of numbers 0 and
// 1 swap with their accounts, the cached values of those two numbers are dropped, and number 2
// keeps its own. The selection and the active account number follow B to 0.
TEST_F(AccountListTest, ReorderingSwapsTheFilesAndDropsTheCachedValues)
{
    for (const char *n : {"A", "B", "C"})
        addAccountWithFiles(QString::fromLatin1(n));
    openDialog();

    select(1);
    click(QStringLiteral("\u2191"));
    EXPECT_EQ(names(), (QStringList{"B", "A", "C"}));
    EXPECT_EQ(filesOf(0), QStringLiteral("B"));
    EXPECT_EQ(filesOf(1), QStringLiteral("A"));
    EXPECT_EQ(filesOf(2), QStringLiteral("C"));
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_EQ(quib->data.accountnr, 0);
    EXPECT_FALSE(cached(0));
    EXPECT_FALSE(cached(1));
    EXPECT_TRUE(cached(2));
    EXPECT_TRUE(dialog->NeedToReloadLayoutAndSaveSettings);
    EXPECT_FALSE(child<QPushButton>("UpButton")->isEnabled());

    // The first account cannot go further up: it stays selected.
    dialog->UpButtonClick();
    EXPECT_EQ(names(), (QStringList{"B", "A", "C"}));
    EXPECT_EQ(selectedRow(), 0);

    // Row 1 now holds A. Down moves it to the end, so the Down button becomes disabled.
    select(1);
    click(QStringLiteral("\u2193"));
    EXPECT_EQ(names(), (QStringList{"B", "C", "A"}));
    EXPECT_EQ(filesOf(1), QStringLiteral("C"));
    EXPECT_EQ(filesOf(2), QStringLiteral("A"));
    EXPECT_EQ(selectedRow(), 2);
    EXPECT_FALSE(child<QPushButton>("DownButton")->isEnabled());
    EXPECT_EQ(child<QLineEdit>("AccountNameEdit")->text(), QStringLiteral("A"));
}

TEST_F(AccountListTest, RemovingBubblesTheAccountToTheEndAndRemovesItsFiles)
{
    for (const char *n : {"A", "B", "C"})
        addAccountWithFiles(QString::fromLatin1(n));
    openDialog();

    // Refusing the confirmation must leave accounts and files untouched. The questions list
    // records each text asked.
    answerQuestion = [](const QString &) { return false; };
    click(QStringLiteral("-"));
    EXPECT_EQ(names(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(questions, QStringList{"Are you sure you want to remove this account?"});

    answerQuestion = [](const QString &) { return true; };
    // Removing row 0 (A) shifts B and C down to numbers 0 and 1 together with their files. No
    // files remain under number 2.
    click(QStringLiteral("-"));
    EXPECT_EQ(names(), (QStringList{"B", "C"}));
    EXPECT_EQ(filesOf(0), QStringLiteral("B"));
    EXPECT_EQ(filesOf(1), QStringLiteral("C"));
    EXPECT_EQ(filesOf(2), QStringLiteral("<none>"));
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_EQ(child<QListWidget>("settingsLV")->count(), 2);
    EXPECT_TRUE(dialog->NeedToReloadLayoutAndSaveSettings);
}

// Removing the only account does not leave the list empty. It is replaced by "New account", filled
// from the discovery result: local host, remote host, and 8443 as the local port. Because 8443 is
// not 2199, the edit shows the port.
TEST_F(AccountListTest, RemovingTheOnlyAccountLeavesANewAccount)
{
    addAccountWithFiles(QStringLiteral("Only"));
    kavro::setDiscoveryResult(
        {true, QStringLiteral("192.168.1.20"), QStringLiteral("home.example.net"), 8443});
    openDialog();
    click(QStringLiteral("-"));
    ASSERT_EQ(accountCount(), 1);
    EXPECT_EQ(account(0).Accountname, QStringLiteral("New account"));
    EXPECT_EQ(account(0).Username, QString());
    EXPECT_EQ(account(0).LocalHost, QStringLiteral("192.168.1.20"));
    EXPECT_EQ(account(0).RemoteHost, QStringLiteral("home.example.net"));
    EXPECT_EQ(account(0).LocalPort, 8443);
    EXPECT_EQ(child<QLineEdit>("IPEdit")->text(), QStringLiteral("192.168.1.20:8443"));
    EXPECT_EQ(filesOf(0), QStringLiteral("<none>"));
    EXPECT_EQ(child<QListWidget>("settingsLV")->item(0)->text(), QStringLiteral("New account"));
}

// Selecting another row with unapplied edits asks first. A refusal puts the selection back and
// keeps the typed text.
TEST_F(AccountListTest, LeavingUnappliedEditsAsksFirst)
{
    addAccountWithFiles(QStringLiteral("A"));
    addAccountWithFiles(QStringLiteral("B"));
    openDialog();
    type("UsernameEdit", QStringLiteral("somebody"));

    answerQuestion = [](const QString &) { return false; };
    select(1);
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_EQ(child<QLineEdit>("UsernameEdit")->text(), QStringLiteral("somebody"));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(
        questions[0],
        QStringLiteral(
            "Settings have changed, are you sure to continue without applying these changed?"));

    // Agreeing moves the selection and the active account number to row 1 and discards the typed
    // user name.
    answerQuestion = [](const QString &) { return true; };
    select(1);
    EXPECT_EQ(selectedRow(), 1);
    EXPECT_EQ(account(0).Username, QStringLiteral("user")); // not applied
    EXPECT_EQ(quib->data.accountnr, 1);
}

// The setting reads true before the dialog has ever written it. Once unchecked and confirmed with
// OK, it stays false when read back and when the dialog opens again.
TEST_F(AccountListTest, DesktopNotificationsAreOnUntilTurnedOff)
{
    addAccountWithFiles(QStringLiteral("A"));
    EXPECT_TRUE(TkavroConfig::desktopNotifications());
    openDialog();
    QCheckBox *box = child<QCheckBox>("NotificationsCB");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isChecked());
    box->setChecked(false);
    dialog->OKClick();
    EXPECT_FALSE(TkavroConfig::desktopNotifications());
    openDialog();
    EXPECT_FALSE(child<QCheckBox>("NotificationsCB")->isChecked());
}
