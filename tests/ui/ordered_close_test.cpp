// The close runs in a fixed order: results muted and workers cancelled, open
// edits committed, changed keys stored, the document written. The key store
// runs nested event loops, so whatever a worker sends while it writes must
// reach nothing, and a worker that outlives the window must touch nothing
// of it.
#include "core/storage/secret_store.h"
#include "core/storage/storage.h"
#include "scripted_services.h"
#include "test_files.h"
#include "ui/application.h"
#include "ui/grant_app.h"
#include "ui_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

using namespace mireldev;

namespace {

// A credential store whose every write runs the event loop for a while, as
// a real store's job does, and says when the first write began.
class SpinningSecretStore final : public SecretStore {
public:
    bool persistent() const override { return true; }
    std::optional<std::string> read(const std::string& id) override { return m_keys.read(id); }
    bool write(const std::string& id, const std::string& secret) override {
        *writing = true;
        QElapsedTimer spin;
        spin.start();
        while (spin.elapsed() < 150) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return m_keys.write(id, secret);
    }
    void remove(const std::string& id) override { m_keys.remove(id); }

    std::shared_ptr<std::atomic_bool> writing = std::make_shared<std::atomic_bool>(false);

private:
    MemorySecretStore m_keys;
};

// Reports as soon as the key store starts writing, then holds its thread
// until it is cancelled or let go. With `obey` false it ignores the cancel.
class LateWorker : public QThread {
    Q_OBJECT
public:
    LateWorker(std::shared_ptr<std::atomic_bool> go, std::shared_ptr<std::atomic_bool> hold, bool obey,
               const Json& /*service_hosts*/, std::shared_ptr<std::atomic_bool> cancel)
        : m_go(std::move(go)), m_hold(std::move(hold)), m_obey(obey), m_cancel(std::move(cancel)) {}

signals:
    void log(const QString& line);
    void finished_ok(const QString& text);
    void failed(const QString& message);

protected:
    void run() override {
        bool sent = false;
        while (*m_hold && !(m_obey && *m_cancel)) {
            if (!sent && *m_go) {
                emit finished_ok("late");
                sent = true;
            }
            QThread::msleep(2);
        }
        if (!sent) emit finished_ok("late");
    }

private:
    std::shared_ptr<std::atomic_bool> m_go;
    std::shared_ptr<std::atomic_bool> m_hold;
    bool m_obey;
    std::shared_ptr<std::atomic_bool> m_cancel;
};

class OrderedCloseTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = std::make_shared<SpinningSecretStore>();
        set_secret_store(store);
        Json doc = Json::object();
        doc["onboarded"] = true;
        doc["provider"] = "groq";
        ASSERT_TRUE(save_config(doc));
    }
    void TearDown() override { set_secret_store(nullptr); }

    std::shared_ptr<SpinningSecretStore> store;
};

}  // namespace

// A result sent while a key is being stored at the close opens no box and
// changes nothing: results were muted before the first key was written.
TEST_F(OrderedCloseTest, AResultDuringTheKeyStoreWriteOpensNothingAndHarmsNothing) {
    auto hold = std::make_shared<std::atomic_bool>(true);
    int delivered = 0;
    {
        testsupport::AppHarness h;
        uitest::find<QLineEdit>(h.app.get(), "apikey_input")->setText("gsk_TYPED");
        ui::GrantApp* window = h.app.get();
        h.app->workers().start<LateWorker>(nullptr, Json(),
                                           {{},
                                            [&, window](const QString&) {
                                                ++delivered;
                                                window->dialogs().information("Late", "a result after the close began");
                                                // A handler that changes the keys while the store walks them.
                                                Json providers = window->document().data()["providers"];
                                                for (int i = 0; i < 50; ++i)
                                                    providers["extra" + std::to_string(i)] = {{"api_key", "k"}};
                                                window->document().set_ai_settings("groq", providers);
                                            },
                                            {}},
                                           store->writing, hold, true);
        h.app->close();
        EXPECT_TRUE(*store->writing) << "the typed key was stored at the close";
        EXPECT_EQ(delivered, 0);
        EXPECT_EQ(h.state->count("information"), 0);
    }
    *hold = false;
    ASSERT_TRUE(ui::WorkerRegistry::wait_for_all(std::chrono::seconds(10)));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(store->read("groq").value_or(""), "gsk_TYPED");
    const Json saved = uitest::saved_config();
    EXPECT_FALSE(saved["providers"].contains("extra0"));
    EXPECT_EQ(testsupport::slurp(CONFIG_PATH()).find("gsk_TYPED"), std::string::npos);
}

// A worker that ignores its cancel is cut loose at the close; when it ends,
// after the window is gone, its result reaches nothing.
TEST_F(OrderedCloseTest, AWorkerThatOutlivesTheWindowTouchesNothingOfIt) {
    auto hold = std::make_shared<std::atomic_bool>(true);
    auto never = std::make_shared<std::atomic_bool>(false);
    int delivered = 0;
    {
        testsupport::AppHarness h;
        ui::GrantApp* window = h.app.get();
        h.app->workers().start<LateWorker>(nullptr, Json(),
                                           {{},
                                            [&, window](const QString& text) {
                                                ++delivered;
                                                window->log(text);
                                            },
                                            {}},
                                           never, hold, false);
        h.app->close();
        EXPECT_EQ(h.app->workers().running(), 1u) << "cut loose, still running";
    }
    // The window and its services are gone; now the worker reports.
    *hold = false;
    ASSERT_TRUE(ui::WorkerRegistry::wait_for_all(std::chrono::seconds(10)));
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(delivered, 0);
}

// The services outlive the window: a window closed over them hands them the
// last write, and they keep the document for whatever still runs after it.
TEST_F(OrderedCloseTest, TheServicesOutliveTheWindowAndHoldTheLastWrite) {
    ui::Application services;
    {
        ui::GrantApp window(
            std::make_unique<testsupport::ScriptedDialogs>(std::make_shared<testsupport::ScriptState>()),
            std::make_unique<testsupport::ScriptedDesktop>(std::make_shared<testsupport::ScriptState>()),
            ui::GrantAppOptions{false}, nullptr, &services);
        window.document().add_record(Section::pipeline, Json{{"Title", "Kept"}, {"Funder", "F"}});
        window.close();
        EXPECT_TRUE(services.shut());
        EXPECT_FALSE(services.document().unsaved());
    }
    EXPECT_EQ(load_config()["pipeline"][0]["Title"], "Kept");
    EXPECT_EQ(services.document().records(Section::pipeline).size(), 1u);
}

#include "ordered_close_test.moc"
