// DB_ENV->fileid_reset and DB_ENV->lsn_reset: a copied file opened beside
// its original after its id is reset, the ids of every subdatabase's
// metadata page, every page's LSN marked not logged, and the refusals.
#include "db_test_util.h"

#include <functional>

using namespace dbtest;

namespace {

// The page size is set before the open because it is fixed when the file is created. The raw-file
// checks below step through the file in 512-byte pages and depend on it. The caller owns the
// handle and closes it.
DB *
open_db(PageEnv &e, const char *file, const char *subdb = nullptr)
{
	DB *dbp = nullptr;
	EXPECT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	EXPECT_EQ(dbp->set_pagesize(dbp, 512), 0);
	EXPECT_EQ(dbp->open(dbp, nullptr, file, subdb, DB_BTREE,
	    DB_CREATE | DB_AUTO_COMMIT, 0644), 0) << e.cap.all_errors();
	return dbp;
}

// Each value is the tag followed by its key, so equal keys in two databases still hold different
// data: tag "a" stores "ak7" under "k7".
void
fill(DB *dbp, int n, const std::string &tag)
{
	for (int i = 0; i < n; ++i) {
		std::string k = "k" + std::to_string(i), v = tag + k;
		ASSERT_EQ(kvtest::put(dbp, nullptr, k, v), 0);
	}
}

// A failed lookup gives "", which no value stored by fill can equal, since each one ends in its
// key.
std::string
get(DB *dbp, const std::string &k)
{
	std::string out;
	return kvtest::get(dbp, nullptr, k, &out) == 0 ? out : "";
}

// Reads the id from the raw file image, not through a handle. With 512-byte pages the header of
// page 3 starts at byte 1536, and the uid field lies at its offset from there. Only a metadata
// page has an id at this place.
std::string
uid_at(const std::string &file, size_t pgno, size_t pgsize = 512)
{
	return file.substr(pgno * pgsize + offsetof(DB_META_HDR, uid),
	    DB_FILE_ID_SIZE);
}

} // namespace

TEST(DbReset, Refusals)
{
	const RefusalCase cases[] = {
	    {"a flag",
		[](PageEnv &e) {
			// No case creates a.db, so EINVAL here, and not the ENOENT of the missing file, shows
			// that the flag is checked before the file is looked for.
			return e.dbenv->fileid_reset(e.dbenv.get(), "a.db",
			    0x8000);
		},
		EINVAL, "illegal flag specified to DB_ENV->fileid_reset"},
	    {"a flag to lsn_reset",
		[](PageEnv &e) {
			return e.dbenv->lsn_reset(e.dbenv.get(), "a.db",
			    0x8000);
		},
		EINVAL, "illegal flag specified to DB_ENV->lsn_reset"},
	    {"a short file",
		[](PageEnv &e) {
			// At 100 bytes the file is shorter than one 512-byte page.
			envtest::write_file(e.home.path() + "/short.db",
			    std::string(100, 'x'));
			return e.dbenv->fileid_reset(e.dbenv.get(), "short.db",
			    0);
		},
		EINVAL, "short.db: unexpected file type or format"},
	    {"a missing file",
		[](PageEnv &e) {
			return e.dbenv->fileid_reset(e.dbenv.get(), "none.db",
			    0);
		},
		ENOENT, nullptr},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		PageEnv e;
		ASSERT_EQ(e.open_ret, 0);
		EXPECT_EQ(c.call(e), c.ret);
		if (c.message != nullptr) {
			EXPECT_TRUE(e.cap.has_error(c.message))
			    << e.cap.all_errors();
		}
	}
	Captured cap;
	Env dbenv(&cap);
	EXPECT_EQ(dbenv->lsn_reset(dbenv.get(), "a.db", 0), EINVAL);
	EXPECT_TRUE(cap.has_error("DB_ENV->lsn_reset: method not permitted "
	    "before handle's open method"));
}

