/*
 * os_test.h --
 *	Shared pieces of the OS-layer tests: a scratch directory that is
 *	removed afterwards, and a bare environment (a zeroed DB_ENV and ENV
 *	joined to each other, no regions, no mutexes) whose error and message
 *	callbacks collect the lines that the layer reports.
 */
#ifndef TESTS_STORAGE_OS_OS_TEST_H
#define TESTS_STORAGE_OS_OS_TEST_H

#include "kdb_int.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "../support/storage_support.h"

namespace ostest {

inline std::vector<std::string> &
errors()
{
	static std::vector<std::string> v;
	return v;
}

inline std::vector<std::string> &
messages()
{
	static std::vector<std::string> v;
	return v;
}

inline void
on_error(const DB_ENV *, const char *, const char *msg)
{
	errors().push_back(msg);
}

inline void
on_message(const DB_ENV *, const char *msg)
{
	messages().push_back(msg);
}

/* Whether some collected line starts with prefix. */
inline bool
has_line(const std::vector<std::string> &lines, const std::string &prefix)
{
	for (const std::string &l : lines)
		if (l.compare(0, prefix.size(), prefix) == 0)
			return true;
	return false;
}

/*
 * A scratch directory, made on first use (so that death-test children that
 * never use it leave nothing behind) and removed with its contents.
 */
class ScratchDir {
public:
	const std::string &path()
	{
		if (!dir_)
			dir_.emplace();
		return dir_->path();
	}
	std::string file(const std::string &name)
	{
		return path() + "/" + name;
	}

private:
	std::optional<kvtest::TempDir> dir_;
};

/*
 * A test fixture with a bare environment and a scratch directory.  Faults
 * are cleared before and after every test.
 */
class EnvTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		memset(&dbenv_, 0, sizeof(dbenv_));
		memset(&env_, 0, sizeof(env_));
		dbenv_.env = &env_;
		env_.dbenv = &dbenv_;
		env_.db_mode = 0600;
		env_.pid_cache = (int)getpid();
		dbenv_.shm_key = -1;
		dbenv_.errcall = on_error;
		dbenv_.msgcall = on_message;
		errors().clear();
		messages().clear();
		__os_fault_clear();
	}
	void TearDown() override
	{
		__os_fault_clear();
	}

	/* Create a file holding n bytes of the pattern i % 251. */
	void make_file(const std::string &path, size_t n)
	{
		FILE *fp = fopen(path.c_str(), "w");
		ASSERT_NE(fp, nullptr);
		for (size_t i = 0; i < n; ++i)
			fputc((int)(i % 251), fp);
		fclose(fp);
	}

	off_t file_size(const std::string &path)
	{
		struct stat sb;
		return stat(path.c_str(), &sb) == 0 ? sb.st_size : -1;
	}

	DB_ENV dbenv_;
	ENV env_;
	ScratchDir dir_;
};

}  // namespace ostest

#endif
