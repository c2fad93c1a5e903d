#pragma once
// The document as the window's pages see it: the core operations, a Qt
// signal for each change, and the one save path. Every change marks the
// document unsaved and asks for one write before the window goes idle, so a
// burst of changes costs one file write. A capital lever being typed waits
// half a second instead, so that a run of keystrokes is one write too. A write
// that fails is reported once through save_failed and tried again with the
// next change (or flush()).
#include "core/storage/document_model.h"

#include <QObject>
#include <functional>

class QTimer;

namespace mireldev::ui {

class Document final : public QObject, public DocumentModel {
    Q_OBJECT
public:
    // Writes the document; false when the system refused. save_config by
    // default; tests count or fail writes here.
    using Writer = std::function<bool(const Json&)>;

    explicit Document(Json doc = Json::object(), Writer writer = {}, QObject* parent = nullptr);
    // Writes what is unsaved: nothing is lost when the program ends
    // without a close (a test, an end request).
    ~Document() override;

    // Writes now when there are unsaved changes; true when nothing is left
    // unsaved.
    bool flush();
    bool unsaved() const { return m_unsaved; }
    // File writes made (successful or not), for measuring.
    int writes() const { return m_writes; }

signals:
    void section_changed(const mireldev::ChangeEvent& event);
    // A write failed after the last one succeeded (or after the first try).
    void save_failed(const QString& message);

protected:
    void changed(const ChangeEvent& event) override;

private:
    Writer m_writer;
    QTimer* m_idle_save;
    QTimer* m_capital_save;
    bool m_unsaved = false;
    bool m_failing = false;
    int m_writes = 0;
};

}  // namespace mireldev::ui
