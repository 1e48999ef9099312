// Damaged database files of each access method, with and without page
// checksums: flipped bytes, a file cut at and inside a page, a zeroed page,
// a page of another file, a wrong page size.  Open, a cursor walk, gets and
// DB->verify each end in bounded time (each case runs in a child process
// under an alarm) with a defined error code or the data that was stored;
// verify reports a queue file cut below the pages its meta page accounts
// for, and hash bucket pages that were cut off or zeroed.
#include "kdb_int.h"
#include "../support/storage_support.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>

namespace {

const uint32_t PGSIZE = 512;
const int NREC = 300;
const uint32_t RE_LEN = 24;

enum Damage {
	FLIP_META, FLIP_DATA, CUT_AT_PAGE, CUT_IN_PAGE, ZERO_PAGE,
	FOREIGN_PAGE, WRONG_PAGE_SIZE
};

const char *
damage_name(Damage d)
{
	static const char *const n[] = { "flipped meta bytes",
	    "flipped data bytes", "cut at a page", "cut inside a page",
	    "zeroed page", "page of another file", "wrong page size" };
	return n[d];
}

std::string
read_all(const std::string &path)
{
	std::ifstream f(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(f),
	    std::istreambuf_iterator<char>());
}

void
write_all(const std::string &path, const std::string &s)
{
	std::ofstream f(path, std::ios::binary | std::ios::trunc);
	f << s;
}

bool
is_recno(DBTYPE t)
{
	return t == DB_RECNO || t == DB_QUEUE;
}

std::string
value_of(DBTYPE t, int i, int salt)
{
	char b[64];
	snprintf(b, sizeof(b), "value %04d of %d", i, salt);
	std::string v(b);
	if (t == DB_QUEUE)
		v.resize(RE_LEN, ' ');
	return v;
}

// A file of NREC records of type t in its own environment (no log: no
// page carries an LSN a later environment would refuse).
void
build(const std::string &home, const char *name, DBTYPE t, bool chksum,
    int salt)
{
	DB_ENV *dbenv = nullptr;
	ASSERT_EQ(db_env_create(&dbenv, 0), 0);
	ASSERT_EQ(dbenv->open(dbenv, home.c_str(), DB_CREATE | DB_INIT_MPOOL,
	    0), 0);
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, dbenv, 0), 0);
	ASSERT_EQ(dbp->set_pagesize(dbp, PGSIZE), 0);
	if (chksum) {
		ASSERT_EQ(dbp->set_flags(dbp, DB_CHKSUM), 0);
	}
	if (t == DB_QUEUE) {
		ASSERT_EQ(dbp->set_re_len(dbp, RE_LEN), 0);
	}
	ASSERT_EQ(dbp->open(dbp, nullptr, name, nullptr, t, DB_CREATE, 0600),
	    0);
	for (int i = 1; i <= NREC; i++) {
		char kb[16];
		db_recno_t r = (db_recno_t)i;
		snprintf(kb, sizeof(kb), "k%04d", i);
		std::string v = value_of(t, i, salt);
		DBT key, data;
		memset(&key, 0, sizeof(key));
		memset(&data, 0, sizeof(data));
		if (is_recno(t)) {
			key.data = &r;
			key.size = sizeof(r);
		} else {
			key.data = kb;
			key.size = (uint32_t)strlen(kb);
		}
		data.data = (void *)v.data();
		data.size = (uint32_t)v.size();
		ASSERT_EQ(dbp->put(dbp, nullptr, &key, &data, 0), 0);
	}
	ASSERT_EQ(dbp->close(dbp, 0), 0);
	ASSERT_EQ(dbenv->close(dbenv, 0), 0);
}

// Whether ret is a code a caller can act on.
bool
defined_code(int ret)
{
	switch (ret) {
	case 0: case DB_NOTFOUND: case DB_KEYEMPTY: case EINVAL:
	case DB_RUNRECOVERY: case DB_VERIFY_BAD: case DB_PAGE_NOTFOUND:
	case ENOENT: case EIO: case DB_OLDVERSION:
		return true;
	default:
		return false;
	}
}

