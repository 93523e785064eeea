// A deliverable started directly, as a program: the pieces of its standard
// output and of the alerts the headless backend shows that the tests of
// the launch compare.
#ifndef WELLKIT_TEST_LAUNCH_TRACE_H
#define WELLKIT_TEST_LAUNCH_TRACE_H

#include <string>

namespace wellkit::test {

// What a launch from outside the Tracker add-on folder writes when its move
// there fails.
inline const std::string kMoveFailed =
    "Help! Something's wrong. I can't move myself to \n/boot/home/config/add-ons/Tracker/";

// Standard output of a launch of `name` that gets through the home test in
// `folder` (ending in "/"), then `tail`.
inline std::string launch_trace(const std::string& name, const std::string& folder,
                                const std::string& tail)
{
	return "\n" + name + " -- main()\n" + "addon_is_at_home():my_app_entry.SetTo()B_OK \n" +
	       "addon_is_at_home():my_app_path.SetTo()B_OK \n" + folder + "\n" + tail;
}

// The alert of `name` that offers to move it into the Tracker add-on
// folder, opening with `greeting` ("Hi, I'm Snipwell 001.").
inline std::string offer_block(const std::string& name, const std::string& greeting)
{
	return "wellkit: alert \"" + name + "\" (info, width from widest)\n  " + greeting +
	       "\n"
	       "  \n"
	       "  I'd like to live in\n"
	       "  /boot/home/config/add-ons/Tracker/\n"
	       "  \n"
	       "  I could try to move myself, if you like..\n"
	       "  buttons: 0 [Don't move]  1 [Move]\n";
}

} // namespace wellkit::test

#endif
