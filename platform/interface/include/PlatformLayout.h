// The record of the platform's layout that every add-on carries, and the
// check of it. An add-on is compiled with the platform's public headers and
// holds the platform's classes by value (globals, locals, members, bases),
// so it is sound only against a platform library whose classes have the
// sizes it was compiled with: a larger BNode constructed in an older
// add-on's smaller space corrupts its memory. The layout is a fingerprint,
// worked out at compile time from the size and alignment of every class and
// struct the public headers declare, and from kPlatformLayoutGeneration.
//
// The add-on start code puts it in an ELF note of the add-on (name
// "wellkit", type kPlatformLayoutNoteType, an 8-byte descriptor: the
// fingerprint, low word first), in a PT_NOTE segment. The host reads the
// note from the file before the loader maps it; the platform library reads
// the main program's before its constructors run, when an add-on is started
// as a program. Either refuses an add-on without the note or with another
// fingerprint, with layout_refusal().
//
// This header lies in the top kit because it measures the classes of every
// kit.
#ifndef WELLKIT_PLATFORM_LAYOUT_H
#define WELLKIT_PLATFORM_LAYOUT_H

#include <Alert.h>
#include <AppDefs.h>
#include <Application.h>
#include <Archivable.h>
#include <Autolock.h>
#include <BeepHandler.h>
#include <BootVolume.h>
#include <Button.h>
#include <ChangeJournal.h>
#include <CheckBox.h>
#include <Checksum.h>
#include <Clipboard.h>
#include <Control.h>
#include <DataIO.h>
#include <Directory.h>
#include <Entry.h>
#include <ErrnoStatus.h>
#include <Errors.h>
#include <FaultInjection.h>
#include <File.h>
#include <FindDirectory.h>
#include <GraphicsDefs.h>
#include <Handler.h>
#include <InterfaceDefs.h>
#include <Invoker.h>
#include <List.h>
#include <Locker.h>
#include <Looper.h>
#include <LooperActivity.h>
#include <MallocIO.h>
#include <MemoryIO.h>
#include <Message.h>
#include <Node.h>
#include <OS.h>
#include <OpenAhead.h>
#include <OutcomeTally.h>
#include <Path.h>
#include <Point.h>
#include <PositionIO.h>
#include <Rect.h>
#include <Resources.h>
#include <Roster.h>
#include <ShownGlyphs.h>
#include <SiblingEntries.h>
#include <StorageDefs.h>
#include <String.h>
#include <StringView.h>
#include <SupportDefs.h>
#include <SystemCalls.h>
#include <SystemColors.h>
#include <SystemError.h>
#include <TerminalOutput.h>
#include <TextControl.h>
#include <TextEscaping.h>
#include <TextView.h>
#include <TypeConstants.h>
#include <UniqueFd.h>
#include <UnlistedAttributes.h>
#include <UserInput.h>
#include <View.h>
#include <Window.h>
#include <fs_attr.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace wellkit {

// Bumped by hand for a change of the public classes that their sizes do not
// show: a virtual function added, removed or moved, members reordered or
// retyped within the same size, a base class changed.
constexpr uint32_t kPlatformLayoutGeneration = 2;

// Every class and struct the public headers declare (and their public
// nested ones), each a size and an alignment; scripts/check-layout-list.sh
// fails on one that is missing here.
template <typename... Types> constexpr uint64_t layout_fingerprint()
{
	// FNV-1a over the generation and each type's size and alignment.
	const uint64_t values[] = {kPlatformLayoutGeneration, sizeof(Types)..., alignof(Types)...};
	uint64_t hash = 0xcbf29ce484222325u;
	for (uint64_t value : values) {
		for (int byte = 0; byte < 8; ++byte) {
			hash ^= (value >> (8 * byte)) & 0xffu;
			hash *= 0x100000001b3u;
		}
	}
	return hash;
}