// A copy with a new id opens beside the original, and the two stay apart.
TEST(DbReset, CopyOpensBesideOriginal)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	DB *a = open_db(e, "a.db");
	fill(a, 300, "a");
	// Closing writes the cached pages out, so the image read next is complete.
	ASSERT_EQ(a->close(a, 0), 0);
	std::string orig = envtest::read_file(e.home.path() + "/a.db");
	envtest::write_file(e.home.path() + "/b.db", orig);

	// Until this call both files carry the same id. The buffer pool tells files apart by that id,
	// so it has to change before the two are open together.
	ASSERT_EQ(e.dbenv->fileid_reset(e.dbenv.get(), "b.db", 0), 0)
	    << e.cap.all_errors();
	std::string copy = envtest::read_file(e.home.path() + "/b.db");
	ASSERT_EQ(copy.size(), orig.size());
	EXPECT_NE(uid_at(copy, 0), uid_at(orig, 0));
	// Nothing but the id changed.
	std::string masked = copy;
	// With the original's id put back into the copy, the whole images can be compared at once.
	memcpy(&masked[offsetof(DB_META_HDR, uid)],
	    &orig[offsetof(DB_META_HDR, uid)], DB_FILE_ID_SIZE);
	EXPECT_TRUE(masked == orig);

	a = open_db(e, "a.db");
	DB *b = open_db(e, "b.db");
	// The copy already holds the "a" records, and this overwrites the same 300 keys. If the two
	// handles shared pages, the lookup in a would return "bk7".
	fill(b, 300, "b");
	EXPECT_EQ(get(a, "k7"), "ak7");
	EXPECT_EQ(get(b, "k7"), "bk7");
	EXPECT_EQ(b->close(b, 0), 0);
	EXPECT_EQ(a->close(a, 0), 0);
}

// Every subdatabase's metadata page gets the file's new id.
TEST(DbReset, Subdatabases)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	std::vector<uint32_t> metas;
	for (const char *name : {"one", "two", "three"}) {
		DB *dbp = open_db(e, "m.db", name);
		fill(dbp, 50, name);
		// The page number is taken while the handle is open and used later to find this
		// subdatabase's metadata page in the raw file.
		metas.push_back(dbp->meta_pgno);
		ASSERT_EQ(dbp->close(dbp, 0), 0);
	}
	std::string before = envtest::read_file(e.home.path() + "/m.db");
	ASSERT_EQ(e.dbenv->fileid_reset(e.dbenv.get(), "m.db", 0), 0)
	    << e.cap.all_errors();
	std::string after = envtest::read_file(e.home.path() + "/m.db");
	std::string id = uid_at(after, 0);
	// The comparison in the loop would also hold if no id had changed, so page 0 is first shown to
	// have a new one.
	EXPECT_NE(id, uid_at(before, 0));
	for (uint32_t pg : metas)
		EXPECT_EQ(uid_at(after, pg), id) << "page " << pg;
	DB *dbp = open_db(e, "m.db", "two");
	EXPECT_EQ(get(dbp, "k3"), "twok3");
	EXPECT_EQ(dbp->close(dbp, 0), 0);
}

// Every page's LSN becomes [0][1]; nothing else of any page changes.
TEST(DbReset, LsnReset)
{
	// Zero leaves a tree without records, while 400 records need many 512-byte pages.
	for (int n : {0, 400}) {
		SCOPED_TRACE(n);
		PageEnv e;
		ASSERT_EQ(e.open_ret, 0);
		DB *dbp = open_db(e, "a.db");
		fill(dbp, n, "x");
		ASSERT_EQ(dbp->close(dbp, 0), 0);
		std::string before = envtest::read_file(e.home.path() +
		    "/a.db");
		ASSERT_EQ(e.dbenv->lsn_reset(e.dbenv.get(), "a.db", 0), 0)
		    << e.cap.all_errors();
		std::string after = envtest::read_file(e.home.path() + "/a.db");
		ASSERT_EQ(after.size(), before.size());
		for (size_t off = 0; off < after.size(); off += 512) {
			DB_LSN lsn;
			// The LSN is the first 8 bytes of a page, which leaves 512 - 8 = 504 bytes to compare
			// unchanged.
			memcpy(&lsn, &after[off], sizeof(lsn));
			EXPECT_EQ(lsn.file, 0u) << "page " << off / 512;
			EXPECT_EQ(lsn.offset, 1u) << "page " << off / 512;
			EXPECT_EQ(after.substr(off + 8, 504),
			    before.substr(off + 8, 504));
		}
		dbp = open_db(e, "a.db");
		if (n > 0) {
			EXPECT_EQ(get(dbp, "k9"), "xk9");
		}
		EXPECT_EQ(dbp->close(dbp, 0), 0);
	}
}