#define	CHILD_CHECK(c, ...) do {					\
	if (!(c)) {							\
		fprintf(stderr, __VA_ARGS__);				\
		fprintf(stderr, "\n");					\
		_exit(1);						\
	}								\
} while (0)

// The child's work on the damaged file: 0 when every result was a
// defined code or stored data.
void
exercise(const std::string &home, DBTYPE t, bool must_fail_verify)
{
	DB_ENV *dbenv = nullptr;
	CHILD_CHECK(db_env_create(&dbenv, 0) == 0, "env create");
	(void)dbenv->set_errfile(dbenv, nullptr);
	CHILD_CHECK(dbenv->open(dbenv, home.c_str(), DB_CREATE |
	    DB_INIT_MPOOL, 0) == 0, "env open");
	DB *dbp = nullptr;
	CHILD_CHECK(db_create(&dbp, dbenv, 0) == 0, "db create");
	int ret = dbp->open(dbp, nullptr, "d.db", nullptr, t, 0, 0600);
	CHILD_CHECK(defined_code(ret), "open: %d", ret);
	if (ret == 0) {
		DBC *c = nullptr;
		ret = dbp->cursor(dbp, nullptr, &c, 0);
		CHILD_CHECK(defined_code(ret), "cursor: %d", ret);
		for (uint32_t op : { (uint32_t)DB_NEXT, (uint32_t)DB_PREV })
		for (int n = 0; ret == 0 && c != nullptr && n <= 2 * NREC;
		    n++) {
			DBT k, d;
			memset(&k, 0, sizeof(k));
			memset(&d, 0, sizeof(d));
			ret = c->get(c, &k, &d, op);
			CHILD_CHECK(defined_code(ret), "walk: %d", ret);
			if (ret != 0)
				break;
			int i = is_recno(t) ? (int)*(db_recno_t *)k.data :
			    atoi(std::string((char *)k.data + 1,
			    k.size > 1 ? k.size - 1 : 0).c_str());
			CHILD_CHECK(i >= 1 && i <= NREC &&
			    std::string((char *)d.data, d.size) ==
			    value_of(t, i, 1), "walk: wrong pair %d", i);
		}
		if (c != nullptr)
			(void)c->close(c);
		for (int i = 1; i <= NREC; i++) {
			char kb[16];
			db_recno_t r = (db_recno_t)i;
			snprintf(kb, sizeof(kb), "k%04d", i);
			DBT key, data;
			memset(&key, 0, sizeof(key));
			memset(&data, 0, sizeof(data));
			if (is_recno(t)) {
				key.data = &r;
				key.size = sizeof(r);
			} else {
				key.data = kb;
				key.size = (uint32_t)strlen(kb);
			}
			ret = dbp->get(dbp, nullptr, &key, &data, 0);
			CHILD_CHECK(defined_code(ret), "get %d: %d", i, ret);
			if (ret == 0)
				CHILD_CHECK(std::string((char *)data.data,
				    data.size) == value_of(t, i, 1),
				    "get %d: wrong data", i);
			if (ret == DB_RUNRECOVERY)
				break;
		}
	}
	(void)dbp->close(dbp, DB_NOSYNC);
	(void)dbenv->set_flags(dbenv, DB_NOPANIC, 1);
	(void)dbenv->close(dbenv, 0);

	// Verify in an environment of its own.
	CHILD_CHECK(db_env_create(&dbenv, 0) == 0, "env create");
	CHILD_CHECK(dbenv->open(dbenv, home.c_str(), DB_CREATE |
	    DB_INIT_MPOOL, 0) == 0, "env open");
	CHILD_CHECK(db_create(&dbp, dbenv, 0) == 0, "db create");
	ret = dbp->verify(dbp, "d.db", nullptr, nullptr, 0);
	CHILD_CHECK(defined_code(ret), "verify: %d", ret);
	CHILD_CHECK(!must_fail_verify || ret != 0, "verify: 0 for a damaged "
	    "file");
	(void)dbenv->close(dbenv, 0);
	_exit(0);
}

