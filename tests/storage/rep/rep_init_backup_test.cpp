// The master side of internal initialisation: the file list of a
// REP_UPDATE built from a scratch environment's data directories, with the
// environment's own files left out and a directory configured under two
// names walked once; and the cache file a file-list entry opens, which
// refuses names and page sizes no database of the list can have.
#include "kdb_int.h"
#include "rep/rep_int.h"

#include "../support/scratch_env.h"

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using kvtest::Captured;
using kvtest::TempDir;

struct TxnEnv {
	kvtest::ScratchEnv scratch;
	const TempDir &home = scratch.dir();
	Captured &cap = scratch.cap;
	DB_ENV *dbenv = nullptr;
	explicit TxnEnv(std::initializer_list<const char *> dirs)
	{
		kvtest::ScratchOptions o;
		o.flags = DB_CREATE | DB_INIT_MPOOL | DB_INIT_LOCK |
		    DB_INIT_LOG | DB_INIT_TXN;
		o.mode = 0;
		o.configure = [&](DB_ENV *d) {
			for (const char *n : dirs) {
				mkdir(home.file(n).c_str(), 0700);
				EXPECT_EQ(d->add_data_dir(d, n), 0);
			}
			if (dirs.size() != 0) {
				EXPECT_EQ(d->set_create_dir(d, *dirs.begin()),
				    0);
			}
		};
		EXPECT_EQ(scratch.open(o), 0) << cap.all_errors();
		dbenv = scratch.get();
	}
	ENV *env() { return dbenv->env; }
	// A database of type with n records, page size 4096.
	void make_db(const char *name, DBTYPE type, int n)
	{
		DB *dbp = nullptr;
		ASSERT_EQ(db_create(&dbp, dbenv, 0), 0);
		ASSERT_EQ(dbp->set_pagesize(dbp, 4096), 0);
		if (type == DB_QUEUE) {
			ASSERT_EQ(dbp->set_re_len(dbp, 64), 0);
		}
		ASSERT_EQ(dbp->open(dbp, nullptr, name, nullptr, type,
		    DB_CREATE | DB_AUTO_COMMIT, 0), 0) << cap.all_errors();
		std::string big(600, 'v');
		for (int i = 0; i < n; ++i) {
			db_recno_t r = (db_recno_t)i + 1;
			std::string k = "key" + std::to_string(i);
			DBT key = {}, data = {};
			if (type == DB_QUEUE || type == DB_RECNO) {
				key.data = &r;
				key.size = sizeof(r);
			} else {
				key.data = (void *)k.data();
				key.size = (uint32_t)k.size();
			}
			data.data = (void *)big.data();
			data.size = type == DB_QUEUE ? 64 : (uint32_t)big.size();
			ASSERT_EQ(dbp->put(dbp, nullptr, &key, &data,
			    DB_AUTO_COMMIT), 0);
		}
		ASSERT_EQ(dbp->close(dbp, 0), 0);
	}
};

struct Listed {
	uint32_t filenum, type, pgsize, max_pgno, file_flags;
};

// Decode a built list by name.
std::map<std::string, Listed>
decode_list(ENV *env, const REP_FILE_LIST &list)
{
	std::map<std::string, Listed> out;
	const uint8_t *p = list.buf + __REP_UPDATE_SIZE;
	const uint8_t *end = list.buf + list.fill;
	for (uint32_t i = 0; i < list.count; ++i) {
		__rep_fileinfo_args *rfp = nullptr;
		EXPECT_EQ(__rep_fileinfo_decode(env, list.version, &rfp, p,
		    (size_t)(end - p), &p), 0);
		if (rfp == nullptr)
			break;
		EXPECT_EQ(rfp->uid.size, (uint32_t)DB_FILE_ID_SIZE);
		std::string name((const char *)rfp->info.data,
		    rfp->info.size == 0 ? 0 : rfp->info.size - 1);
		out[name] = {rfp->filenum, rfp->type, rfp->pgsize,
		    rfp->max_pgno, rfp->file_flags};
		__os_free(env, rfp);
	}
	EXPECT_EQ(p, end);
	return out;
}

