// Verify of a hash file whose pages behind a bucket's first page were
// zeroed: a chain page the bucket's chain names, an overflow page a big
// item names, each zeroed in turn, with and without checksums, is
// reported as damage, and a file with nothing zeroed verifies clean.
#include "../db/db_test_util.h"

#include <fstream>
#include <set>
#include <sstream>

namespace {

const uint32_t PGSIZE = 512;

using kvtest::read_file;
using kvtest::write_file;

// The environment of the file at home: a cache alone.
kvtest::ScratchOptions
options_at(const std::string &home)
{
	kvtest::ScratchOptions o;
	o.flags = DB_CREATE | DB_INIT_MPOOL;
	o.mode = 0;
	o.home = home;
	return o;
}

// Two buckets that never grow, so that their chains run over several
// pages, and a few items big enough for overflow chains.
void
build(const std::string &home, bool chksum)
{
	kvtest::ScratchEnv dbenv(options_at(home));
	ASSERT_EQ(dbenv.open_ret, 0) << dbenv.cap.all_errors();
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, dbenv.get(), 0), 0);
	ASSERT_EQ(dbp->set_pagesize(dbp, PGSIZE), 0);
	ASSERT_EQ(dbp->set_h_ffactor(dbp, 1000), 0);
	ASSERT_EQ(dbp->set_h_nelem(dbp, 2), 0);
	if (chksum) {
		ASSERT_EQ(dbp->set_flags(dbp, DB_CHKSUM), 0);
	}
	ASSERT_EQ(dbp->open(dbp, nullptr, "z.db", nullptr, DB_HASH,
	    DB_CREATE, 0600), 0);
	for (int i = 0; i < 60; i++) {
		std::string k = "key" + std::to_string(i);
		std::string v(i % 15 == 0 ? 700 : 60, (char)('a' + i % 26));
		ASSERT_EQ(kvtest::put(dbp, nullptr, k, v), 0);
	}
	ASSERT_EQ(dbp->close(dbp, 0), 0);
	ASSERT_EQ(dbenv.close(), 0);
}

int
verify(const std::string &home, std::string *errors)
{
	kvtest::ScratchEnv dbenv(options_at(home));
	EXPECT_EQ(dbenv.open_ret, 0) << dbenv.cap.all_errors();
	DB *dbp = nullptr;
	EXPECT_EQ(db_create(&dbp, dbenv.get(), 0), 0);
	int ret = dbp->verify(dbp, "z.db", nullptr, nullptr, 0);
	*errors = dbenv.cap.all_errors();
	EXPECT_EQ(dbenv.close(), 0);
	return ret;
}

TEST(HashVerify, ZeroedPageBehindABucketsFirstIsDamage)
{
	for (bool chksum : { false, true }) {
		SCOPED_TRACE(chksum ? "checksums" : "no checksums");
		dbtest::TempDir home;
		build(home.path(), chksum);
		const std::string path = home.file("z.db");
		const std::string orig = read_file(path);
		const size_t npages = orig.size() / PGSIZE;
		std::string errors;
		ASSERT_EQ(verify(home.path(), &errors), 0) << errors;

		// The pages a chain or a big item names.
		std::set<uint32_t> named, chain;
		int chained = 0, overflow = 0;
		for (size_t pg = 1; pg < npages; pg++) {
			const PAGE *p = (const PAGE *)&orig[pg * PGSIZE];
			if (p->type == P_OVERFLOW) {
				named.insert((uint32_t)pg);
				++overflow;
			} else if ((p->type == P_HASH ||
			    p->type == P_HASH_UNSORTED) &&
			    p->prev_pgno != PGNO_INVALID) {
				named.insert((uint32_t)pg);
				chain.insert((uint32_t)pg);
				++chained;
			}
		}
		ASSERT_GT(chained, 2);
		ASSERT_GT(overflow, 1);
		for (uint32_t pg : named) {
			SCOPED_TRACE(::testing::Message() << "page " << pg);
			std::string f = orig;
			memset(&f[(size_t)pg * PGSIZE], 0, PGSIZE);
			write_file(path, f);
			EXPECT_EQ(verify(home.path(), &errors), DB_VERIFY_BAD)
			    << errors;
			EXPECT_NE(errors.find("Page " + std::to_string(pg)),
			    std::string::npos) << errors;
			if (chain.count(pg) != 0) {
				EXPECT_NE(errors.find("chain is zeroed"),
				    std::string::npos) << errors;
			}
		}
		write_file(path, orig);
	}
}

} // namespace