TEST(DamagedFiles, EveryAccessMethodEndsWithACodeOrItsData)
{
	for (DBTYPE t : { DB_BTREE, DB_HASH, DB_RECNO, DB_QUEUE })
	for (bool chksum : { false, true })
	for (int dmg = FLIP_META; dmg <= WRONG_PAGE_SIZE; dmg++) {
		Damage d = (Damage)dmg;
		SCOPED_TRACE(std::string(damage_name(d)) + ", type " +
		    std::to_string(t) + (chksum ? ", checksums" : ""));
		kvtest::TempDir home, other;
		build(home.path(), "d.db", t, chksum, 1);
		build(other.path(), "d.db", t, chksum, 2);
		std::string path = home.file("d.db");
		std::string f = read_all(path);
		std::string o = read_all(other.file("d.db"));
		size_t npages = f.size() / PGSIZE;
		ASSERT_GE(npages, 4u);
		size_t mid = npages / 2;
		// Damage the meta page accounts for: verify must see it.
		bool must_fail = false;
		switch (d) {
		case FLIP_META:
			for (size_t off : { 24, 40, 72, 80, 88 })
				f[off] ^= 0x5a;
			break;
		case FLIP_DATA:
			for (size_t off = 30; off < PGSIZE; off += 61)
				f[mid * PGSIZE + off] ^= 0x21;
			break;
		case CUT_AT_PAGE:
			f.resize(mid * PGSIZE);
			must_fail = t == DB_QUEUE || t == DB_HASH;
			break;
		case CUT_IN_PAGE:
			f.resize(mid * PGSIZE + PGSIZE / 2);
			must_fail = t == DB_QUEUE || t == DB_HASH;
			break;
		case ZERO_PAGE:
			// A hash file's page 1 is bucket 0's, which holds
			// records here.
			if (t == DB_HASH) {
				mid = 1;
			}
			memset(&f[mid * PGSIZE], 0, PGSIZE);
			must_fail = t == DB_HASH;
			break;
		case FOREIGN_PAGE:
			ASSERT_GE(o.size(), (mid + 1) * PGSIZE);
			memcpy(&f[mid * PGSIZE], &o[mid * PGSIZE], PGSIZE);
			break;
		case WRONG_PAGE_SIZE: {
			uint32_t ps = PGSIZE * 2;
			memcpy(&f[20], &ps, 4);
			break;
		}
		}
		write_all(path, f);
		pid_t pid = fork();
		ASSERT_GE(pid, 0);
		if (pid == 0) {
			alarm(30);
			exercise(home.path(), t, must_fail);
		}
		int status = 0;
		ASSERT_EQ(waitpid(pid, &status, 0), pid);
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
		    << (WIFSIGNALED(status) ? "signal " +
		    std::to_string(WTERMSIG(status)) : "exit " +
		    std::to_string(WEXITSTATUS(status)));
	}
}

