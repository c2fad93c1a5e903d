#pragma once
// Small helpers shared by the pipeline and guide UI tests; the general ones
// (find, wait_until, settle, sample_profile) live in tests/support.
#include "core/pipeline/deadlines.h"
#include "core/storage/storage.h"
#include "core/util/dates.h"
#include "test_files.h"
#include "ui/dialogs/modal.h"
#include "ui_support.h"

#include <QDialog>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace uitest {

using testsupport::slurp;
using testsupport::write_config;

// "MM/DD/YYYY" of the local date `days` from today.
inline std::string due_in(int days) {
    const auto today = mireldev::local_today();
    const std::chrono::year_month_day d{std::chrono::sys_days{today} + std::chrono::days{days}};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u/%02u/%04d", static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()),
                  static_cast<int>(d.year()));
    return buf;
}

// Runs our own dialogs with `runner` for the life of this object.
class ScopedModalRunner {
public:
    explicit ScopedModalRunner(mireldev::ui::ModalRunner runner)
        : m_previous(mireldev::ui::set_modal_runner(std::move(runner))) {}
    ~ScopedModalRunner() { mireldev::ui::set_modal_runner(std::move(m_previous)); }
    ScopedModalRunner(const ScopedModalRunner&) = delete;
    ScopedModalRunner& operator=(const ScopedModalRunner&) = delete;

private:
    mireldev::ui::ModalRunner m_previous;
};

}  // namespace uitest