TEST(RepInitFileList, ListsEveryDatabaseOnceAndNoEnvironmentFile)
{
	// "d1" twice under two names: the second walk stops at its first
	// database, already listed.
	TxnEnv e({"d1", "d2", "./d1"});
	e.make_db("a.db", DB_BTREE, 40);
	e.make_db("q.db", DB_QUEUE, 10);
	ASSERT_EQ(e.dbenv->set_create_dir(e.dbenv, "d2"), 0);
	e.make_db("h.db", DB_HASH, 5);
	// Files that are not databases, or are the environment's own.
	std::ofstream(e.home.file("d2/junk.txt")) << "not a database";
	std::ofstream(e.home.file("d1/DB_CONFIG.bak")) << "x";
	std::ofstream(e.home.file("d2/log.0000000009")) << "x";
	std::ofstream(e.home.file("d2/__db.rep.init")) << "x";
	std::ofstream(e.home.file("d1/__dbq.q.db.0")) << "x";

	for (uint32_t version : {4u, 5u}) {
		REP_FILE_LIST list;
		ASSERT_EQ(__rep_file_list_init(e.env(), &list), 0);
		ASSERT_EQ(__rep_build_file_list(e.env(), version, &list), 0)
		    << e.cap.all_errors();
		auto got = decode_list(e.env(), list);
		__rep_file_list_free(e.env(), &list);

		ASSERT_EQ(got.size(), 3u) << "version " << version << "\n"
		    << e.cap.all_errors();
		ASSERT_EQ(list.count, 3u);
		std::map<uint32_t, int> nums;
		for (auto &kv : got)
			nums[kv.second.filenum]++;
		EXPECT_EQ(nums.size(), 3u);	// 0, 1, 2 once each
		EXPECT_EQ(got["a.db"].type, (uint32_t)DB_BTREE);
		EXPECT_EQ(got["a.db"].pgsize, 4096u);
		EXPECT_GT(got["a.db"].max_pgno, 1u);
		EXPECT_EQ(got["h.db"].type, (uint32_t)DB_HASH);
		EXPECT_EQ(got["q.db"].type, (uint32_t)DB_QUEUE);
		EXPECT_EQ(got["q.db"].max_pgno, 0u);	// found by the client
		uint32_t le = __db_isbigendian() ? 0 :
		    FILEINFO_DB_LITTLE_ENDIAN;
		EXPECT_EQ(got["a.db"].file_flags, le);
	}
}

TEST(RepInitFileList, CacheFileOfAnEntryRefusesHostileEntries)
{
	TxnEnv e({});
	e.make_db("a.db", DB_BTREE, 3);
	REP_FILE_LIST list;
	ASSERT_EQ(__rep_file_list_init(e.env(), &list), 0);
	ASSERT_EQ(__rep_build_file_list(e.env(), DB_REPVERSION, &list), 0);
	ASSERT_EQ(list.count, 1u);
	__rep_fileinfo_args *rfp = nullptr;
	ASSERT_EQ(__rep_fileinfo_decode(e.env(), DB_REPVERSION, &rfp,
	    list.buf + __REP_UPDATE_SIZE, list.fill - __REP_UPDATE_SIZE,
	    nullptr), 0);

	DB_MPOOLFILE *mpf = nullptr;
	ASSERT_EQ(rep_mpf_open(e.env(), &mpf, rfp, 0), 0) << e.cap.all_errors();
	ASSERT_NE(mpf, nullptr);
	EXPECT_EQ(__memp_file_close(mpf, 0), 0);

	struct Bad {
		const char *what;
		const char *name;
		uint32_t pgsize;
	} bad[7] = {
		{"absolute", "/etc/passwd", 4096},
		{"parent", "../a.db", 4096},
		{"root", "/", 4096},
		{"region file", "__db.001", 4096},
		{"page size 0", "a.db", 0},
		{"page size not a power of two", "a.db", 4000},
		{"page size too big", "a.db", 1u << 20},
	};
	__rep_fileinfo_args copy = *rfp;
	for (const auto &b : bad) {
		copy.info.data = (void *)b.name;
		copy.info.size = (uint32_t)strlen(b.name) + 1;
		copy.pgsize = b.pgsize;
		mpf = nullptr;
		EXPECT_EQ(rep_mpf_open(e.env(), &mpf, &copy, 1), EINVAL)
		    << b.what;
		EXPECT_EQ(mpf, nullptr) << b.what;
	}
	// A page request naming the same entries is refused before any file
	// is opened, and so is one whose page size is not the file's.
	bad[4] = {"page size of another file", "a.db", 8192};
	std::string outside = e.home.path() + "-outside.db";
	bad[0] = {"absolute, new", outside.c_str(), 4096};
	for (const auto &b : bad) {
		copy.info.data = (void *)b.name;
		copy.info.size = (uint32_t)strlen(b.name) + 1;
		copy.pgsize = b.pgsize;
		copy.pgno = 0;
		copy.max_pgno = 0;
		std::vector<uint8_t> req(256);
		size_t len = 0;
		ASSERT_EQ(__rep_fileinfo_encode(e.env(), DB_REPVERSION, &copy,
		    req.data(), req.size(), &len), 0);
		__rep_control_args rp = {};
		rp.rep_version = DB_REPVERSION;
		rp.rectype = REP_PAGE_REQ;
		DBT rec = {};
		rec.data = req.data();
		rec.size = (uint32_t)len;
		EXPECT_EQ(page_req(e.env(), nullptr, 1, &rp, &rec), DB_NOTFOUND)
		    << b.what;
	}
	struct stat sb;
	EXPECT_NE(stat(outside.c_str(), &sb), 0);
	__os_free(e.env(), rfp);
	__rep_file_list_free(e.env(), &list);
}

} // namespace
