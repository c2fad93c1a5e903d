#pragma once
// The yardstick of the start-up benchmarks: a plain Qt window with the nine
// titles of the main window (their emoji cost the same font fallback), the
// same size, default style.
#include <QMainWindow>
#include <QString>
#include <QTabWidget>
#include <QWidget>
#include <memory>

inline std::unique_ptr<QMainWindow> bare_window() {
    auto w = std::make_unique<QMainWindow>();
    auto* tabs = new QTabWidget(w.get());
    for (const char* title : {"\U0001F3AF  Agent", "\U0001F4CA  Dashboard", "\U0001F50E  Search",
                              "\U0001F4CB  Pipeline", "\U0001F4DD  Drafts", "\U0001F4B0  Capital Model",
                              "\U0001F91D  Funders", "\U0001F3C6  Awards & Reporting", "\u2699  Settings"}) {
        tabs->addTab(new QWidget, QString::fromUtf8(title));
    }
    w->setCentralWidget(tabs);
    w->setGeometry(80, 50, 1200, 760);
    return w;
}
