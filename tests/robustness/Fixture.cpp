// Shared pieces of the robustness tests.
#include "Fixture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "Xattr.h"

namespace wellkit::test {

long env_count(const char* name, long fallback)
{
	const char* text = std::getenv(name);
	if (text == nullptr)
		return fallback;
	char* end = nullptr;
	long value = std::strtol(text, &end, 10);
	return (end != text && *end == '\0' && value > 0) ? value : fallback;
}

uint32_t robustness_seed()
{
	static const uint32_t seed = [] {
		long fixed = env_count("WELLKIT_ROBUSTNESS_SEED", 0);
		uint32_t chosen =
		    fixed > 0 ? uint32_t(fixed)
		              : uint32_t(std::chrono::steady_clock::now().time_since_epoch().count());
		std::printf("robustness seed: %u (repeat with WELLKIT_ROBUSTNESS_SEED=%u)\n", chosen,
		            chosen);
		return chosen;
	}();
	return seed;
}

Attributes attributes_of(const std::string& path)
{
	Attributes found;
	for (const std::string& name : list_xattrs(path))
		found[name] = get_xattr(path, name).value_or("<unreadable>");
	return found;
}

bool set_attributes(const std::string& path, const Attributes& attributes)
{
	for (const auto& [name, bytes] : attributes) {
		if (!set_xattr(path, name, bytes))
			return false;
	}
	return true;
}

void clear_attributes(const std::string& path)
{
	for (const std::string& name : list_xattrs(path))
		(void)remove_xattr(path, name);
}

std::string as_text(const std::string& bytes)
{
	return bytes.substr(0, bytes.find('\0'));
}

} // namespace wellkit::test
