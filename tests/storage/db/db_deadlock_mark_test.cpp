// Several threads write hash and recno databases of one environment with
// deadlock detection: an operation that returns 0 leaves its transaction
// without a deadlock mark (the next operation of the transaction works),
// and one that met a deadlock returns it.
#include "db_test_util.h"

#include <atomic>
#include <thread>

namespace {

using dbtest::ThreadEnv;

DB *
open_db(ThreadEnv &e, const char *name, DBTYPE type)
{
	DB *dbp = nullptr;
	EXPECT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	EXPECT_EQ(dbp->set_pagesize(dbp, 512), 0);
	EXPECT_EQ(dbp->open(dbp, nullptr, name, nullptr, type,
	    DB_CREATE | DB_AUTO_COMMIT | DB_THREAD, 0600), 0);
	return dbp;
}

TEST(DeadlockMark, SuccessLeavesNoMark)
{
	ThreadEnv e;
	ASSERT_EQ(e.open_ret, 0);
	ASSERT_EQ(e.dbenv->set_lk_detect(e.dbenv.get(), DB_LOCK_DEFAULT), 0);
	DB *hash = open_db(e, "h.db", DB_HASH);
	DB *recno = open_db(e, "r.db", DB_RECNO);
	DB *btree = open_db(e, "b.db", DB_BTREE);
	std::atomic<int> marked{0}, deadlocks{0}, commits{0}, other{0};
	const int THREADS = 4, TXNS = 300;

	auto worker = [&](int id) {
		unsigned seed = 77u * (unsigned)id + 1;
		for (int n = 0; n < TXNS; n++) {
			DB_TXN *t = nullptr;
			if (e.dbenv->txn_begin(e.dbenv.get(), nullptr, &t,
			    0) != 0) {
				++other;
				return;
			}
			int ret = 0;
			for (int op = 0; op < 4 && ret == 0; op++) {
				char kb[32], vb[200];
				seed = seed * 1103515245u + 12345u;
				snprintf(kb, sizeof(kb), "k%05u",
				    (seed >> 8) % 60);
				memset(vb, 'a' + op, sizeof(vb));
				DBT key, data;
				memset(&key, 0, sizeof(key));
				memset(&data, 0, sizeof(data));
				db_recno_t r = 0;
				data.data = vb;
				data.size = 20 + (seed >> 4) % 150;
				switch ((seed >> 16) % 4) {
				case 0:
					key.data = &r;
					key.size = sizeof(r);
					key.ulen = sizeof(r);
					key.flags = DB_DBT_USERMEM;
					ret = recno->put(recno, t, &key, &data,
					    DB_APPEND);
					break;
				case 1:
					key.data = kb;
					key.size = (uint32_t)strlen(kb);
					ret = hash->put(hash, t, &key, &data,
					    0);
					break;
				case 2:
					key.data = kb;
					key.size = (uint32_t)strlen(kb);
					ret = hash->del(hash, t, &key, 0);
					if (ret == DB_NOTFOUND)
						ret = 0;
					break;
				default:
					key.data = kb;
					key.size = (uint32_t)strlen(kb);
					ret = btree->put(btree, t, &key, &data,
					    0);
					break;
				}
				if (ret == 0 && (t->flags & TXN_DEADLOCK_PENDING))
					++marked;
			}
			if (ret == DB_LOCK_DEADLOCK) {
				++deadlocks;
				(void)t->abort(t);
			} else if (ret != 0) {
				++other;
				(void)t->abort(t);
			} else if (t->commit(t, 0) == 0)
				++commits;
			else
				++other;
		}
	};
	std::vector<std::thread> ts;
	for (int i = 0; i < THREADS; i++)
		ts.emplace_back(worker, i);
	for (auto &t : ts)
		t.join();
	EXPECT_EQ(marked.load(), 0);
	EXPECT_EQ(other.load(), 0) << e.cap.all_errors();
	EXPECT_GT(commits.load(), 0);
	EXPECT_EQ(hash->close(hash, 0), 0);
	EXPECT_EQ(recno->close(recno, 0), 0);
	EXPECT_EQ(btree->close(btree, 0), 0);
}

} // namespace
