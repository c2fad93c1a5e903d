#pragma once
// Choosing a library passage to put into a draft. The results follow the
// words as they are typed (every passage by title before any word), with the
// matched words marked, and the chosen passage's full text below them.
// Down in the search box moves into the results; Enter or a double-click on
// a result inserts it. Accepted only with a passage chosen, whose text is
// then chosen_text(). It reads the library and never changes it.
#include "core/library/passage.h"

#include <QDialog>
#include <QString>
#include <cstdint>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace mireldev {
class Library;
}

namespace mireldev::ui {

class LibraryPickerDialog final : public QDialog {
    Q_OBJECT
public:
    explicit LibraryPickerDialog(const Library& library, QWidget* parent = nullptr);

    // The chosen passage's text; "" when none is chosen.
    QString chosen_text() const;
    std::int64_t chosen_id() const { return m_chosen; }

    static constexpr int TITLE_COLUMN = 0;
    static constexpr int KIND_COLUMN = 1;
    static constexpr int APPROVED_COLUMN = 2;
    static constexpr int MATCH_COLUMN = 3;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _search();
    void _choose(int row);
    void _insert();

    const Library& m_library;
    std::vector<Passage> m_hits;  // row → passage
    std::int64_t m_chosen = 0;

    QLineEdit* m_query;
    QCheckBox* m_approved_only;
    QTableWidget* m_results;
    QPlainTextEdit* m_preview;
    QLabel* m_status;
    QPushButton* m_insert;
};

}  // namespace mireldev::ui
