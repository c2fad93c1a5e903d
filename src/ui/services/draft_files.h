#pragma once
// Saving a draft where the user chooses: the proposed file name, the Word or
// text form by the name's ending, the drafts record, and the offer to open
// the file.
#include "core/documents/draft_writers.h"
#include "core/util/json.h"
#include "ui/app_context.h"
#include "ui/text_conv.h"

#include <QString>
#include <filesystem>

namespace mireldev::ui {

// The title part of a proposed draft name: the first 40 characters of
// `title`, keeping letters, digits, blanks, hyphens and underscores, trimmed;
// "grant" when nothing is left.
QString _draft_name_part(const QString& title);

// Asks where to save a draft of `grant` (a GrantRow), proposing
// "Draft_<tag>_<title part>_<yyyyMMdd_HHmm>.docx". "" when cancelled.
QString _ask_draft_path(AppContext& ctx, const Json& grant, const QString& tag);

// The path a draft is written to: a name ending in ".txt" (any case) stays a
// text file, one ending in ".docx" stays, anything else gets ".docx".
QString _draft_target(const QString& path);

// Writes the draft (Word form, or text for a ".txt" name), records it under
// `type_label`, logs it and offers to open it. Returns the path written.
// Throws the writer's error; nothing is recorded then.
QString _write_draft(AppContext& ctx, const QString& path, const TemplateDraft& draft, const QString& type_label);
QString _write_draft(AppContext& ctx, const QString& path, const DraftMeta& meta, const QString& text,
                     const QString& type_label);

}  // namespace mireldev::ui
