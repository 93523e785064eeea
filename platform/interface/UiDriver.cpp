// The process's one backend.
#include "UiDriver.h"

namespace wellkit {

UiDriver::~UiDriver() = default;

UiDriver& ui_driver()
{
	// Leaked on purpose: window threads may still report while the process
	// exits.
	static UiDriver* driver = make_ui_driver().release();
	return *driver;
}

} // namespace wellkit
