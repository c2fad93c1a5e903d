/*
 * Reads, writes and deletes secrets through QtKeychain jobs, which are asynchronous, and presents
 * them as plain calls that return a result. Each operation builds a job and gives it to run_job,
 * which waits in a local event loop until the job finishes or the time runs out. Reads that fail
 * are remembered by id, and remove() leaves those entries alone until a later read gets an answer
 * or a write succeeds. At start-up a probe decides between this store and one held in memory.
 */
#include "ui/services/keychain_store.h"

#include <QEventLoop>
#include <QTimer>
#include <memory>
#include <qt6keychain/keychain.h>

namespace mireldev::ui {

namespace {
const QString kService = QStringLiteral("MirelDev");

enum class Outcome { ok, not_found, failed };

// Runs a job to completion or until the time-out, without blocking the
// caller's thread for longer than that. `on_ok` reads the job's result before
// the job is released. A job that timed out may still finish later: it then
// deletes itself.
template <typename Job, typename OnOk>
Outcome run_job(Job* job, std::chrono::milliseconds timeout, OnOk on_ok) {
    // Without a credential store the job is to fail, not fall back to keeping the secret in plain
    // text.
    job->setInsecureFallback(false);
    // The job must outlive its finished signal, because its error and text are read after the loop
    // ends.
    job->setAutoDelete(false);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool finished = false;
    // `loop` is the context object, so this connection ends when the function returns. A job
    // finishing late cannot reach the local variables captured here.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(static_cast<int>(timeout.count()));
    job->start();
    // A job may finish inside start(). Its quit() would then come before the loop runs and be
    // lost, leaving the loop to wait for the timer. User input is held back so that a click cannot
    // start other work during the wait.
    if (!finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
        return Outcome::failed;
    }
    Outcome o = Outcome::failed;
    if (job->error() == QKeychain::NoError) {
        on_ok(*job);
        o = Outcome::ok;
    } else if (job->error() == QKeychain::EntryNotFound) {
        o = Outcome::not_found;
    }
    job->deleteLater();
    return o;
}

const auto kNothing = [](const auto&) {};
}  // namespace

KeychainSecretStore::KeychainSecretStore(std::chrono::milliseconds job_timeout) : m_timeout(job_timeout) {}

// The key need not exist: "not found" proves that the store answers, and only an error or a
// time-out counts as failure.
bool KeychainSecretStore::probe() {
    auto* job = new QKeychain::ReadPasswordJob(kService);
    job->setKey(QStringLiteral("__probe__"));
    return run_job(job, m_timeout, kNothing) != Outcome::failed;
}

std::optional<std::string> KeychainSecretStore::read(const std::string& id) {
    auto* job = new QKeychain::ReadPasswordJob(kService);
    job->setKey(QString::fromStdString(id));
    std::optional<std::string> result;
    const Outcome o =
        run_job(job, m_timeout, [&](QKeychain::ReadPasswordJob& j) { result = j.textData().toStdString(); });
    // An empty result alone cannot tell "no entry" from "could not read", so the difference is
    // recorded here for remove().
    if (o == Outcome::failed) {
        m_unreadable.insert(id);
    } else {
        m_unreadable.erase(id);
    }
    return result;
}

bool KeychainSecretStore::write(const std::string& id, const std::string& secret) {
    auto* job = new QKeychain::WritePasswordJob(kService);
    job->setKey(QString::fromStdString(id));
    job->setTextData(QString::fromStdString(secret));
    const Outcome o = run_job(job, m_timeout, kNothing);
    if (o == Outcome::ok) m_unreadable.erase(id);
    return o == Outcome::ok;
}

void KeychainSecretStore::remove(const std::string& id) {
    // The caller may have seen an empty value only because the read failed; deleting now would
    // destroy a secret that is still stored.
    if (m_unreadable.count(id)) return;
    auto* job = new QKeychain::DeletePasswordJob(kService);
    job->setKey(QString::fromStdString(id));
    run_job(job, m_timeout, kNothing);
}

bool install_secret_store() {
    auto store = std::make_shared<KeychainSecretStore>();
    if (store->probe()) {
        set_secret_store(store);
        return true;
    }
    set_secret_store(std::make_shared<MemorySecretStore>());
    return false;
}

}  // namespace mireldev::ui
