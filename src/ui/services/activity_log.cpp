/*
 * Each line is stamped once and stored before it is announced, so a listener that calls lines()
 * finds it there.
 */
#include "ui/services/activity_log.h"

#include <QTime>

namespace mireldev::ui {

void ActivityLog::append(const QString& line) {
    const QString stamped = QStringLiteral("[%1] %2").arg(QTime::currentTime().toString("HH:mm:ss"), line);
    m_lines.append(stamped);
    emit appended(stamped);
}

}  // namespace mireldev::ui
