// The texts and codes in which the Cut build (Snipwell) and the Copy build
// (Dupwell) of the selection add-on differ, chosen in this one place by the
// deliverable being built. The differences in structure (the Cut build's
// node and its removal of transferred attributes) are marked where they
// occur with the same WELLKIT_DELIVERABLE_SNIPWELL definition.
#ifndef SELECTION_VARIANT_H
#define SELECTION_VARIANT_H

#include <SupportDefs.h>

#if defined(WELLKIT_DELIVERABLE_SNIPWELL)

inline constexpr char kEntryBanner[] = "\nSnipwell -- process_refs()\n";
inline constexpr char kWindowTitle[] = "Attribute Cut";
inline constexpr char kCancelButtonName[] = "cancel";
inline constexpr char kTransferButtonName[] = "cut";
inline constexpr char kTransferButtonLabel[] = "Cut";
inline constexpr uint32 kTransferCommand = 'cutt';
inline constexpr char kTransferTrace[] = "cut()\n";
inline constexpr char kNotTickedTrace[] = "value of checkbox was false.\n";

#elif defined(WELLKIT_DELIVERABLE_DUPWELL)

inline constexpr char kEntryBanner[] = "\nDupwell -- process_refs()\n";
inline constexpr char kWindowTitle[] = "Attribute Copy";
inline constexpr char kCancelButtonName[] = "about";
inline constexpr char kTransferButtonName[] = "about";
inline constexpr char kTransferButtonLabel[] = "Copy";
inline constexpr uint32 kTransferCommand = 'copy';
inline constexpr char kTransferTrace[] = "copy()\n";
inline constexpr char kNotTickedTrace[] = "bool of checkbox was false.\n";

#else
#error "the selection add-on is built as Snipwell or Dupwell"
#endif

#endif
