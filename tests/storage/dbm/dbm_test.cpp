// The hsearch table, the ndbm handles and the dbm calls: what each
// returns and what it leaves in errno and in the handle's error flag.
#include "../support/storage_support.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

namespace {

using kvtest::TempDir;

TEST(Hsearch, FindAndEnter)
{
	char a[] = "a", one[] = "1", two[] = "2", missing[] = "zz";
	ENTRY e;

	__db_hdestroy();
	e.key = a;
	e.data = one;
	errno = 0;
	EXPECT_EQ(__db_hsearch(e, FIND), nullptr);
	EXPECT_EQ(errno, EINVAL);

	ASSERT_EQ(__db_hcreate(10), 1);
	ENTRY *r = __db_hsearch(e, ENTER);
	ASSERT_NE(r, nullptr);
	EXPECT_STREQ(r->data, "1");
	r = __db_hsearch(e, FIND);
	ASSERT_NE(r, nullptr);
	EXPECT_EQ(r->key, a);
	EXPECT_STREQ(r->data, "1");
	// The first value entered for a key is kept.
	e.data = two;
	r = __db_hsearch(e, ENTER);
	ASSERT_NE(r, nullptr);
	EXPECT_STREQ(r->data, "1");
	r = __db_hsearch(e, FIND);
	ASSERT_NE(r, nullptr);
	EXPECT_STREQ(r->data, "1");

	e.key = missing;
	errno = 1234;
	EXPECT_EQ(__db_hsearch(e, FIND), nullptr);
	EXPECT_EQ(errno, 1234);
	errno = 0;
	EXPECT_EQ(__db_hsearch(e, (ACTION)2), nullptr);
	EXPECT_EQ(errno, EINVAL);

	// Many keys past the expected count: each found with its own value.
	std::map<std::string, std::string> model;
	for (int i = 0; i < 2000; ++i)
		model["key" + std::to_string(i)] = "value" + std::to_string(i * 7);
	for (auto &kv : model) {
		ENTRY n;
		n.key = const_cast<char *>(kv.first.c_str());
		n.data = const_cast<char *>(kv.second.c_str());
		ASSERT_NE(__db_hsearch(n, ENTER), nullptr);
	}
	for (auto &kv : model) {
		ENTRY n;
		n.key = const_cast<char *>(kv.first.c_str());
		n.data = nullptr;
		r = __db_hsearch(n, FIND);
		ASSERT_NE(r, nullptr) << kv.first;
		EXPECT_EQ(std::string(r->data), kv.second);
	}

	__db_hdestroy();
	e.key = a;
	errno = 0;
	EXPECT_EQ(__db_hsearch(e, FIND), nullptr);
	EXPECT_EQ(errno, EINVAL);
	__db_hdestroy();
}

datum dat(const std::string &s)
{
	datum d;
	d.dptr = const_cast<char *>(s.data());
	d.dsize = (int)s.size();
	return d;
}

std::string str(datum d)
{
	return d.dptr == nullptr ? std::string("<none>") :
	    std::string(d.dptr, (size_t)d.dsize);
}

struct DbmDir {
	TempDir dir;
	std::string name(const char *base) const
	{
		return dir.path() + "/" + base;
	}
};

TEST(Ndbm, StoreFetchDeleteAndIterate)
{
	DbmDir d;
	std::string base = d.name("words");
	DBM *db = __db_ndbm_open(base.c_str(), O_CREAT | O_RDWR, 0600);
	ASSERT_NE(db, nullptr) << errno;
	EXPECT_TRUE(std::filesystem::exists(base + ".db"));
	EXPECT_EQ(__db_ndbm_rdonly(db), 0);
	EXPECT_GE(__db_ndbm_pagfno(db), 0);
	EXPECT_EQ(__db_ndbm_dirfno(db), __db_ndbm_pagfno(db));

	std::map<std::string, std::string> model;
	for (int i = 0; i < 500; ++i) {
		std::string k = "k" + std::to_string(i * 31 % 1000);
		std::string v(i % 50 + 1, (char)('a' + i % 26));
		ASSERT_EQ(__db_ndbm_store(db, dat(k), dat(v), DBM_REPLACE), 0);
		model[k] = v;
	}
	// Insert mode keeps an existing key; replace mode replaces it.
	EXPECT_EQ(__db_ndbm_store(db, dat("k0"), dat("new"), DBM_INSERT), 1);
	EXPECT_EQ(str(__db_ndbm_fetch(db, dat("k0"))), model["k0"]);
	EXPECT_EQ(__db_ndbm_store(db, dat("k0"), dat("new"), DBM_REPLACE), 0);
	model["k0"] = "new";
	EXPECT_EQ(str(__db_ndbm_fetch(db, dat("k0"))), "new");
	EXPECT_EQ(__db_ndbm_store(db, dat("fresh"), dat("f"), DBM_INSERT), 0);
	model["fresh"] = "f";

	EXPECT_EQ(__db_ndbm_delete(db, dat("k31")), 0);
	model.erase("k31");
	errno = 0;
	EXPECT_EQ(__db_ndbm_delete(db, dat("k31")), -1);
	EXPECT_EQ(errno, ENOENT);
	errno = 0;
	EXPECT_EQ(__db_ndbm_fetch(db, dat("k31")).dptr, nullptr);
	EXPECT_EQ(errno, ENOENT);
	EXPECT_EQ(__db_ndbm_error(db), 0);

	// Every key once; after the last the empty datum with ENOENT.
	std::map<std::string, int> seen;
	for (datum k = __db_ndbm_firstkey(db); k.dptr != nullptr;
	    k = __db_ndbm_nextkey(db)) {
		std::string ks = str(k);
		++seen[ks];
		EXPECT_EQ(str(__db_ndbm_fetch(db, k)), model[ks]);
	}
	EXPECT_EQ(errno, ENOENT);
	EXPECT_EQ(__db_ndbm_error(db), 0);
	ASSERT_EQ(seen.size(), model.size());
	for (auto &kv : seen)
		EXPECT_EQ(kv.second, 1) << kv.first;
	__db_ndbm_close(db);

	// Read-only: the data is there, a store fails and sets the flag.
	db = __db_ndbm_open(base.c_str(), O_RDONLY, 0);
	ASSERT_NE(db, nullptr);
	EXPECT_EQ(__db_ndbm_rdonly(db), 1);
	EXPECT_EQ(str(__db_ndbm_fetch(db, dat("fresh"))), "f");
	errno = 0;
	EXPECT_EQ(__db_ndbm_store(db, dat("x"), dat("y"), DBM_REPLACE), -1);
	EXPECT_NE(errno, 0);
	EXPECT_NE(__db_ndbm_error(db), 0);
	EXPECT_EQ(__db_ndbm_clearerr(db), 0);
	EXPECT_EQ(__db_ndbm_error(db), 0);
	__db_ndbm_close(db);

	// Write-only is opened read-write.
	db = __db_ndbm_open(base.c_str(), O_WRONLY, 0);
	ASSERT_NE(db, nullptr);
	EXPECT_EQ(__db_ndbm_rdonly(db), 0);
	EXPECT_EQ(__db_ndbm_store(db, dat("w"), dat("1"), DBM_INSERT), 0);
	__db_ndbm_close(db);
}

TEST(Ndbm, OpenFailures)
{
	DbmDir d;
	// A name that leaves no room for ".db" and its NUL in 1024 bytes.
	std::string longname = d.name("") + std::string(1021 -
	    d.name("").size(), 'n');
	errno = 0;
	EXPECT_EQ(__db_ndbm_open(longname.c_str(), O_CREAT | O_RDWR, 0600),
	    nullptr);
	EXPECT_EQ(errno, ENAMETOOLONG);
	std::error_code ec;
	EXPECT_FALSE(std::filesystem::exists(longname + ".db", ec));
	// Without O_CREAT a missing file is not made.
	errno = 0;
	EXPECT_EQ(__db_ndbm_open(d.name("absent").c_str(), O_RDWR, 0),
	    nullptr);
	EXPECT_EQ(errno, ENOENT);
	EXPECT_FALSE(std::filesystem::exists(d.name("absent") + ".db"));
}

TEST(Dbm, ProcessWideDatabase)
{
	DbmDir d;
	testing::internal::CaptureStderr();
	EXPECT_EQ(__db_dbm_fetch(dat("a")).dptr, nullptr);
	EXPECT_EQ(__db_dbm_store(dat("a"), dat("b")), -1);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	    "dbm: no open database.\ndbm: no open database.\n");

