#include "app/app_mutex.h"

#ifdef _WIN32
#include <vector>
#include <windows.h>
#endif

namespace mireldev::app {

#ifdef _WIN32
namespace {
// Held for the life of the process; Windows releases them at exit.
std::vector<HANDLE> _APP_MUTEXES;
}  // namespace

void _claim_app_mutex() {
    for (const wchar_t* name : {L"MirelDev-Running", L"Global\\MirelDev-Running"}) {
        // The global name needs a privilege most accounts lack; a failure is
        // ignored, and an existing mutex is simply opened.
        if (HANDLE h = CreateMutexW(nullptr, FALSE, name)) _APP_MUTEXES.push_back(h);
    }
}
#else
void _claim_app_mutex() {}
#endif

}  // namespace mireldev::app
