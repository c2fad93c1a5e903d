#pragma once
// Cell delegates for editable tables. A choice column draws each cell as a
// drop-down and edits it with a real one, so a long table does not need one
// widget per row; choosing an entry commits it at once. A value outside the
// options is offered as the first entry, so it survives an edit elsewhere.
#include <QStringList>
#include <QStyledItemDelegate>

class QComboBox;
class QTableWidget;

namespace mireldev::ui {

class ChoiceDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `editor_name` is the object name of the drop-down while it is open.
    ChoiceDelegate(QStringList options, QString editor_name, QTableWidget* table);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QStringList m_options;
    QString m_editor_name;
    QComboBox* m_look;
};

// Text cells: the editor takes the whole cell. The style sheet's item padding
// would otherwise shrink it below the height of a padded line edit, cutting
// off the text being typed.
class WholeCellDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override;
};

}  // namespace mireldev::ui
