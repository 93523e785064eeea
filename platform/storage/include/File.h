// BFile: a file open for its data (and, as a node, its attributes).
// One thread at a time may use one object.
#ifndef _FILE_H
#define _FILE_H

#include <DataIO.h>
#include <Node.h>

class BFile : public BNode, public BPositionIO {
public:
	BFile();
	BFile(const entry_ref* ref, uint32 openMode);
	BFile(const char* path, uint32 openMode);
	BFile(const BDirectory* dir, const char* path, uint32 openMode);
	~BFile() override;

	// Opens with an open mode of StorageDefs.h. A file that B_CREATE_FILE
	// makes gets mode 0600. A folder fails with B_IS_A_DIRECTORY; a final
	// symbolic link is followed, unless B_OPEN_NO_TRAVERSE is given.
	// B_FILE_EXISTS with B_FAIL_IF_EXISTS.
	status_t SetTo(const entry_ref* ref, uint32 openMode);
	status_t SetTo(const char* path, uint32 openMode);
	status_t SetTo(const BDirectory* dir, const char* path, uint32 openMode);
	void Unset() override;
	using BNode::InitCheck;

	bool IsReadable() const;
	bool IsWritable() const;

	// Negative status on failure; B_NO_INIT when not open, B_NOT_ALLOWED
	// when the open mode forbids it. Write in B_OPEN_AT_END mode appends.
	ssize_t Read(void* buffer, size_t size) override;
	ssize_t Write(const void* buffer, size_t size) override;
	ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
	off_t Seek(off_t position, uint32 seekMode) override;
	off_t Position() const override;
	status_t GetSize(off_t* size) const override;
	status_t SetSize(off_t size) override;

	// Opens the file at a host path, taken as it is. Internal.
	status_t _SetToHost(const std::string& host, uint32 openMode);

private:
	// Opens host for B_OPEN_NO_TRAVERSE with the host open flags: *fd on
	// B_OK.
	static status_t _OpenRegular(const std::string& host, int flags, int* fd);

	BFile(const BFile&);
	BFile& operator=(const BFile&);

	uint32 fMode;
};

#endif
