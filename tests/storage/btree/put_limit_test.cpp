// A put outside a transaction into a file limited in pages: an item that
// needs more overflow pages than the file has left is refused before any
// page is taken (ENOSPC, with the file's name and limit), and the tree
// keeps taking what fits.
#include <gtest/gtest.h>

#include "bt_core_support.h"

#include <string>

namespace {

using btcore::PageEnv;
using btcore::Tree;

TEST(PutLimit, BigItemPastTheFileLimitIsRefusedWhole)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	Tree t(e, "lim.db", DB_BTREE,
	    [](DB *d) { ASSERT_EQ(d->set_pagesize(d, 512), 0); });
	ASSERT_EQ(t.open_ret, 0) << e.cap.all_errors();
	DB_MPOOLFILE *mpf = t.dbp->get_mpf(t.dbp);
	ASSERT_EQ(mpf->set_maxsize(mpf, 0, 6 * 512), 0);
	db_pgno_t before;
	ASSERT_EQ(mpf->get_last_pgno(mpf, &before), 0);

	// Big data, then a big key: each needs more pages than are left.
	const std::string big(4000, 'b');
	const struct {
		std::string key, data;
	} cases[] = { { "k1", big }, { big, "d" } };
	for (const auto &c : cases) {
		DBT k = btcore::dbt(c.key), d = btcore::dbt(c.data);
		e.cap.errors.clear();
		EXPECT_EQ(t.dbp->put(t.dbp, nullptr, &k, &d, 0), ENOSPC);
		EXPECT_TRUE(e.cap.has_error("lim.db: file limited to 6 pages"))
		    << e.cap.all_errors();
		db_pgno_t last;
		ASSERT_EQ(mpf->get_last_pgno(mpf, &last), 0);
		EXPECT_EQ(last, before);
		DBT out;
		memset(&out, 0, sizeof(out));
		EXPECT_EQ(t.dbp->get(t.dbp, nullptr, &k, &out, 0),
		    DB_NOTFOUND);
	}

	DBT k = btcore::dbt("small"), d = btcore::dbt("item");
	EXPECT_EQ(t.dbp->put(t.dbp, nullptr, &k, &d, 0), 0)
	    << e.cap.all_errors();
}

} // namespace
