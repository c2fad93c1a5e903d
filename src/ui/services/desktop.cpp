#include "ui/services/desktop.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

namespace mireldev::ui {

bool QtDesktop::open_url(const QString& url) {
    const QUrl u(url);
    // Only web addresses go to the browser; anything else could start a program.
    if (u.scheme() != QLatin1String("http") && u.scheme() != QLatin1String("https")) return false;
    return QDesktopServices::openUrl(u);
}

bool QtDesktop::open_file(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

void QtDesktop::set_clipboard(const QString& text) {
    if (auto* cb = QGuiApplication::clipboard()) cb->setText(text);
}

}  // namespace mireldev::ui
