// The window's side of the assistant: the one dialog and the live state
// summary it sends with each model question.
#include "core/assistant/state_summary.h"
#include "core/util/dates.h"
#include "ui/dialogs/mirel_dialog.h"
#include "ui/grant_app.h"
#include "ui/text_conv.h"

#include <QTabWidget>

namespace mireldev::ui {

// Null until the assistant is first opened, and again if the dialog has been destroyed, since a
// QPointer clears itself.
MirelDialog* GrantApp::mirel_dialog() const { return _mirel_dlg.data(); }

// Builds the dialog on first use and brings the same one back afterwards. The window is its parent
// and so deletes it. The dialog gets a function rather than a text, so each call of it describes
// the window as it is at that moment.
void GrantApp::_ask_mirel() {
    if (!_mirel_dlg)
        _mirel_dlg = new MirelDialog(
            *this, [this] { return _mirel_state(); }, this);
    // show() covers a hidden dialog, raise() one behind other windows, and activateWindow() asks
    // for the keyboard. The input is focused last, once the dialog is visible and has asked to be
    // active.
    _mirel_dlg->show();
    _mirel_dlg->raise();
    _mirel_dlg->activateWindow();
    _mirel_dlg->focus_input();
}

QString GrantApp::_mirel_state() const {
    const std::string tab = tab_title(m_tabs->currentIndex()).trimmed().toStdString();
    const OrgProfile p = profile();
    const LlmSettings s = llm();
    const bool needs_key = ai_needs_key();
    return qs(mirel_state(tab, document().data(), p, s, needs_key, results().size(), local_today()));
}

}  // namespace mireldev::ui
