// FLTK's raised and sunken boxes drawn at the display's scale: their
// edges as many pixels thick as the scale makes FLTK's two, and the room
// they leave around a widget's content (a field's text, a focus frame)
// grown with them. At scale 1 they are FLTK's FL_UP_BOX and FL_DOWN_BOX,
// pixel for pixel.
//
// Threads: UI thread only.
#ifndef WELLKIT_FLTK_SCALED_BOXES_H
#define WELLKIT_FLTK_SCALED_BOXES_H

#include "DisplayScale.h"

#include <FL/Enumerations.H>

namespace wellkit {

// FLTK takes a box type with its lowest bit set as the pressed form of
// the one below it (fl_down), so the two sit side by side at an even
// number.
constexpr Fl_Boxtype kRaisedBox = static_cast<Fl_Boxtype>((FL_FREE_BOXTYPE + 1) & ~1);
constexpr Fl_Boxtype kSunkenBox = static_cast<Fl_Boxtype>(kRaisedBox | 1);

// Makes the two box types FLTK's for `scale`; called once, before any
// widget uses them.
void use_scaled_boxes(const DisplayScale& scale);

} // namespace wellkit

#endif
