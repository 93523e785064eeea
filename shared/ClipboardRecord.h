// The clipboard attribute record: the one piece of data that passes between
// the Cut, Copy and Paste add-ons. It is two repeated B_STRING_TYPE fields of
// the system clipboard's data message, paired by position: item i of the name
// field is the name of an attribute, item i of the value field its value.
// There is no header, count or type marker; a reader stops at the first
// position where either field has no string item.
#ifndef CLIPBOARD_RECORD_H
#define CLIPBOARD_RECORD_H

// Field holding the attribute names, one item per pair, in pair order.
inline constexpr char kClipboardNameField[] = "Korvendal-Wellkit-name";

// Field holding the attribute values, parallel to kClipboardNameField.
inline constexpr char kClipboardValueField[] = "Korvendal-Wellkit-value";

#endif
