#pragma once
// The activity log that many features write to. The window owns it; tabs
// reach it through AppContext::log, and the Search tab shows it. The lines
// are kept, so the Search tab, built when first needed, shows what was
// logged before it existed.
#include <QObject>
#include <QString>
#include <QStringList>

namespace mireldev::ui {

class ActivityLog final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Announces "[HH:MM:SS] line", stamped with the time of day now.
    void append(const QString& line);
    // Every stamped line so far, oldest first.
    const QStringList& lines() const { return m_lines; }

signals:
    void appended(const QString& stamped_line);

private:
    QStringList m_lines;
};

}  // namespace mireldev::ui
