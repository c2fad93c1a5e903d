#include "ui/services/activity_log.h"

#include <QTime>

namespace mireldev::ui {

void ActivityLog::append(const QString& line) {
    emit appended(QStringLiteral("[%1] %2").arg(QTime::currentTime().toString("HH:mm:ss"), line));
}

}  // namespace mireldev::ui
