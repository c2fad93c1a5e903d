#include "ui/document/document.h"

#include "core/storage/storage.h"

#include <QTimer>
#include <utility>

namespace mireldev::ui {

namespace {
constexpr int CAPITAL_SAVE_DELAY_MS = 500;
}  // namespace

Document::Document(Json doc, Writer writer, QObject* parent)
    : QObject(parent),
      DocumentModel(std::move(doc)),
      m_writer(writer ? std::move(writer) : Writer([](const Json& d) { return save_config(d); })),
      m_idle_save(new QTimer(this)),
      m_capital_save(new QTimer(this)) {
    // A zero timer runs once the events already queued are handled: every
    // change made in answer to one user action lands in one write.
    m_idle_save->setSingleShot(true);
    m_idle_save->setInterval(0);
    connect(m_idle_save, &QTimer::timeout, this, &Document::flush);
    m_capital_save->setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the save waits the full delay.
    m_capital_save->setTimerType(Qt::PreciseTimer);
    m_capital_save->setInterval(CAPITAL_SAVE_DELAY_MS);
    connect(m_capital_save, &QTimer::timeout, this, &Document::flush);
}

Document::~Document() {
    if (m_unsaved) m_writer(data());
}

void Document::changed(const ChangeEvent& event) {
    if (event.keys_only) {
        emit section_changed(event);
        return;
    }
    m_unsaved = true;
    if (event.typing) {
        // Unless another change writes it sooner.
        if (!m_idle_save->isActive()) m_capital_save->start();
    } else {
        m_capital_save->stop();
        m_idle_save->start();
    }
    emit section_changed(event);
}

bool Document::flush() {
    m_idle_save->stop();
    m_capital_save->stop();
    if (!m_unsaved) return true;
    ++m_writes;
    // Cleared first: a change made while the file is written (by whatever
    // the write runs) stays unsaved and asks for a write of its own.
    m_unsaved = false;
    if (m_writer(data())) {
        m_failing = false;
        return !m_unsaved;
    }
    m_unsaved = true;
    // Said once; the next change tries again.
    if (!m_failing) {
        m_failing = true;
        emit save_failed(QString::fromUtf8("\u26a0  Could not save your changes: the data file could not be written."));
    }
    return false;
}

}  // namespace mireldev::ui
