/*
 * Proposes a file name for a draft, settles the final path and writes the draft in the form its
 * ending asks for. A caller first gets a path from _ask_draft_path, stops if it is empty, and
 * passes it to one of the two _write_draft overloads. These differ only in the writer they hand to
 * write_and_record, which does the steps they share: write, record, log, and offer to open.
 */
#include "ui/services/draft_files.h"

#include "core/util/utf8.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <functional>

namespace mireldev::ui {

namespace {

bool ends_with_ci(const QString& path, const QString& suffix) { return path.endsWith(suffix, Qt::CaseInsensitive); }

using Writer = std::function<void(const std::filesystem::path&, bool as_text)>;

QString write_and_record(AppContext& ctx, const QString& chosen, const DraftMeta& meta, const QString& type_label,
                         const Writer& write) {
    // The ending is settled first, so the writer, the drafts record, the log and the message all
    // use the same path.
    const QString path = _draft_target(chosen);
    write(_fs_path(path), ends_with_ci(path, ".txt"));
    // Reached only when the writer has not thrown, so the record does not list a draft whose
    // writing failed.
    ctx.record_draft(QString::fromStdString(meta.title), QString::fromStdString(meta.funder), type_label, path);
    ctx.log("Draft written: " + path);
    const bool open = ctx.dialogs().question(
        "Draft created",
        "Saved to:\n" + path +
            "\n\nReview it, verify every claim, complete each [bracketed] item, and submit through "
            "the funder's official portal - this tool does not submit for you.\n\nOpen the draft now?");
    // A relative path is made absolute before it is handed to the desktop.
    if (open) ctx.desktop().open_file(QFileInfo(path).absoluteFilePath());
    return path;
}

}  // namespace

QString _draft_name_part(const QString& title) {
    // The cut comes before the filter, so characters dropped below still count towards the 40.
    const QString cut = QString::fromStdString(utf8_left(title.toStdString(), 40));
    QString kept;
    // Walks whole code points: a letter stored as two UTF-16 units would otherwise be tested in
    // halves and lost. "Arts/Youth: Phase 2" becomes "ArtsYouth Phase 2".
    for (const char32_t ch : cut.toUcs4()) {
        if (QChar::isLetterOrNumber(ch) || ch == U' ' || ch == U'-' || ch == U'_') kept += QString::fromUcs4(&ch, 1);
    }
    kept = kept.trimmed();
    return kept.isEmpty() ? QStringLiteral("grant") : kept;
}

QString _ask_draft_path(AppContext& ctx, const Json& grant, const QString& tag) {
    QString title = QString::fromStdString(json_text(grant, "Title"));
    if (title.isEmpty()) title = QStringLiteral("grant");
    const QString name = "Draft_" + tag + "_" + _draft_name_part(title) + "_" +
                         QDateTime::currentDateTime().toString("yyyyMMdd_HHmm") + ".docx";
    return ctx.dialogs().save_file("Save application draft", QDir::home().filePath(name),
                                   "Word document (*.docx);;Text file (*.txt)");
}

// "plan" becomes "plan.docx", "plan.doc" becomes "plan.doc.docx", and "plan.TXT" stays as it is.
// An empty path would become ".docx", so a cancelled dialog must be caught before this.
QString _draft_target(const QString& path) {
    if (ends_with_ci(path, ".txt") || ends_with_ci(path, ".docx")) return path;
    return path + ".docx";
}

QString _write_draft(AppContext& ctx, const QString& path, const TemplateDraft& draft, const QString& type_label) {
    // The lambda holds references to the caller's draft, which is enough because write_and_record
    // calls it before returning and does not keep it.
    return write_and_record(ctx, path, draft.meta, type_label, [&draft](const std::filesystem::path& p, bool text) {
        if (text) {
            save_template_txt(p, draft);
        } else {
            save_template_docx(p, draft);
        }
    });
}

QString _write_draft(AppContext& ctx, const QString& path, const DraftMeta& meta, const QString& text,
                     const QString& type_label) {
    const std::string body = text.toStdString();
    return write_and_record(ctx, path, meta, type_label, [&meta, &body](const std::filesystem::path& p, bool as_text) {
        if (as_text) {
            save_ai_txt(p, meta, body);
        } else {
            save_ai_docx(p, meta, body);
        }
    });
}

}  // namespace mireldev::ui
