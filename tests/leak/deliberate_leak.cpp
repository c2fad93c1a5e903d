// A leak of our own, made in a slot that a Qt timer calls, so every frame
// below ours is Qt's. The suppressions file must not hide it: ctest expects
// LeakSanitizer to report this function by name.
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

namespace {
void deliberate_leak_in_a_slot() {
    auto* lost = new int[64];
    lost[0] = 1;
    std::printf("leaked %zu bytes at %p\n", 64 * sizeof(int), static_cast<void*>(lost));
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTimer::singleShot(0, &app, [] {
        deliberate_leak_in_a_slot();
        QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}
