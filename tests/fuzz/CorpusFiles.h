// The inputs a regression run replays: each file named on the command
// line, and every file of each folder named there, in name order.
#ifndef WELLKIT_TESTS_FUZZ_CORPUS_FILES_H
#define WELLKIT_TESTS_FUZZ_CORPUS_FILES_H

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace fuzz_replay {

struct Input {
	std::string path;
	std::string bytes;
};

// Appends every input to *inputs; false after a message on standard error
// when a named file or folder cannot be read.
inline bool corpus_inputs(int argc, char** argv, std::vector<Input>* inputs)
{
	for (int i = 1; i < argc; i++) {
		std::vector<std::string> files;
		std::error_code error;
		if (std::filesystem::is_directory(argv[i], error)) {
			for (const auto& entry : std::filesystem::directory_iterator(argv[i], error)) {
				if (entry.is_regular_file())
					files.push_back(entry.path().string());
			}
			std::sort(files.begin(), files.end());
		} else {
			files.push_back(argv[i]);
		}
		if (error) {
			fprintf(stderr, "%s: cannot read %s: %s\n", argv[0], argv[i], error.message().c_str());
			return false;
		}
		for (const std::string& path : files) {
			std::ifstream file(path, std::ios::binary);
			if (!file) {
				fprintf(stderr, "%s: cannot read %s\n", argv[0], path.c_str());
				return false;
			}
			inputs->push_back({path, std::string(std::istreambuf_iterator<char>(file),
			                                     std::istreambuf_iterator<char>())});
		}
	}
	return true;
}

} // namespace fuzz_replay

#endif