// A queue whose head record number was damaged (1 to 60929, with 301 as
// the next record number) names a window of about 2^32 record numbers on
// pages the file does not have: verify says so, and a walk either way
// skips the missing pages at once instead of stepping through every
// record number.
TEST(DamagedFiles, QueueHeadPastItsPages)
{
	kvtest::TempDir home;
	build(home.path(), "d.db", DB_QUEUE, false, 1);
	std::string path = home.file("d.db");
	std::string f = read_all(path);
	uint32_t first = 0, cur = 0, bad = 60929;
	memcpy(&first, &f[72], 4);
	memcpy(&cur, &f[76], 4);
	ASSERT_EQ(first, 1u);
	ASSERT_EQ(cur, (uint32_t)NREC + 1);
	memcpy(&f[72], &bad, 4);
	write_all(path, f);
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		alarm(30);
		DB_ENV *dbenv = nullptr;
		CHILD_CHECK(db_env_create(&dbenv, 0) == 0 &&
		    dbenv->open(dbenv, home.path().c_str(), DB_CREATE |
		    DB_INIT_MPOOL, 0) == 0, "env");
		DB *dbp = nullptr;
		CHILD_CHECK(db_create(&dbp, dbenv, 0) == 0 &&
		    dbp->open(dbp, nullptr, "d.db", nullptr, DB_QUEUE, 0,
		    0600) == 0, "open");
		for (uint32_t op : { (uint32_t)DB_NEXT, (uint32_t)DB_PREV }) {
			DBC *c = nullptr;
			CHILD_CHECK(dbp->cursor(dbp, nullptr, &c, 0) == 0, "c");
			DBT k, d;
			memset(&k, 0, sizeof(k));
			memset(&d, 0, sizeof(d));
			int n = 0, ret;
			while ((ret = c->get(c, &k, &d, op)) == 0)
				++n;
			CHILD_CHECK(ret == DB_NOTFOUND, "walk: %d", ret);
			// The window wraps past 2^32 - 1 to records 1 to
			// 300, which are all found.
			CHILD_CHECK(n == NREC, "walk found %d", n);
			(void)c->close(c);
		}
		(void)dbp->close(dbp, 0);
		CHILD_CHECK(db_create(&dbp, dbenv, 0) == 0, "db");
		int ret = dbp->verify(dbp, "d.db", nullptr, nullptr, 0);
		CHILD_CHECK(ret == DB_VERIFY_BAD, "verify: %d", ret);
		(void)dbenv->close(dbenv, 0);
		_exit(0);
	}
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
	    << (WIFSIGNALED(status) ? "signal " +
	    std::to_string(WTERMSIG(status)) : "exit " +
	    std::to_string(WEXITSTATUS(status)));
}

} // namespace

namespace {

// Every page of a hash file zeroed in turn: nothing crashes or hangs, and
// every page that held records is reported by verify, except where zeros
// read as a bucket that was never written: the initial buckets (their
// doublings share spares[0]) and the first bucket of a doubling a split
// added, whose page only the items moved there write.
TEST(DamagedFiles, HashEveryZeroedPage)
{
	for (bool chksum : { false, true }) {
		kvtest::TempDir home;
		build(home.path(), "d.db", DB_HASH, chksum, 1);
		std::string path = home.file("d.db");
		const std::string orig = read_all(path);
		size_t npages = orig.size() / PGSIZE;
		HASH_METAPAGE meta;
		memcpy(&meta, orig.data(), sizeof(meta));
		std::set<size_t> may_be_unwritten;
		for (uint32_t b = 0; b <= meta.max_bucket; b++) {
			uint32_t i = __db_ceil_log2(b + 1);
			if (i == 0 || meta.spares[i] == meta.spares[0] ||
			    b == 1U << (i - 1))
				may_be_unwritten.insert(b + meta.spares[i]);
		}
		int reported = 0;
		for (size_t pg = 1; pg < npages; pg++) {
			const PAGE *p = (const PAGE *)&orig[pg * PGSIZE];
			bool must_fail = p->entries != 0 &&
			    may_be_unwritten.count(pg) == 0;
			reported += must_fail;
			SCOPED_TRACE(::testing::Message() << "page " << pg <<
			    (chksum ? ", checksums" : ""));
			std::string f = orig;
			memset(&f[pg * PGSIZE], 0, PGSIZE);
			write_all(path, f);
			pid_t pid = fork();
			ASSERT_GE(pid, 0);
			if (pid == 0) {
				alarm(30);
				exercise(home.path(), DB_HASH, must_fail);
			}
			int status = 0;
			ASSERT_EQ(waitpid(pid, &status, 0), pid);
			EXPECT_TRUE(WIFEXITED(status) &&
			    WEXITSTATUS(status) == 0) <<
			    (WIFSIGNALED(status) ? "signal " +
			    std::to_string(WTERMSIG(status)) : "exit " +
			    std::to_string(WEXITSTATUS(status)));
		}
		// Chain pages and the later buckets of split doublings.
		EXPECT_GT(reported, 10);
	}
}

} // namespace
