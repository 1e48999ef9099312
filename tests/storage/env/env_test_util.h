// Helpers shared by the environment tests: a handle whose error and
// informational messages are captured, small file helpers and the record
// of syncs; the scratch directory and capture come from the shared support.
#ifndef ENV_TEST_UTIL_H
#define ENV_TEST_UTIL_H

#include "kdb_int.h"
#include "../support/scratch_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace envtest {

using kvtest::Captured;
using kvtest::TempDir;
using kvtest::capture_err;
using kvtest::capture_msg;

// A handle that reports into `cap'.  Closed at the end unless released.
class Env {
public:
	explicit Env(Captured *cap, uint32_t flags = 0)
	{
		ret_ = db_env_create(&dbenv_, flags);
		if (ret_ == 0)
			kvtest::capture_into(dbenv_, cap);
	}
	~Env()
	{
		if (dbenv_ != nullptr)
			(void)dbenv_->close(dbenv_, 0);
	}
	int create_ret() const { return ret_; }
	DB_ENV *operator->() const { return dbenv_; }
	DB_ENV *get() const { return dbenv_; }
	ENV *env() const { return dbenv_->env; }
	// The handle is gone (closed or removed by the test itself).
	void release() { dbenv_ = nullptr; }
	int close(uint32_t flags = 0)
	{
		int ret = dbenv_->close(dbenv_, flags);
		dbenv_ = nullptr;
		return ret;
	}

private:
	DB_ENV *dbenv_ = nullptr;
	int ret_ = 0;
};

using kvtest::read_file;
using kvtest::write_file;

inline bool
exists(const std::string &path)
{
	struct stat sb;
	return stat(path.c_str(), &sb) == 0;
}

inline unsigned
file_mode(const std::string &path)
{
	struct stat sb;
	if (stat(path.c_str(), &sb) != 0)
		return 0;
	return sb.st_mode & 07777;
}

// One sync asked of the system: the path of the file, or of the
// directory, that was flushed.
struct Sync {
	std::string path;
	bool dir;
	bool operator==(const Sync &o) const
	{
		return path == o.path && dir == o.dir;
	}
};

inline std::ostream &
operator<<(std::ostream &os, const Sync &s)
{
	return os << (s.dir ? "dir " : "file ") << s.path;
}

// The operating-system layer's record of syncs, kept for the life of the
// object.
class SyncRecord {
public:
	SyncRecord() { __os_fault_sync_record(1); }
	~SyncRecord() { __os_fault_sync_record(0); }
	SyncRecord(const SyncRecord &) = delete;
	SyncRecord &operator=(const SyncRecord &) = delete;

	std::vector<Sync> syncs() const
	{
		std::vector<Sync> v;
		char buf[1024];
		int is_dir;
		for (uint32_t i = 0;
		    __os_fault_sync_entry(i, buf, sizeof(buf), &is_dir) == 0;
		    ++i)
			v.push_back(Sync{buf, is_dir != 0});
		return v;
	}
	// Syncs of files whose path ends in name.
	size_t files_named(const std::string &name) const
	{
		size_t n = 0;
		for (const auto &s : syncs())
			if (!s.dir && s.path.size() >= name.size() &&
			    s.path.compare(s.path.size() - name.size(),
			    name.size(), name) == 0)
				++n;
		return n;
	}
};

} // namespace envtest

#endif
