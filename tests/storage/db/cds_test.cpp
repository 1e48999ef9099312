// Concurrent data store groups through the public calls: the refusals of
// cdsgroup_begin, several write cursors of one group working side by
// side, the commit refused while a cursor is open and releasing every lock
// of the group after, and the transaction operations a group refuses.
#include "db_test_util.h"

#include <functional>

using namespace dbtest;

namespace {

struct CdsEnv {
	TempDir home;
	Captured cap;
	Env dbenv{&cap};

	explicit CdsEnv(uint32_t flags = DB_CREATE | DB_INIT_CDB |
	    DB_INIT_MPOOL)
	{
		EXPECT_EQ(dbenv->open(dbenv.get(), home.path().c_str(), flags,
		    0), 0) << cap.all_errors();
	}
	uint32_t locks()
	{
		DB_LOCK_STAT *sp = nullptr;
		EXPECT_EQ(dbenv->lock_stat(dbenv.get(), &sp, 0), 0);
		uint32_t n = sp == nullptr ? 0 : sp->locks;
		free(sp);
		return n;
	}
	DB *open(const char *file)
	{
		DB *dbp = nullptr;
		EXPECT_EQ(db_create(&dbp, dbenv.get(), 0), 0);
		EXPECT_EQ(dbp->open(dbp, nullptr, file, nullptr, DB_BTREE,
		    DB_CREATE, 0644), 0) << cap.all_errors();
		return dbp;
	}
};

int
put(DBC *dbc, const std::string &k, const std::string &v)
{
	DBT key = dbt_of(k), data = dbt_of(v);
	return dbc->put(dbc, &key, &data, DB_KEYLAST);
}

} // namespace

// Before the open and outside a CDS environment, no group.
TEST(CdsGroup, BeginRefusals)
{
	Captured cap;
	Env unopened(&cap);
	DB_TXN *txn = (DB_TXN *)&cap;
	EXPECT_EQ(unopened->cdsgroup_begin(unopened.get(), &txn), EINVAL);
	EXPECT_EQ(txn, nullptr);
	EXPECT_TRUE(cap.has_error("cdsgroup_begin: method not permitted "
	    "before handle's open method"));

	PageEnv e;
	txn = (DB_TXN *)&cap;
	EXPECT_EQ(e.dbenv->cdsgroup_begin(e.dbenv.get(), &txn), EINVAL);
	EXPECT_EQ(txn, nullptr);
	EXPECT_TRUE(e.cap.has_error("cdsgroup_begin interface requires an "
	    "environment configured for the <unspecified> subsystem"));
}

// Two write cursors and a handle put share the group's locker, so none
// waits for another; the commit waits for the cursors to close and then
// releases every lock the group still holds.
TEST(CdsGroup, CursorsShareTheGroup)
{
	CdsEnv e;
	DB *dbp = e.open("cds.db");
	uint32_t base = e.locks();
	DB_TXN *group = nullptr;
	ASSERT_EQ(e.dbenv->cdsgroup_begin(e.dbenv.get(), &group), 0)
	    << e.cap.all_errors();
	ASSERT_NE(group, nullptr);
	EXPECT_NE(group->id(group), 0u);

	DBC *a = nullptr, *b = nullptr;
	ASSERT_EQ(dbp->cursor(dbp, group, &a, DB_WRITECURSOR), 0)
	    << e.cap.all_errors();
	ASSERT_EQ(dbp->cursor(dbp, group, &b, DB_WRITECURSOR), 0)
	    << e.cap.all_errors();
	EXPECT_EQ(put(a, "a", "1"), 0) << e.cap.all_errors();
	EXPECT_EQ(put(b, "b", "2"), 0) << e.cap.all_errors();
	DBT key = dbt_of("c"), data = dbt_of("3");
	EXPECT_EQ(dbp->put(dbp, group, &key, &data, 0), 0)
	    << e.cap.all_errors();
	EXPECT_GT(e.locks(), base);

	EXPECT_EQ(group->commit(group, 0), EINVAL);
	EXPECT_TRUE(e.cap.has_error("CDS group has active cursors"));
	EXPECT_EQ(a->close(a), 0);
	EXPECT_EQ(group->commit(group, 0), EINVAL);
	EXPECT_EQ(b->close(b), 0);
	// Cursors give their locks back on close; a lock the group's locker
	// still holds goes with the commit.
	DBT obj = dbt_of("application object");
	DB_LOCK held;
	ASSERT_EQ(e.dbenv->lock_get(e.dbenv.get(), group->id(group), 0, &obj,
	    DB_LOCK_WRITE, &held), 0);
	EXPECT_EQ(e.locks(), base + 1);
	EXPECT_EQ(group->commit(group, 0), 0) << e.cap.all_errors();
	EXPECT_EQ(e.locks(), base);

	// The records are there for a reader outside the group.
	DBC *r = nullptr;
	ASSERT_EQ(dbp->cursor(dbp, nullptr, &r, 0), 0);
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	int n = 0;
	while (r->get(r, &key, &data, DB_NEXT) == 0)
		++n;
	EXPECT_EQ(n, 3);
	EXPECT_EQ(r->close(r), 0);
	EXPECT_EQ(dbp->close(dbp, 0), 0);
}

// Every other transaction operation is refused by name, and the group
// stays usable.
TEST(CdsGroup, RefusedOperations)
{
	CdsEnv e;
	DB_TXN *group = nullptr;
	ASSERT_EQ(e.dbenv->cdsgroup_begin(e.dbenv.get(), &group), 0);
	uint8_t gid[DB_GID_SIZE] = {};
	const char *name = "x";
	const struct {
		const char *op;
		std::function<int()> call;
	} cases[] = {
		{ "abort", [&] { return group->abort(group); } },
		{ "discard", [&] { return group->discard(group, 0); } },
		{ "prepare", [&] { return group->prepare(group, gid); } },
		{ "set_name", [&] { return group->set_name(group, "g"); } },
		{ "set_timeout",
		  [&] { return group->set_timeout(group, 10, DB_SET_LOCK_TIMEOUT); } },
		{ "get_name", [&] { return group->get_name(group, &name); } },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(c.call(), EINVAL) << c.op;
		EXPECT_TRUE(e.cap.has_error(std::string("CDS groups do not "
		    "support ") + c.op)) << c.op;
	}
	EXPECT_EQ(name, nullptr);
	EXPECT_EQ(group->commit(group, 0), 0);
}
