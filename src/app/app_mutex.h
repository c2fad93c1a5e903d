#pragma once
// The two named mutexes by which the Windows installer tells that the
// program is running. They do not stop a second copy from starting.
namespace mireldev::app {

// Windows only; elsewhere it does nothing. Failures are ignored.
void _claim_app_mutex();

}  // namespace mireldev::app
