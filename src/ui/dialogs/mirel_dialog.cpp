/*
 * Runs the chat as a list of HTML fragments, m_fragments, from which the transcript is rebuilt
 * after a change. A question enters through _send(), which takes its answer from the library, the
 * built-in guide or a model worker; these routes meet in _answer(), which shows the reply and adds
 * the turn to m_history. The delayed routes carry the value m_chat had when the question was
 * asked, and their answer is dropped if _clear() has raised it since. While a model works,
 * _set_thinking() keeps a placeholder as the last fragment and the input line disabled, and both
 * must be undone together.
 */
#include "ui/dialogs/mirel_dialog.h"

#include "core/library/library.h"
#include "core/util/json.h"
#include "ui/text_conv.h"
#include "workers/mirel_worker.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace mireldev::ui {

namespace {
// thinking() recognises this fragment by the words "Mirel is thinking", so a change of wording
// here has to be made there too, or the placeholder would stay in the transcript.
const char* const THINKING_HTML =
    "<div id='think' style='margin:6px 0;color:#8a94a6;padding-left:13px'><i>Mirel is thinking\u2026</i></div>";
const char* const CHIP_STYLE =
    "QPushButton{text-align:left;padding:6px 10px;border:1px solid #d8dee9;border-radius:14px;background:#f7f9fc;"
    "color:#33415c;}QPushButton:hover{background:#eef2f8;border-color:#b9c4d4;}";
}  // namespace

