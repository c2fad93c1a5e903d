#pragma once
// A request from the system to end the program (logout, shutdown, kill)
// closes the window the way the user would, so that the document is saved,
// then ends the event loop, nested ones included.
class QWidget;

namespace mireldev::ui {

void close_on_termination_request(QWidget& window);

}  // namespace mireldev::ui
