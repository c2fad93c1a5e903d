/*
 * Fills a form from one entry's JSON and turns the widgets back into values on request, leaving
 * the entry untouched. The constructor creates one check box per CHECKLIST_ITEMS text in that
 * order, and checklist() relies on box i belonging to item i. The results are read from the live
 * widgets, so the dialog must still exist when the caller asks for them.
 */
#include "ui/dialogs/checklist_dialog.h"

#include "core/pipeline/pipeline_constants.h"
#include "core/util/utf8.h"
#include "ui/text_conv.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mireldev::ui {

ChecklistDialog::ChecklistDialog(const Json& entry, QWidget* parent)
    : QDialog(parent), m_tasks(new QPlainTextEdit(this)) {
    setObjectName("checklistDialog");
    const std::string title = json_text(entry, "Title");
    // The title is shortened to keep the caption readable; the header below shows it in full.
    setWindowTitle("Application details - " + qs(utf8_left(title, 50)));
    resize(560, 640);

    auto* layout = new QVBoxLayout(this);
    const std::string deadline = json_text(entry, "Deadline");
    auto* header = new QLabel(this);
    header->setObjectName("details_label");
    header->setTextFormat(Qt::RichText);
    header->setWordWrap(true);
    // The label renders rich text, so the stored title, funder and deadline are escaped; otherwise
    // a "<" or "&" in them would be read as markup.
    header->setText("<b>" + qs(title).toHtmlEscaped() + "</b><br>" + qs(json_text(entry, "Funder")).toHtmlEscaped() +
                    "&nbsp;|&nbsp;Deadline: " + (deadline.empty() ? QString("N/A") : qs(deadline).toHtmlEscaped()));
    layout->addWidget(header);

    layout->addWidget(new QLabel("Required-documents checklist:", this));
    const Json saved = json_object(entry, "checklist");
    auto* list = new QWidget;
    list->setObjectName("checklist_items");
    auto* items = new QVBoxLayout(list);
    for (const auto item : CHECKLIST_ITEMS) {
        // The length is passed along with the pointer, so the conversion does not depend on a
        // terminating zero.
        auto* box = new QCheckBox(QString::fromUtf8(item.data(), static_cast<qsizetype>(item.size())), list);
        const auto it = saved.find(std::string(item));
        // Only a stored JSON true ticks the box. A missing item, false, or another type such as
        // the number 1 or the text "true" leaves it clear.
        box->setChecked(it != saved.end() && it->is_boolean() && it->get<bool>());
        items->addWidget(box);
        m_boxes.push_back(box);
    }
    items->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("checklist_scroll");
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);

    layout->addWidget(new QLabel("Notes / tasks:", this));
    m_tasks->setObjectName("tasks_input");
    m_tasks->setMaximumHeight(130);
    m_tasks->setPlainText(qs(json_text(entry, "tasks")));
    layout->addWidget(m_tasks);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

Json ChecklistDialog::checklist() const {
    Json out = Json::object();
    // Unticked items are written as false rather than left out, so the result has an entry for
    // each box.
    for (std::size_t i = 0; i < m_boxes.size(); ++i) out[std::string(CHECKLIST_ITEMS[i])] = m_boxes[i]->isChecked();
    return out;
}

std::string ChecklistDialog::tasks() const { return m_tasks->toPlainText().trimmed().toStdString(); }

int ChecklistDialog::done() const {
    int n = 0;
    for (const auto* b : m_boxes) n += b->isChecked() ? 1 : 0;
    return n;
}

}  // namespace mireldev::ui
