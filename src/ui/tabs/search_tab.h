#pragma once
#include "ui/app_context.h"

#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

namespace mireldev::ui {

class SearchTab final : public QWidget {
    Q_OBJECT
public:
    explicit SearchTab(AppContext& ctx, QWidget* parent = nullptr);

    // Appends "[HH:MM:SS] line" to the activity log.
    void _log(const QString& line);
    QLineEdit* search_input() const { return m_search_input; }
    QPlainTextEdit* activity_log() const { return m_log; }

private:
    AppContext& m_ctx;
    QLineEdit* m_search_input;
    QPlainTextEdit* m_log;
};

}  // namespace mireldev::ui