	std::string one = d.name("one"), two = d.name("two");
	ASSERT_EQ(__db_dbm_init(const_cast<char *>(one.c_str())), 0);
	struct stat sb;
	ASSERT_EQ(stat((one + ".db").c_str(), &sb), 0);
	EXPECT_EQ(sb.st_mode & 0777, 0600U);
	EXPECT_EQ(__db_dbm_store(dat("a"), dat("1")), 0);
	EXPECT_EQ(__db_dbm_store(dat("a"), dat("2")), 0);
	EXPECT_EQ(str(__db_dbm_fetch(dat("a"))), "2");
	EXPECT_EQ(str(__db_dbm_firstkey()), "a");
	errno = 0;
	EXPECT_EQ(__db_dbm_nextkey(dat("a")).dptr, nullptr);
	EXPECT_EQ(errno, ENOENT);

	// A second init closes the first database.
	ASSERT_EQ(__db_dbm_init(const_cast<char *>(two.c_str())), 0);
	EXPECT_EQ(__db_dbm_fetch(dat("a")).dptr, nullptr);
	EXPECT_EQ(__db_dbm_delete(dat("a")), -1);
	EXPECT_EQ(__db_dbm_close(), 0);
	EXPECT_EQ(__db_dbm_close(), 0);

	// A file that cannot be written falls back to a read-only open (the
	// superuser may write any file, so only other users see it).
	if (geteuid() != 0) {
		ASSERT_EQ(chmod((one + ".db").c_str(), 0400), 0);
		ASSERT_EQ(__db_dbm_init(const_cast<char *>(one.c_str())), 0);
		EXPECT_EQ(str(__db_dbm_fetch(dat("a"))), "2");
		EXPECT_EQ(__db_dbm_store(dat("b"), dat("1")), -1);
		EXPECT_EQ(__db_dbm_close(), 0);
	}
}

} // namespace
