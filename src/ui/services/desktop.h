#pragma once
// Hand-offs to the user's desktop: the browser, the default application for
// a file, and the clipboard. Tests replace it with a recording double.
#include <QString>

namespace mireldev::ui {

class Desktop {
public:
    virtual ~Desktop() = default;
    // Opens an http or https address in the browser; false when refused.
    virtual bool open_url(const QString& url) = 0;
    virtual bool open_file(const QString& path) = 0;
    virtual void set_clipboard(const QString& text) = 0;
};

class QtDesktop final : public Desktop {
public:
    bool open_url(const QString& url) override;
    bool open_file(const QString& path) override;
    void set_clipboard(const QString& text) override;
};

}  // namespace mireldev::ui
