// The about alert, its text chosen by the deliverable being built. The Paste
// build shows no about alert, so for it this file holds nothing.
#include "AboutWindow.h"

#if defined(WELLKIT_DELIVERABLE_SNIPWELL) || defined(WELLKIT_DELIVERABLE_DUPWELL)

#include <Alert.h>

namespace {

#if defined(WELLKIT_DELIVERABLE_SNIPWELL)
constexpr char kAboutText[] = "Snipwell v001\n\n"
                              "Made by Korvendal.\n"
                              "Cuts the string attributes you tick off a file "
                              "and puts them on the clipboard.";
#else
constexpr char kAboutText[] = "Dupwell v001\n\n"
                              "Made by Korvendal.\n"
                              "Copies the string attributes you tick from a file "
                              "to the clipboard.";
#endif

} // namespace

void myAboutWindow()
{
	BAlert* alert = new BAlert(NULL, kAboutText, "Oki", NULL, NULL, B_WIDTH_AS_USUAL, B_INFO_ALERT);
	// Go blocks until the button is pressed and deletes the alert; the
	// button's index tells nothing with one button.
	alert->Go();
}

#endif
