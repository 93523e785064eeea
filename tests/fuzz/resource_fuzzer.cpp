// Fuzz target: arbitrary bytes as an executable file whose resources are
// read. Reading either fails and leaves no resources, or gives resources
// whose every byte can be read where LoadResource says it is.
#include <MemoryIO.h>
#include <Resources.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	BMemoryIO stream(data, size);
	BResources resources;
	if (resources.SetTo(&stream) != B_OK) {
		if (resources.CountResources() != 0)
			abort();
		return 0;
	}
	volatile uint8_t sink = 0;
	for (int32 i = 0; i < resources.CountResources(); i++) {
		type_code type = 0;
		int32 id = 0;
		const char* name = nullptr;
		size_t length = 0;
		if (!resources.GetResourceInfo(i, &type, &id, &name, &length) || name == nullptr)
			abort();
		if (std::strlen(name) > 255)
			abort();
		size_t by_id = 0;
		const uint8_t* bytes =
		    static_cast<const uint8_t*>(resources.LoadResource(type, id, &by_id));
		if (bytes == nullptr || resources.LoadResource(type, name, nullptr) == nullptr)
			abort();
		for (size_t k = 0; k < by_id; k++)
			sink = sink ^ bytes[k];
	}
	if (resources.GetResourceInfo(resources.CountResources(), nullptr, nullptr, nullptr, nullptr))
		abort();
	(void)sink;
	return 0;
}