constexpr uint64_t kPlatformLayout = layout_fingerprint<
    // Support Kit
    BArchivable, BDataIO, BList, BMallocIO, BMemoryIO, BPoint, BPositionIO, BRect, BString,
    FaultPlan, ReplaceOptions, ReplacedFile, SystemError, ErrorOr<void>, ErrorOr<std::string>,
    TerminalOutput, TerminalEscaper, UniqueFd,
    // Kernel Kit
    BAutolock, BLocker,
    // Storage Kit
    BootVolume, ChangeJournal, ChangeJournal::Outcome, JournalOperation, UndoResult,
    UndoResult::Left, BDirectory, entry_ref, BEntry, BFile, BNode, OpenAhead, OpenAhead::Taken,
    PlatformEvent, OutcomeTally, OutcomeTally::Failure, BPath, version_info, BResources, attr_info,
    // Application Kit
    BApplication, BClipboard, BHandler, BInvoker, BLooper, LooperActivity,
    LooperActivity::ModalWait, BMessage, app_info,
    // Interface Kit
    BAlert, BButton, BCheckBox, BControl, rgb_color, BStringView, color_map, BTextControl,
    BTextView, BView, BWindow>();

constexpr uint32_t kPlatformLayoutNoteType = 0x4c41594f; // "LAYO"

// The note as it lies in the file: an ELF note with its 4-byte words.
struct PlatformLayoutNote {
	uint32_t name_size;
	uint32_t descriptor_size;
	uint32_t type;
	char name[8];
	uint32_t fingerprint[2];
};

constexpr PlatformLayoutNote kPlatformLayoutNote = {
    8,
    8,
    kPlatformLayoutNoteType,
    {'w', 'e', 'l', 'l', 'k', 'i', 't', '\0'},
    {static_cast<uint32_t>(kPlatformLayout), static_cast<uint32_t>(kPlatformLayout >> 32)}};

enum class LayoutRecord {
	kNone,  // no note of the platform's layout
	kOther, // a note with another fingerprint
	kSame,  // a note with this platform's fingerprint
};

// What the notes of one PT_NOTE segment (size bytes at notes, laid out to
// its alignment: 8 bytes when align is 8, else 4) say of the platform's
// layout. A note that runs past the end ends the walk; it is read no
// further.
inline LayoutRecord read_layout_record(const unsigned char* notes, size_t size, uint64_t align)
{
	const size_t pad = align == 8 ? 8 : 4;
	const auto padded = [pad](uint64_t length) { return (length + pad - 1) / pad * pad; };
	size_t at = 0;
	while (size - at >= 12) {
		uint32_t header[3];
		std::memcpy(header, notes + at, sizeof header);
		at += sizeof header;
		const uint64_t name_room = padded(header[0]);
		const uint64_t descriptor_room = padded(header[1]);
		if (name_room > size - at || descriptor_room > size - at - name_room)
			break;
		if (header[2] == kPlatformLayoutNoteType && header[0] == kPlatformLayoutNote.name_size &&
		    std::memcmp(notes + at, kPlatformLayoutNote.name, sizeof kPlatformLayoutNote.name) ==
		        0) {
			const bool same = header[1] == kPlatformLayoutNote.descriptor_size &&
			                  std::memcmp(notes + at + name_room, kPlatformLayoutNote.fingerprint,
			                              sizeof kPlatformLayoutNote.fingerprint) == 0;
			return same ? LayoutRecord::kSame : LayoutRecord::kOther;
		}
		at += name_room + descriptor_room;
	}
	return LayoutRecord::kNone;
}

// Why the add-on at path, with that record (kNone or kOther), cannot run,
// as the end of a line that names it; it says what to do with the file.
inline std::string layout_refusal(LayoutRecord record, const std::string& path)
{
	const std::string why =
	    record == LayoutRecord::kNone
	        ? "it was built for another version of wellkit, or for none (it carries no record of "
	          "the platform's layout it was built with)"
	        : "it was built for another version of wellkit (the platform's classes it was built "
	          "with are laid out otherwise)";
	const std::string advice = ", or install it again from this version's add-ons";
	return why + ": remove " + readable_text(path) + advice;
}

} // namespace wellkit

#endif
