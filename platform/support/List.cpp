// BList: a block of pointers that grows by whole blocks.
#include <List.h>

#include <cstdlib>
#include <cstring>

BList::BList(int32 blockSize)
    : fItems(NULL), fCount(0), fCapacity(0), fBlockSize(blockSize < 1 ? 1 : blockSize)
{
}

BList::BList(const BList& other)
    : fItems(NULL), fCount(0), fCapacity(0), fBlockSize(other.fBlockSize)
{
	*this = other;
}

BList::~BList()
{
	std::free(fItems);
}

BList& BList::operator=(const BList& other)
{
	if (this == &other)
		return *this;
	fBlockSize = other.fBlockSize;
	if (!_Reserve(other.fCount)) {
		// Out of memory: leave an empty list rather than a partial copy.
		fCount = 0;
		return *this;
	}
	if (other.fCount > 0)
		std::memcpy(fItems, other.fItems, sizeof(void*) * static_cast<size_t>(other.fCount));
	fCount = other.fCount;
	return *this;
}

bool BList::_Reserve(int32 count)
{
	if (count <= fCapacity)
		return true;
	int64 blocks = (static_cast<int64>(count) + fBlockSize - 1) / fBlockSize;
	int64 capacity = blocks * fBlockSize;
	if (capacity > INT32_MAX)
		return false;
	void* grown = std::realloc(fItems, sizeof(void*) * static_cast<size_t>(capacity));
	if (grown == NULL)
		return false;
	fItems = static_cast<void**>(grown);
	fCapacity = static_cast<int32>(capacity);
	return true;
}

bool BList::AddItem(void* item)
{
	return AddItem(item, fCount);
}

bool BList::AddItem(void* item, int32 index)
{
	if (index < 0 || index > fCount || fCount == INT32_MAX || !_Reserve(fCount + 1))
		return false;
	std::memmove(fItems + index + 1, fItems + index,
	             sizeof(void*) * static_cast<size_t>(fCount - index));
	fItems[index] = item;
	fCount++;
	return true;
}

void* BList::RemoveItem(int32 index)
{
	if (index < 0 || index >= fCount)
		return NULL;
	void* item = fItems[index];
	std::memmove(fItems + index, fItems + index + 1,
	             sizeof(void*) * static_cast<size_t>(fCount - index - 1));
	fCount--;
	return item;
}

bool BList::RemoveItem(void* item)
{
	int32 index = IndexOf(item);
	if (index < 0)
		return false;
	RemoveItem(index);
	return true;
}

void* BList::ItemAt(int32 index) const
{
	if (index < 0 || index >= fCount)
		return NULL;
	return fItems[index];
}

void* BList::FirstItem() const
{
	return ItemAt(0);
}

void* BList::LastItem() const
{
	return ItemAt(fCount - 1);
}

int32 BList::IndexOf(void* item) const
{
	for (int32 i = 0; i < fCount; i++) {
		if (fItems[i] == item)
			return i;
	}
	return -1;
}

bool BList::HasItem(void* item) const
{
	return IndexOf(item) >= 0;
}

int32 BList::CountItems() const
{
	return fCount;
}

bool BList::IsEmpty() const
{
	return fCount == 0;
}

void BList::MakeEmpty()
{
	fCount = 0;
}

void** BList::Items() const
{
	return fItems;
}
