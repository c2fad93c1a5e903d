// The window's side of the assistant: the one dialog and the live state
// summary it sends with each model question.
#include "core/ai/providers.h"
#include "core/pipeline/deadlines.h"
#include "core/pipeline/pipeline.h"
#include "core/util/json.h"
#include "ui/dialogs/mirel_dialog.h"
#include "ui/grant_app.h"
#include "ui/tabs/settings_tab.h"
#include "ui/text_conv.h"

#include <QTabWidget>
#include <cstdio>

namespace mireldev::ui {

MirelDialog* GrantApp::mirel_dialog() const { return _mirel_dlg.data(); }

void GrantApp::_ask_mirel() {
    if (!_mirel_dlg)
        _mirel_dlg = new MirelDialog(
            *this, [this] { return _mirel_state(); }, this);
    _mirel_dlg->show();
    _mirel_dlg->raise();
    _mirel_dlg->activateWindow();
    _mirel_dlg->focus_input();
}

namespace {
// Runs one item; a failing item is simply left out.
template <class F>
void item(QStringList& lines, F&& compute) {
    try {
        for (const QString& line : compute()) lines << "- " + line;
    } catch (...) {
    }
}
}  // namespace

QString GrantApp::_mirel_state() const {
    QStringList lines;
    item(lines, [&] { return QStringList{"Tab they are looking at: " + tab_title(m_tabs->currentIndex()).trimmed()}; });
    item(lines, [&] {
        const OrgProfile p = profile();
        QStringList out;
        if (!p.org.empty() && !p.mission.empty()) {
            out << "Organization profile: filled in (" + qs(p.org) + (p.location.empty() ? "" : ", " + qs(p.location)) +
                       ")";
        } else {
            out << QString::fromUtf8("Organization profile: NOT filled in yet \u2014 this is step one");
        }
        if (!p.impact_stats.empty() || !p.background.empty()) {
            out << "Knowledge Base: has content, so AI drafts can be complete";
        } else {
            out << QString::fromUtf8(
                "Knowledge Base: EMPTY \u2014 AI drafts will come back with [bracketed] gaps until it is filled in");
        }
        return out;
    });
    item(lines, [&] {
        const LlmSettings s = llm();
        const QString name = qs(short_name(provider_spec(s.provider, service_hosts())));
        if (ai_needs_key()) {
            return QStringList{QString::fromUtf8("AI provider: %1 chosen but NO key set \u2014 AI features are blocked "
                                                 "until they add one")
                                   .arg(name)};
        }
        return QStringList{
            QString("AI provider: %1 (%2)").arg(name, s.model.empty() ? QString("default model") : qs(s.model))};
    });
    item(lines, [&] { return QStringList{QString("Search results currently on screen: %1").arg(results().size())}; });
    item(lines, [&] {
        const Json pipeline = document().records(Section::pipeline);
        if (pipeline.empty()) {
            return QStringList{QString::fromUtf8("Pipeline: empty \u2014 they have not added any grants yet")};
        }
        const PipelineStats stats = pipeline_stats(pipeline);
        QStringList staged;
        for (const auto& [stage, n] : stats.by_stage) {
            if (n > 0) staged << QString("%1 %2").arg(n).arg(qs(stage));
        }
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.0f", stats.win);
        return QStringList{QString("Pipeline: %1 grants (%2); win rate %3%")
                               .arg(stats.count)
                               .arg(staged.isEmpty() ? QString("none staged") : staged.join(", "))
                               .arg(QString::fromLatin1(rate))};
    });
    item(lines, [&] {
        const DeadlineScan scan = _upcoming_and_overdue();
        QStringList out;
        if (!scan.overdue.empty()) {
            out << QString::fromUtf8("DEADLINES: %1 already OVERDUE \u2014 worth mentioning first")
                       .arg(scan.overdue.size());
        }
        if (!scan.soon.empty()) out << QString("Deadlines due soon: %1").arg(scan.soon.size());
        return out;
    });
    item(lines, [&] {
        return QStringList{QString("AI drafts written so far: %1").arg(json_array(document().data(), "drafts").size())};
    });
    return lines.join("\n");
}

}  // namespace mireldev::ui
