/*
 * Sets up a controller whose account files live in a temporary folder, sends every message,
 * question, choice and PIN prompt of the program to the test, and opens the settings dialog on
 * that controller. SetUp installs the hooks and builds the controller. A test adds accounts, then
 * calls openDialog, which saves the settings and shows the dialog. Helpers find widgets by object
 * name or caption and drive them as a user would. Prompts are recorded in messages, questions and
 * pinAsks, and answered by answerQuestion and typePin. TearDown frees the dialog first, waits for
 * the controller's work to end, then drops the controller and the hooks.
 */
#pragma once

#include "fake_thread.h"
#include "kavro_base.h"
#include "languages.h"
#include "pin_prompt.h"
#include "quib.h"
#include "settings_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

// A controller with its files in a folder of its own, the window's prompts
// answered by the test, and the settings dialog on it.
class DialogTestBase : public ::testing::Test
{
protected:
    // One PIN prompt as the test saw it; text stays empty for the window's own prompt.
    struct PinAsk
    {
        QString title;
        QString text;
    };

    void SetUp() override
    {
        // The controller's account files go into this folder, so without it the test cannot run.
        ASSERT_TRUE(folder.isValid());
        kavro::loadLanguage(QStringLiteral("en"));
        kavro::setCurrentLanguage(QStringLiteral("en"));
        kavro::MessageHooks hooks;
        hooks.showMessage = [this](const QString &, const QString &m) { messages << m; };
        hooks.askQuestion = [this](const QString &, const QString &m) {
            questions << m;
            return answerQuestion(m);
        };
        // A choice is recorded with the questions and always answered with false.
        hooks.askChoice = [this](const QString &m, const QString &, const QString &,
                                 const QString &) {
            questions << m;
            return false;
        };
        // The window's PIN prompt: it starts empty; the test types or cancels.
        hooks.askPIN = [this](const QString &title,
                              const std::function<bool(const QString &)> &check) {
            return answerPin(title, QString(), check);
        };
        kavro::setMessageHooks(hooks);
        // Both prompt kinds go through answerPin, so pinAsks holds every prompt in the order
        // asked.
        kavro::setTitledPinPrompt([this](const QString &title, const QString &text,
                                         const std::function<bool(const QString &)> &check) {
            return answerPin(title, text, check);
        });
        quib = std::make_unique<TQuib>();
        quib->accountFolder = folder.path();
        // One second to connect and two to read keep a device that never answers from holding a
        // test long.
        quib->kavroConnector->connectTimeoutMs = 1000;
        quib->kavroConnector->readTimeoutMs = 2000;
        settingsPath = folder.filePath(QStringLiteral("settings.xcf"));
    }

    void TearDown() override
    {
        // The dialog was built on *quib, so it goes before the controller does.
        dialog.reset();
        // Checks and web calls a test left running end first: a worker let go
        // while it still sets up TLS must not outlive the process's TLS backend.
        waitFor([this] { return quib->requestsInFlight() == 0 && quib->httpCallCount() == 0; },
                5000);
        quib.reset();
        kavro::setTitledPinPrompt(nullptr);
        kavro::setMessageHooks({});
    }

    // Records the prompt, then gives typePin's text for the title to check. The result is true
    // only when a PIN was typed and check accepts it. An unset typePin or a nullopt acts as a
    // cancelled prompt.
    bool answerPin(const QString &title, const QString &text,
                   const std::function<bool(const QString &)> &check)
    {
        pinAsks.append({title, text});
        const std::optional<QString> typed = typePin ? typePin(title) : std::nullopt;
        return typed && check && check(*typed);
    }

    // The account list of the controller, written to the settings file.
    void addAccount(const QString &name, const QString &user = QStringLiteral("user"))
    {
        // Each account points to loopback port 9 with a fixed password; only the name and user
        // vary.
        auto a = std::make_unique<TkavroSettings>();
        a->Accountname = name;
        a->Username = user;
        a->Password = QStringLiteral("secret-password");
        a->LocalHost = QStringLiteral("127.0.0.1");
        a->LocalPort = 9;
        quib->data.accounts.push_back(std::move(a));
    }

    void openDialog()
    {
        // The file is written before the dialog exists, so it already holds the accounts the test
        // added.
        quib->saveSettings(settingsPath);
        dialog = std::make_unique<TkavroSettingsDialog>(*quib);
        // Sixty seconds keeps these timers from running out within a test.
        dialog->checkDoneAfterSuccessMs = 60000;
        dialog->checkDoneAfterAllMs = 60000;
        QObject::connect(dialog.get(), &TkavroSettingsDialog::finished,
                         [this](int r) { finishedWith << r; });
        dialog->resize(dialog->sizeHint());
        dialog->show();
        dialog->Init();
    }

    template <typename T = QWidget>
    T *child(const char *name) const
    {
        // Looks up the object name; a missing widget fails the test but still returns null, which
        // the caller must not use.
        T *w = dialog->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // A button or check box found by its caption, as automation finds it.
    QAbstractButton *button(const QString &caption) const
    {
        // The caption must match exactly and the button must be visible within the dialog; the
        // first such button is returned.
        for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
            if (b->text() == caption && b->isVisibleTo(dialog.get()))
                return b;
        ADD_FAILURE() << "no button " << caption.toStdString();
        return nullptr;
    }
    void click(const QString &caption)
    {
        if (QAbstractButton *b = button(caption))
            b->click();
    }
    // Select all and one Backspace clear the edit, then the text goes in key by key, so the edit's
    // key handling sees each key as a user's.
    void type(const char *edit, const QString &text)
    {
        QLineEdit *e = child<QLineEdit>(edit);
        e->setFocus();
        e->selectAll();
        if (!e->text().isEmpty())
            QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, text);
    }
    QString label(const char *name) const { return child<QLabel>(name)->text(); }
    TkavroSettings &account(int i) const { return *quib->data.accounts[size_t(i)]; }
    int accountCount() const { return int(quib->data.accounts.size()); }

    // Eight seconds unless the caller gives another limit.
    static bool waitFor(const std::function<bool()> &done, int ms = 8000)
    {
        return FakeThread::waitUntil(done, ms);
    }

    QTemporaryDir folder;
    QString settingsPath;
    std::unique_ptr<TQuib> quib;
    std::unique_ptr<TkavroSettingsDialog> dialog;
    QStringList messages;
    QStringList questions;
    // Every question is answered yes unless a test replaces this.
    std::function<bool(const QString &)> answerQuestion = [](const QString &) { return true; };
    QList<PinAsk> pinAsks;
    // Left unset, every PIN prompt counts as cancelled.
    std::function<std::optional<QString>(const QString &title)> typePin;
    QList<int> finishedWith;
};
