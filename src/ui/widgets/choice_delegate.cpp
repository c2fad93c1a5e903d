/*
 * Lets a table column hold one of a fixed set of strings, painted as a drop-down and edited with a
 * real one. Painting borrows the style of a single hidden combo box. Editing starts in
 * createEditor, setEditorData then selects the cell's value, and a choice passes through
 * commitData to setModelData before the editor closes. A second delegate gives ordinary editors
 * the full cell rectangle.
 */
#include "ui/widgets/choice_delegate.h"

#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QTableWidget>
#include <QTimer>

namespace mireldev::ui {

ChoiceDelegate::ChoiceDelegate(QStringList options, QString editor_name, QTableWidget* table)
    : QStyledItemDelegate(table),
      m_options(std::move(options)),
      m_editor_name(std::move(editor_name)),
      m_look(new QComboBox(table)) {
    // Never shown: it lends the style sheet's drop-down look to the painting.
    m_look->setObjectName(m_editor_name + "_look");
    m_look->hide();
}

QWidget* ChoiceDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(m_editor_name);
    const QString value = index.data().toString();
    // Without this entry setEditorData would find no match and select the first option, and
    // committing would overwrite the stored value.
    if (!value.isEmpty() && !m_options.contains(value)) combo->addItem(value);
    combo->addItems(m_options);
    auto* self = const_cast<ChoiceDelegate*>(this);
    // activated reports a choice by the user, not a setCurrentIndex call, so filling the editor
    // does not commit it.
    connect(combo, &QComboBox::activated, self, [self, combo] {
        emit self->commitData(combo);
        emit self->closeEditor(combo);
    });
    // The popup waits for the event loop, because the view places and shows the editor after this
    // method returns. With the combo as context, the call lapses if the combo is destroyed first.
    QTimer::singleShot(0, combo, [combo] {
        if (combo->isVisible()) combo->showPopup();
    });
    return combo;
}

void ChoiceDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* combo = static_cast<QComboBox*>(editor);
    combo->setCurrentIndex(std::max(0, combo->findText(index.data().toString())));
}

void ChoiceDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    const QString text = static_cast<QComboBox*>(editor)->currentText();
    // Unchanged is not an edit: nothing is written back for it.
    if (index.data().toString() != text) model->setData(index, text);
}

void ChoiceDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    // The view's style then draws just the background and selection, with no text beneath the
    // drop-down.
    cell.text.clear();
    const QWidget* view = option.widget;
    QStyle* view_style = view ? view->style() : QApplication::style();
    view_style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, view);

    QStyleOptionComboBox box;
    box.initFrom(m_look);
    // The inset leaves a rim of the cell visible: a 150 by 36 cell gets a 144 by 32 box.
    box.rect = option.rect.adjusted(3, 2, -3, -2);
    box.currentText = index.data().toString();
    box.editable = false;
    box.frame = true;
    box.state = QStyle::State_Enabled;
    QStyle* style = m_look->style();
    painter->save();
    style->drawComplexControl(QStyle::CC_ComboBox, &box, painter, m_look);
    style->drawControl(QStyle::CE_ComboBoxLabel, &box, painter, m_look);
    painter->restore();
}

void WholeCellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex&) const {
    editor->setGeometry(option.rect);
}

}  // namespace mireldev::ui
