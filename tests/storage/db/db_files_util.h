// The database files of an environment's home directory, for the tests of
// remove, rename and failed opens that check what a directory holds.
#ifndef TESTS_STORAGE_DB_DB_FILES_UTIL_H
#define TESTS_STORAGE_DB_DB_FILES_UTIL_H

#include "db_test_util.h"
#include "db/ops/db_ops.h"

#include <dirent.h>

#include <set>
#include <string>

namespace dbtest {

// The files of home that are neither logs nor the environment's own.
inline std::set<std::string>
db_files(const std::string &home)
{
	std::set<std::string> s;
	DIR *d = opendir(home.c_str());
	for (struct dirent *de; d != nullptr && (de = readdir(d)) != nullptr;) {
		std::string n = de->d_name;
		if (n == "." || n == ".." || n.rfind("log.", 0) == 0 ||
		    __db_env_file_name(n.c_str()))
			continue;
		s.insert(n);
	}
	if (d != nullptr)
		closedir(d);
	return s;
}

} // namespace dbtest

#endif
