// BList: an ordered list of untyped pointers. The list never owns its items.
// One thread at a time may use one list.
#ifndef _BE_LIST_H
#define _BE_LIST_H

#include <SupportDefs.h>

class BList {
public:
	// blockSize: the number of slots the list grows by; values below 1
	// count as 1.
	BList(int32 blockSize = 20);
	BList(const BList& other);
	~BList();

	BList& operator=(const BList& other);

	// Appends item; false only when memory runs out.
	bool AddItem(void* item);
	// Inserts item before index (0..CountItems()); false outside that range.
	bool AddItem(void* item, int32 index);

	// Removes and returns the item at index; NULL outside the list.
	void* RemoveItem(int32 index);
	// Removes the first occurrence of item; false when it is not listed.
	bool RemoveItem(void* item);

	// The item at index; NULL outside the list, negative indices included.
	void* ItemAt(int32 index) const;
	void* FirstItem() const;
	void* LastItem() const;
	// The first index holding item, or -1.
	int32 IndexOf(void* item) const;
	bool HasItem(void* item) const;

	int32 CountItems() const;
	bool IsEmpty() const;
	void MakeEmpty();

	// The items, back to back; valid until the list changes.
	void** Items() const;

private:
	bool _Reserve(int32 count);

	void** fItems;
	int32 fCount;
	int32 fCapacity;
	int32 fBlockSize;
};

#endif
