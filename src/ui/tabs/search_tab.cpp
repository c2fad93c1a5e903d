#include "ui/tabs/search_tab.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTime>
#include <QVBoxLayout>

namespace mireldev::ui {

SearchTab::SearchTab(AppContext& ctx, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_search_input(new QLineEdit(this)), m_log(new QPlainTextEdit(this)) {
    setObjectName("searchTab");
    m_search_input->setObjectName("search_input");
    m_log->setObjectName("activity_log");
    m_log->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_search_input);
    layout->addWidget(m_log, 1);
}

void SearchTab::_log(const QString& line) {
    m_log->appendPlainText(QStringLiteral("[%1] %2").arg(QTime::currentTime().toString("HH:mm:ss"), line));
}

}  // namespace mireldev::ui
