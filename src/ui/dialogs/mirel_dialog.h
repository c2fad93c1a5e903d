#pragma once
// "Ask Mirel": a non-modal chat beside the main window that explains the
// application. With no usable model it answers from the built-in FAQ and
// offers, once, to open Settings; with one, each question goes to the model
// with the recent conversation and a live summary of the user's state. The
// window keeps one dialog for the whole run: closing only hides it, so the
// conversation is there when it opens again. Model and user text are always
// shown escaped; links open only when they are web addresses.
#include "core/ai/llm_client.h"
#include "core/assistant/assistant.h"
#include "ui/app_context.h"
#include "ui/services/worker_registry.h"

#include <QDialog>
#include <QStringList>
#include <functional>
#include <vector>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextBrowser;
class QVBoxLayout;
class QWidget;

namespace mireldev::ui {

class MirelDialog final : public QDialog {
    Q_OBJECT
public:
    // `state` gives the live state summary for each model question.
    MirelDialog(AppContext& ctx, std::function<QString()> state, QWidget* parent = nullptr);

    // Sends a question: a suggested one, or the input line.
    void _send(const QString& text);
    void _send_typed();
    // Shows an answer and records the turn.
    void _answer(const QString& answer, const QString& question);
    void _clear();
    // True when no usable provider is configured.
    bool _offline() const;
    // Puts the focus in the input line.
    void focus_input();

    // The time limits of the model call; tests shorten them.
    void set_time_limits(LlmTimeouts limits) { m_limits = limits; }

    const std::vector<Turn>& history() const { return m_history; }
    QString transcript_html() const;
    bool thinking() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void _add_user(const QString& text);
    void _add_mirel(const QString& html);
    void _render();
    void _set_thinking(bool on);
    void _refresh_banner();
    void _greet();
    void _offer_settings();
    void _open_settings();
    void _on_link(const QUrl& url);

    AppContext& m_ctx;
    std::function<QString()> m_state;
    LlmTimeouts m_limits;
    std::vector<Turn> m_history;
    QStringList m_fragments;
    WorkerSlot m_worker;
    // Counts "Clear chat"s, so that an answer to a cleared chat is dropped.
    int m_chat = 0;
    bool m_settings_offered = false;

    QVBoxLayout* m_layout = nullptr;
    QLabel* m_banner = nullptr;
    QTextBrowser* m_view = nullptr;
    QWidget* m_chips = nullptr;
    QWidget* m_input_row = nullptr;
    QLineEdit* m_input = nullptr;
    QPushButton* m_send_btn = nullptr;
    QPushButton* m_settings_btn = nullptr;
};

}  // namespace mireldev::ui