MirelDialog::MirelDialog(AppContext& ctx, std::function<QString()> state, QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_state(std::move(state)), m_limits(workers::HELP_TIMEOUT) {
    setObjectName("mirelDialog");
    setWindowTitle(QString::fromUtf8("Ask Mirel  \u2014  your guide to MirelDev"));
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setModal(false);
    resize(580, 640);

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(12, 12, 12, 12);
    m_layout->setSpacing(8);

    auto* heading = new QLabel(QString::fromUtf8(
        "<b style='color:#d22630;font-size:15px'>Mirel</b><span style='color:#8a94a6'>  \u00b7  your guide to this "
        "app</span>"));
    heading->setTextFormat(Qt::RichText);
    m_layout->addWidget(heading);

    m_banner = new QLabel;
    m_banner->setObjectName("mirelBanner");
    m_banner->setWordWrap(true);
    m_banner->setTextFormat(Qt::RichText);
    m_banner->setStyleSheet("background:#fff6e5;border:1px solid #f0c987;border-radius:6px;padding:8px;color:#7a5a12;");
    m_banner->hide();
    m_layout->addWidget(m_banner);

    m_view = new QTextBrowser;
    m_view->setObjectName("mirelTranscript");
    // Links are handed over one by one, so only web addresses leave the app.
    m_view->setOpenLinks(false);
    m_view->setOpenExternalLinks(false);
    m_view->setStyleSheet("QTextBrowser{border:1px solid #d8dee9;border-radius:8px;padding:6px;}");
    connect(m_view, &QTextBrowser::anchorClicked, this, &MirelDialog::_on_link);
    m_layout->addWidget(m_view, 1);

    m_chips = new QWidget;
    m_chips->setObjectName("mirelChips");
    auto* grid = new QGridLayout(m_chips);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    for (std::size_t i = 0; i < SUGGESTED.size(); ++i) {
        const QString question = qs(SUGGESTED[i]);
        auto* chip = new QPushButton(question);
        chip->setObjectName(QString("mirelChip%1").arg(i));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(CHIP_STYLE);
        connect(chip, &QPushButton::clicked, this, [this, question] { _send(question); });
        // Two chips to a row: index 3 gives row 3 / 2 = 1 and column 3 % 2 = 1, the right-hand
        // place in the second row.
        grid->addWidget(chip, static_cast<int>(i / 2), static_cast<int>(i % 2));
    }
    m_layout->addWidget(m_chips);

    m_input_row = new QWidget;
    auto* row = new QHBoxLayout(m_input_row);
    row->setContentsMargins(0, 0, 0, 0);
    m_input = new QLineEdit;
    m_input->setObjectName("mirelInput");
    m_input->setPlaceholderText(QString::fromUtf8("Ask me anything about MirelDev\u2026"));
    connect(m_input, &QLineEdit::returnPressed, this, &MirelDialog::_send_typed);
    m_send_btn = new QPushButton("Send");
    m_send_btn->setObjectName("mirelSend");
    // Return in the input line already sends through returnPressed. An auto-default button could
    // become the dialog's default and be clicked by the same key press, which for "Clear chat" and
    // "Close" below would be worse still.
    m_send_btn->setAutoDefault(false);
    connect(m_send_btn, &QPushButton::clicked, this, &MirelDialog::_send_typed);
    row->addWidget(m_input, 1);
    row->addWidget(m_send_btn);
    m_layout->addWidget(m_input_row);

    auto* footer = new QHBoxLayout;
    auto* hint = new QLabel(QString::fromUtf8(
        "<span style='color:#8a94a6;font-size:11px'>Mirel explains the app \u2014 she never submits anything for "
        "you.</span>"));
    hint->setTextFormat(Qt::RichText);
    footer->addWidget(hint);
    footer->addStretch(1);
    auto* clear = new QPushButton("Clear chat");
    clear->setObjectName("mirelClear");
    clear->setFlat(true);
    clear->setAutoDefault(false);
    connect(clear, &QPushButton::clicked, this, &MirelDialog::_clear);
    auto* close_btn = new QPushButton("Close");
    close_btn->setObjectName("mirelClose");
    close_btn->setAutoDefault(false);
    connect(close_btn, &QPushButton::clicked, this, &MirelDialog::close);
    footer->addWidget(clear);
    footer->addWidget(close_btn);
    m_layout->addLayout(footer);

    // These calls come last because they use the finished widgets: the greeting is rendered into
    // m_view, and the focus goes to m_input.
    _refresh_banner();
    _greet();
    focus_input();
}

void MirelDialog::focus_input() { m_input->setFocus(Qt::OtherFocusReason); }

// A failure to read the settings counts as offline, so the question still gets an answer from the
// built-in guide.
bool MirelDialog::_offline() const {
    try {
        return m_ctx.ai_needs_key();
    } catch (...) {
        return true;
    }
}

// Runs at the start, with a question that is sent and after a clear, so a provider chosen in
// Settings meanwhile shows at the next of these, not at once.
void MirelDialog::_refresh_banner() {
    if (_offline()) {
        m_banner->setText(QString::fromUtf8(
            "I\u2019m answering from my built-in guide right now. Pick an AI provider in <b>Settings \u25b8 AI</b> "
            "\u2014 Ollama, Google and Groq all have free options \u2014 and I can answer anything about the app in "
            "your own words."));
        m_banner->show();
    } else {
        m_banner->hide();
    }
    // Once a provider is chosen the offer has served its purpose.
    if (m_settings_btn) m_settings_btn->setVisible(_offline());
}

// Picks the tip by what is missing first: the profile, then the knowledge base. An organization
// name without a mission still gives the profile tip, while either impact figures or background is
// enough for the knowledge base. Both flags start true, so if the profile can't be read the
// greeting is the general one.
void MirelDialog::_greet() {
    bool set_up = true;
    bool has_kb = true;
    try {
        const OrgProfile p = m_ctx.profile();
        set_up = !p.org.empty() && !p.mission.empty();
        has_kb = !p.impact_stats.empty() || !p.background.empty();
    } catch (...) {
    }
    QString tip;
    if (!set_up) {
        tip = QString::fromUtf8(
            "It looks like your organization profile isn\u2019t filled in yet \u2014 that\u2019s step one, in "
            "<b>Settings</b>. Ask me about it, or pick a question below.");
    } else if (!has_kb) {
        tip = QString::fromUtf8(
            "Your profile is set up. The next thing worth doing is the <b>Knowledge Base</b> in Settings \u2014 "
            "it\u2019s what makes AI drafts come back complete instead of full of blanks. Ask me about it below.");
    } else {
        tip = QString::fromUtf8(
            "You\u2019re set up, so ask me anything \u2014 finding grants, writing a draft, deadlines, the Capital "
            "Model, or just \u201cwhat should I do next?\u201d");
    }
    _add_mirel(QString::fromUtf8("<p style='margin:6px 0'>Hello \U0001F44B I\u2019m Mirel. %1</p>").arg(tip));
}

void MirelDialog::_send_typed() { _send(m_input->text()); }

void MirelDialog::_send(const QString& text) {
    const QString question = text.trimmed();
    // The busy test covers the model worker. It does not hold back a question sent during the
    // short offline pause, which gets a timer of its own.
    if (question.isEmpty() || m_worker.busy()) return;
    m_input->clear();
    m_chips->hide();
    _add_user(question);
    _refresh_banner();
    // An answer that arrives after "Clear chat" belongs to a conversation that is gone.
    const int chat = m_chat;
    // Questions about the library's text are answered from it, on this
    // machine, with or without a model.
    if (const auto topic = library_question_topic(question.toStdString())) {
        // With no library to read, the question goes on to the guide or the model like any other.
        if (Library* library = m_ctx.library()) {
            _answer(qs(library_answer(*library, *topic)), question);
            return;
        }
    }
    if (_offline()) {
        // A short pause, so the answer reads as a reply rather than an echo.
        auto* pause = new QTimer(this);
        pause->setSingleShot(true);
        connect(pause, &QTimer::timeout, this, [this, question, chat, pause] {
            pause->deleteLater();
            // Asked in chat 0 and cleared before the timer fires, m_chat is 1, so 0 == 1 fails and
            // nothing is added to the new chat.
            if (chat == m_chat) _answer(qs(offline_answer(question.toStdString())), question);
        });
        pause->start(120);
        return;
    }
    _set_thinking(true);
    QString state;
    try {
        // An empty function would throw when called. The summary is optional: without it, or when
        // building it fails, the question goes out with an empty state.
        if (m_state) state = m_state();
    } catch (...) {
        state.clear();
    }
    // m_history holds finished turns, since _answer() adds a question together with its answer.
    // The current question is therefore not in it and is passed separately.
    m_ctx.workers().start_wired<workers::MirelWorker>(
        &m_worker, m_ctx.service_hosts(),
        [this, question, chat](workers::MirelWorker* worker, QObject* sink) {
            WorkerRegistry::on_outcome(worker, sink, &m_worker, &workers::MirelWorker::finished_ok,
                                       [this, question, chat](const QString& answer) {
                                           if (chat == m_chat) _answer(answer, question);
                                       });
        },
        m_ctx.llm(), question, m_history, state, m_limits);
}

void MirelDialog::_answer(const QString& answer, const QString& question) {
    // A disabled input marks a model question in progress; library and guide answers find it
    // enabled and skip this. The placeholder must go before the answer is added, because
    // thinking() looks at the last fragment and would no longer find it.
    if (!m_input->isEnabled()) _set_thinking(false);
    _add_mirel(qs(to_html(answer.toStdString())));
    // The history keeps the plain text, not the HTML that is shown, because it is what later model
    // calls receive.
    m_history.push_back({question.toStdString(), answer.toStdString()});
    if (_offline()) _offer_settings();
}

void MirelDialog::_add_user(const QString& text) {
    QString body = qs(to_html(text.toStdString()));
    // Paragraph tags are taken out so that the text stays inside the inline bubble. The opening
    // tag is matched by its exact text, so one with a different style would not be removed.
    body.remove("<p style='margin:6px 0'>").remove("</p>");
    m_fragments << QString(
                       "<div style='margin:10px 0 2px 0;text-align:right'><span style='display:inline-block;"
                       "background:#eef2f8;border-radius:10px;padding:6px 10px;color:#33415c'>%1</span></div>")
                       .arg(body);
    _render();
}

// The HTML is inserted as it stands, so callers pass their own markup or text that has been
// through to_html().
void MirelDialog::_add_mirel(const QString& html) {
    m_fragments << QString(
                       "<table cellspacing='0' cellpadding='0' width='100%' style='margin:6px 0 12px 0'><tr>"
                       "<td width='3' style='background-color:#d22630'></td><td width='10'></td><td>%1</td></tr>"
                       "</table>")
                       .arg(html);
    _render();
}

void MirelDialog::_render() {
    // The fixed dark text would vanish on the dark theme's transcript, so the
    // base colour follows the theme; bubbles keep their own contrast.
    const bool dark = json_bool(m_ctx.document().data(), "dark");
    // The colour is filled in before the fragments are joined on; done afterwards, arg() would
    // also replace a "%1" that someone typed in the chat.
    m_view->setHtml(QString("<div style='font-family:Segoe UI,Arial,sans-serif;font-size:13px;color:%1'>")
                        .arg(dark ? "#e6edf3" : "#22303f") +
                    m_fragments.join(QString()) + "</div>");
    // setHtml() replaces the whole document and loses the scroll position, so the view is moved
    // back to the newest message.
    m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
}

QString MirelDialog::transcript_html() const { return m_fragments.join(QString()); }

bool MirelDialog::thinking() const {
    return !m_fragments.isEmpty() && m_fragments.last().contains("Mirel is thinking");
}

void MirelDialog::_set_thinking(bool on) {
    if (on) {
        m_fragments << QString::fromUtf8(THINKING_HTML);
    } else if (thinking()) {
        m_fragments.removeLast();
    }
    _render();
    m_input->setEnabled(!on);
    m_send_btn->setEnabled(!on);
    m_send_btn->setText(on ? QString::fromUtf8("\u2026") : QString("Send"));
    // Disabling the input took its focus away. It can be given back only now, as a disabled widget
    // does not accept focus.
    if (!on) focus_input();
}

void MirelDialog::_offer_settings() {
    // _clear() leaves this flag set, so there is one button for the dialog's life, and
    // _refresh_banner() shows or hides it afterwards.
    if (m_settings_offered) return;
    m_settings_offered = true;
    m_settings_btn = new QPushButton("Open Settings to choose an AI provider");
    m_settings_btn->setObjectName("mirelOpenSettings");
    m_settings_btn->setCursor(Qt::PointingHandCursor);
    m_settings_btn->setAutoDefault(false);
    connect(m_settings_btn, &QPushButton::clicked, this, &MirelDialog::_open_settings);
    // Places the button directly above the input row: that row is at index 4 after heading,
    // banner, transcript and chips, so the button takes 4 and the row moves to 5.
    m_layout->insertWidget(m_layout->indexOf(m_input_row), m_settings_btn);
}

void MirelDialog::_open_settings() {
    m_ctx.open_settings();
    if (QWidget* main = parentWidget() ? parentWidget()->window() : nullptr) {
        main->raise();
        main->activateWindow();
    }
}

void MirelDialog::_clear() {
    // A pending answer is discarded, and the next question may go at once.
    ++m_chat;
    m_worker.release_if(m_worker.get());
    // Emptying the fragments would remove the placeholder but leave the input disabled, so the
    // thinking state is ended properly first.
    if (!m_input->isEnabled()) _set_thinking(false);
    m_history.clear();
    // No render is needed here, since _greet() adds a fragment and redraws the transcript.
    m_fragments.clear();
    m_chips->show();
    _refresh_banner();
    _greet();
}

void MirelDialog::_on_link(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == "http" || scheme == "https") m_ctx.desktop().open_url(url.toString());
}

// Gives a running worker up to two seconds, during which the interface stands still, then hides
// the dialog whether or not it has finished. Ignoring the event keeps the dialog and its
// conversation, and m_chat is unchanged, so a late answer still belongs to this chat.
void MirelDialog::closeEvent(QCloseEvent* event) {
    if (QThread* worker = m_worker.get()) worker->wait(2000);
    event->ignore();
    hide();
}

// Escape arrives here, and QDialog's own version would hide the dialog without passing through
// closeEvent(). That handler does not call the base class, which would call reject() again.
void MirelDialog::reject() { close(); }

}  // namespace mireldev::ui
