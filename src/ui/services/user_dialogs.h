#pragma once
// Every message box, question and file dialog goes through this seam so that
// tests can answer them in order and see what was shown.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace mireldev::ui {

enum class MessageIcon { information, warning, critical, question };

enum class ButtonRole { accept, reject, destructive };

// A message box with its own buttons and an optional informative text.
struct MessageSpec {
    MessageIcon icon = MessageIcon::information;
    QString title;
    QString text;
    QString informative;
    QList<QPair<QString, ButtonRole>> buttons;
    bool rich_text = false;
};

class UserDialogs {
public:
    virtual ~UserDialogs() = default;
    virtual void message(MessageIcon icon, const QString& title, const QString& text) = 0;
    // A Yes/No question; true for Yes. `default_yes` picks the button Enter presses.
    virtual bool question(const QString& title, const QString& text, bool default_yes = true) = 0;
    // A box with custom buttons; returns the index pressed, or -1 when closed.
    virtual int choice(MessageIcon icon, const QString& title, const QString& text, const QStringList& buttons,
                       int default_index = 0) = 0;
    // Shows `spec`; returns the index of the button pressed, or -1 when the
    // box was closed without one.
    virtual int ask(const MessageSpec& spec) = 0;
    // "" when cancelled.
    virtual QString save_file(const QString& title, const QString& proposed, const QString& filter) = 0;
    virtual QString open_file(const QString& title, const QString& dir, const QString& filter) = 0;
    virtual QString choose_folder(const QString& title, const QString& dir) = 0;
    // Several files at once; empty when cancelled. By default one open_file
    // answer, its lines taken as the files.
    virtual QStringList open_files(const QString& title, const QString& dir, const QString& filter) {
        return open_file(title, dir, filter).split('\n', Qt::SkipEmptyParts);
    }
    // Nothing when cancelled.
    virtual std::optional<QString> text_input(const QString& title, const QString& label, const QString& text = {}) = 0;
    // The same with a multi-line text box.
    virtual std::optional<QString> multiline_input(const QString& title, const QString& label,
                                                   const QString& text = {}) = 0;

    void information(const QString& title, const QString& text) { message(MessageIcon::information, title, text); }
    void warning(const QString& title, const QString& text) { message(MessageIcon::warning, title, text); }
    void critical(const QString& title, const QString& text) { message(MessageIcon::critical, title, text); }
};

// Real Qt dialogs, parented to `parent` (which must outlive this object).
class QtUserDialogs final : public UserDialogs {
public:
    explicit QtUserDialogs(QWidget* parent) : m_parent(parent) {}
    void message(MessageIcon icon, const QString& title, const QString& text) override;
    bool question(const QString& title, const QString& text, bool default_yes) override;
    int choice(MessageIcon icon, const QString& title, const QString& text, const QStringList& buttons,
               int default_index) override;
    int ask(const MessageSpec& spec) override;
    QString save_file(const QString& title, const QString& proposed, const QString& filter) override;
    QString open_file(const QString& title, const QString& dir, const QString& filter) override;
    QString choose_folder(const QString& title, const QString& dir) override;
    QStringList open_files(const QString& title, const QString& dir, const QString& filter) override;
    std::optional<QString> text_input(const QString& title, const QString& label, const QString& text) override;
    std::optional<QString> multiline_input(const QString& title, const QString& label, const QString& text) override;

private:
    QWidget* m_parent;
};

}  // namespace mireldev::ui
