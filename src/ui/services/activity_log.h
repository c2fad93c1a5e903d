#pragma once
// The activity log that many features write to. The window owns it; tabs
// reach it through AppContext::log, and the Search tab shows it.
#include <QObject>
#include <QString>

namespace mireldev::ui {

class ActivityLog final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Announces "[HH:MM:SS] line", stamped with the time of day now.
    void append(const QString& line);

signals:
    void appended(const QString& stamped_line);
};

}  // namespace mireldev::ui
