// A begin that fails part of the way must leave no trace: the parent's
// children, the manager's handle list, the region's active list and the
// lockers are as before, and the parent goes on and commits.
#include "txn_test_util.h"
#include "lock/lock_int.h"
#include "txn/txn_int.h"

using namespace txntest;

namespace {

// Everything a begin links a new transaction into.
struct Links {
	std::vector<DB_TXN *> kids;	// the parent handle's children
	std::vector<roff_t> rec_kids;	// the parent record's children
	std::vector<DB_TXN *> handles;	// the manager's txn_list
	std::vector<roff_t> active;	// the stripes' active lists
	uint32_t nactive;
	uint32_t nlockers;
	uint32_t last_txnid, cur_max_id;	// the id space

	bool operator==(const Links &o) const
	{
		return kids == o.kids && rec_kids == o.rec_kids &&
		    handles == o.handles && active == o.active &&
		    nactive == o.nactive && nlockers == o.nlockers &&
		    last_txnid == o.last_txnid && cur_max_id == o.cur_max_id;
	}
};

Links
links_of(TxnEnv &t, DB_TXN *parent)
{
	ENV *env = t.env();
	Links l;
	for (DB_TXN *k = parent->kids; k != nullptr; k = k->child_next)
		l.kids.push_back(k);
	for (roff_t off = parent->record->kids.first; off != 0;
	    off = __txn_record_addr(env, off)->child_links.next)
		l.rec_kids.push_back(off);
	for (const TXN_HANDLE_LIST &hl : env->tx_handle->lists)
		for (DB_TXN *h = hl.first; h != nullptr; h = h->link_next)
			l.handles.push_back(h);
	l.active = t.active_records();
	l.nactive = t.active();
	l.nlockers = __lock_locker_count(LOCK_REGION_OF(env->lk_handle));
	l.last_txnid = t.region()->last_txnid;
	l.cur_max_id = t.region()->cur_max_id;
	return l;
}

// The parent, with a record logged and an open child, commits whole.
void
parent_commits(TxnEnv &t, DB_TXN *parent)
{
	DB_TXN *c = t.begin(parent);
	ASSERT_NE(c, nullptr);
	ASSERT_EQ(probe(t.env(), c, 2), 0);
	ASSERT_EQ(parent->commit(parent, 0), 0) << t.cap.all_errors();
	EXPECT_EQ(t.active(), 0U);
	EXPECT_TRUE(t.active_records().empty());
	EXPECT_EQ(__txn_list_first(t.env()->tx_handle), nullptr);
	EXPECT_EQ(records_of_type(t.dbenv, DB___txn_regop).size(), 1U);
	EXPECT_EQ(records_of_type(t.dbenv, DB___txn_child).size(), 1U);
}

// Every allocation of a child's begin fails in turn, with the id space
// used up so that the begin must reclaim it (and log that) first.  A
// failed reclaim keeps the old id space: ids must not be handed out again
// unless the log tells recovery that they were.
TEST(TxnBeginFault, EveryAllocationOfAChildBegin)
{
	TxnEnv t;
	ASSERT_EQ(t.open_ret, 0) << t.cap.all_errors();
	DB_TXN *p = t.begin();
	ASSERT_EQ(probe(t.env(), p, 1), 0);
	DB_TXN *sibling = t.begin(p);
	uint32_t last = t.region()->last_txnid;
	ASSERT_EQ(__txn_id_set(t.env(), last, last), 0);
	Links before = links_of(t, p);

	uint32_t failed = 0;
	for (uint32_t n = 1;; n++) {
		SCOPED_TRACE(::testing::Message() << "allocation " << n);
		DB_TXN *c = (DB_TXN *)0x1;
		__os_fault_set(DB_OS_FAULT_ALLOC, n, 1, ENOMEM);
		int ret = t.dbenv->txn_begin(t.dbenv.get(), p, &c, 0);
		uint32_t hits = __os_fault_hits(DB_OS_FAULT_ALLOC);
		__os_fault_clear();
		if (ret == 0) {
			EXPECT_EQ(hits, 0U);
			ASSERT_NE(c, nullptr);
			ASSERT_EQ(c->commit(c, 0), 0) << t.cap.all_errors();
			break;
		}
		++failed;
		EXPECT_EQ(ret, ENOMEM);
		EXPECT_EQ(c, nullptr);
		EXPECT_TRUE(links_of(t, p) == before);
		ASSERT_LT(n, 100U);
	}
	// The handle and the reclaim's id buffer (its record is encoded on
	// the writer's stack).
	EXPECT_GE(failed, 2U);
	EXPECT_EQ(records_of_type(t.dbenv, DB___txn_recycle).size(), 2U);
	EXPECT_EQ(p->kids, sibling);
	EXPECT_EQ(sibling->child_next, nullptr);
	ASSERT_EQ(sibling->commit(sibling, 0), 0);
	parent_commits(t, p);
}

// The lock region has no locker left for the child: its region record is
// made and must be taken back.
TEST(TxnBeginFault, NoLockerLeftForTheChild)
{
	TxnEnv t;
	ASSERT_EQ(t.open_ret, 0) << t.cap.all_errors();
	DB_TXN *p = t.begin();
	ASSERT_EQ(probe(t.env(), p, 1), 0);
	std::vector<uint32_t> ids;
	uint32_t id;
	while (t.dbenv->lock_id(t.dbenv.get(), &id) == 0)
		ids.push_back(id);
	ASSERT_FALSE(ids.empty());
	t.cap.errors.clear();
	Links before = links_of(t, p);
	uint32_t begins = t.begins();

	DB_TXN *c = (DB_TXN *)0x1;
	EXPECT_EQ(t.dbenv->txn_begin(t.dbenv.get(), p, &c, 0), ENOMEM);
	EXPECT_EQ(c, nullptr);
	EXPECT_TRUE(t.cap.has_error("locker entries")) << t.cap.all_errors();
	EXPECT_TRUE(links_of(t, p) == before);
	EXPECT_EQ(t.begins(), begins);

	for (uint32_t i : ids)
		ASSERT_EQ(t.dbenv->lock_id_free(t.dbenv.get(), i), 0);
	parent_commits(t, p);
}

// The region has no room for the child's record.
TEST(TxnBeginFault, NoRoomForTheChildsRecord)
{
	TxnEnv t(0, 1);
	ASSERT_EQ(t.open_ret, 0) << t.cap.all_errors();
	DB_TXN *p = t.begin();
	ASSERT_EQ(probe(t.env(), p, 1), 0);
	std::vector<DB_TXN *> kids;
	int ret;
	Links before;
	do {
		ASSERT_LT(kids.size(), 10000U);
		before = links_of(t, p);
		DB_TXN *c = (DB_TXN *)0x1;
		if ((ret = t.dbenv->txn_begin(t.dbenv.get(), p, &c, 0)) == 0)
			kids.push_back(c);
		else
			EXPECT_EQ(c, nullptr);
	} while (ret == 0);
	EXPECT_EQ(ret, ENOMEM);
	EXPECT_TRUE(t.cap.has_error(
	    "Unable to allocate memory for transaction detail"))
	    << t.cap.all_errors();
	EXPECT_TRUE(links_of(t, p) == before);

	ASSERT_EQ(kids.back()->abort(kids.back()), 0);
	parent_commits(t, p);
}

} // namespace
