// Helpers every storage test program shares: a scratch directory removed
// with its contents, and the capture of what an environment handle reports
// through its error and message callbacks.  Header only: each program
// includes it by its relative path ("../support/storage_support.h").
#ifndef TESTS_STORAGE_SUPPORT_STORAGE_SUPPORT_H
#define TESTS_STORAGE_SUPPORT_STORAGE_SUPPORT_H

#include "kestrel48d.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kvtest {

// A fresh directory under /tmp, removed with everything in it when the
// object goes.
class TempDir {
public:
	TempDir()
	{
		char tmpl[] = "/tmp/kvtestXXXXXX";
		char *p = mkdtemp(tmpl);
		EXPECT_NE(p, nullptr);
		path_ = p == nullptr ? "" : p;
	}
	~TempDir()
	{
		std::error_code ec;
		std::filesystem::remove_all(path_, ec);
	}
	TempDir(const TempDir &) = delete;
	TempDir &operator=(const TempDir &) = delete;

	const std::string &path() const { return path_; }
	std::string file(const std::string &name) const
	{
		return path_ + "/" + name;
	}

private:
	std::string path_;
};

// The lines a handle reported: errors through its error callback,
// informational lines through its message callback.
struct Captured {
	std::vector<std::string> errors;
	std::vector<std::string> messages;
	// Threads of one environment report at once: appends take this.
	std::mutex lock;

	std::string all_errors() const
	{
		std::string s;
		for (const auto &e : errors)
			s += e + "\n";
		return s;
	}
	// Some error line contains text.
	bool has_error(const std::string &text) const
	{
		return contains(errors, text);
	}
	// Some message line is text.
	bool has_message(const std::string &text) const
	{
		for (const auto &m : messages)
			if (m == text)
				return true;
		return false;
	}
	// Some message line contains text.
	bool message_contains(const std::string &text) const
	{
		return contains(messages, text);
	}

private:
	static bool contains(const std::vector<std::string> &lines,
	    const std::string &text)
	{
		for (const auto &l : lines)
			if (l.find(text) != std::string::npos)
				return true;
		return false;
	}
};

inline void
capture_err(const DB_ENV *dbenv, const char *, const char *msg)
{
	Captured *cap = static_cast<Captured *>(dbenv->app_private);
	std::lock_guard<std::mutex> hold(cap->lock);
	cap->errors.push_back(msg);
}

inline void
capture_msg(const DB_ENV *dbenv, const char *msg)
{
	Captured *cap = static_cast<Captured *>(dbenv->app_private);
	std::lock_guard<std::mutex> hold(cap->lock);
	cap->messages.push_back(msg);
}

// Report dbenv's errors, and its messages when asked, into cap.
inline void
capture_into(DB_ENV *dbenv, Captured *cap, bool messages = true)
{
	dbenv->app_private = cap;
	dbenv->set_errcall(dbenv, capture_err);
	if (messages)
		dbenv->set_msgcall(dbenv, capture_msg);
}

// Every pair a cursor of dbp walks with op from an unpositioned start,
// given to each(cursor, key, data) until it returns false; a walk it did
// not stop must end at DB_NOTFOUND (cap, when given, says why not).
inline void
walk_pairs(DB *dbp, uint32_t op,
    const std::function<bool(DBC *, const DBT &, const DBT &)> &each,
    const Captured *cap = nullptr)
{
	DBC *c = nullptr;
	ASSERT_EQ(dbp->cursor(dbp, nullptr, &c, 0), 0);
	DBT k, d;
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	int ret;
	while ((ret = c->get(c, &k, &d, op)) == 0 && each(c, k, d))
		;
	if (ret != 0) {
		EXPECT_EQ(ret, DB_NOTFOUND)
		    << (cap == nullptr ? "" : cap->all_errors());
	}
	EXPECT_EQ(c->close(c), 0);
}

// The object of a lock of type (DB_PAGE_LOCK, DB_HANDLE_LOCK) on page
// pgno of the file fileid, and the item naming it for lock_get.
struct LockObject {
	DB_LOCK_ILOCK obj;
	DBT dbt;

	LockObject(const uint8_t *fileid, db_pgno_t pgno, uint32_t type)
	{
		memset(&obj, 0, sizeof(obj));
		obj.pgno = pgno;
		memcpy(obj.fileid, fileid, DB_FILE_ID_SIZE);
		obj.type = type;
		memset(&dbt, 0, sizeof(dbt));
		dbt.data = &obj;
		dbt.size = (uint32_t)sizeof(obj);
	}
	LockObject(const LockObject &) = delete;
	LockObject &operator=(const LockObject &) = delete;
};

// The bytes of an item.
inline std::string
item_bytes(const DBT &d)
{
	return std::string((const char *)d.data, d.size);
}

} // namespace kvtest

#endif
