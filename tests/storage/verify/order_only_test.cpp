// The key-hash walk of the order-only check over a hash table whose
// bucket chains loop: the library makes no hash sub-databases yet, so the
// walk is called on the file's own table, through the verifier's state.
#include <gtest/gtest.h>

#include "kdb_int.h"
#include "db/page/db_page.h"
#include "db/page/db_meta.h"
#include "verify/db_vrfy.h"
#include "../support/storage_support.h"
#include "verify_test_util.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace vrfytest;

TEST(OrderOnly, HashChainsThatLoopEndWithAReport)
{
	kvtest::TempDir tmp;
	std::string path = tmp.file("h.db");
	DB *dbp;
	ASSERT_EQ(db_create(&dbp, NULL, 0), 0);
	ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
	ASSERT_EQ(dbp->open(dbp, NULL, path.c_str(), NULL, DB_HASH, DB_CREATE,
	    0600), 0);
	for (int i = 0; i < 40; ++i)
		ASSERT_NO_FATAL_FAILURE(put_same(dbp,
		    "key" + std::to_string(i)));
	ASSERT_EQ(dbp->close(dbp, 0), 0);

	auto run = [&](const std::vector<uint8_t> &b) {
		write_bytes(path, b);
		DB *v;
		EXPECT_EQ(db_create(&v, NULL, 0), 0);
		v->set_errcall(v, collect_err);
		v->page_size = 512;
		VRFY_STATE *vdp = new VRFY_STATE();
		EXPECT_EQ(__os_open(v->env, path.c_str(), 0, DB_OS_RDONLY, 0,
		    &vdp->fhp), 0);
		vdp->pgsize = 512;
		vdp->last_pgno = (uint32_t)(b.size() / 512 - 1);
		g_errors.clear();
		int ret = __ham_vrfy_order_only(v, vdp, PGNO_BASE_MD, 0);
		EXPECT_EQ(__os_closehandle(v->env, vdp->fhp), 0);
		delete vdp;
		EXPECT_EQ(v->close(v, 0), 0);
		return ret;
	};

	std::vector<uint8_t> clean = read_bytes(path);
	EXPECT_EQ(run(clean), 0) << g_errors;

	// Buckets 0 and 1 link to each other: each chain is a loop.
	uint32_t s0, s1, p0, p1;
	memcpy(&s0, &clean[96], 4);
	memcpy(&s1, &clean[100], 4);
	p0 = 0 + s0;
	p1 = 1 + s1;
	std::vector<uint8_t> b = clean;
	memcpy(&b[p0 * 512 + 16], &p1, 4);
	memcpy(&b[p1 * 512 + 16], &p0, 4);
	EXPECT_EQ(run(b), DB_VERIFY_BAD);
	EXPECT_NE(g_errors.find("hash page has bad next_pgno"),
	    std::string::npos) << g_errors;

	// Another hash function than the table's.
	b = clean;
	b[92] ^= 0xff;
	EXPECT_EQ(run(b), DB_VERIFY_BAD);
	EXPECT_NE(g_errors.find("incorrect hash function for database"),
	    std::string::npos) << g_errors;
}

} // namespace
