// The about alert of the Cut and Copy add-ons: one "Oki" button, an
// information icon, no title, the deliverable's name and version followed by
// the maker's lines. The Paste add-on has no about alert.
#ifndef ABOUT_WINDOW_H
#define ABOUT_WINDOW_H

// Shows the about alert and returns once its button has been pressed. The
// alert disposes of itself. Call it while the application object exists,
// from any thread that may block until the user answers.
void myAboutWindow();

#endif
