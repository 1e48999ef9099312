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

uint64_t
conflict_waits(DB_ENV *dbenv)
{
	DB_LOCK_STAT *sp = nullptr;
	if (dbenv->lock_stat(dbenv, &sp, 0) != 0)
		return 0;
	uint64_t n = sp->conflict_waits;
	free(sp);
	return n;
}

// Until another request than those counted in before waits.
void
await_waiter(DB_ENV *dbenv, uint64_t before)
{
	for (int i = 0; i < 2000 && conflict_waits(dbenv) == before; i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int
hash_put(DB *dbp, DB_TXN *t, const char *k)
{
	DBT key, data;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	key.data = (void *)k;
	key.size = (uint32_t)strlen(k);
	data.data = (void *)"value";
	data.size = 5;
	return dbp->put(dbp, t, &key, &data, 0);
}

int
recno_append(DB *dbp, DB_TXN *t)
{
	db_recno_t r = 0;
	DBT key, data;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	key.data = &r;
	key.ulen = sizeof(r);
	key.flags = DB_DBT_USERMEM;
	data.data = (void *)"record";
	data.size = 6;
	return dbp->put(dbp, t, &key, &data, DB_APPEND);
}

// The cycle of a recno append and a hash put: A appends (and so holds the
// recno tree's root), B puts into the hash table (and holds the table);
// then B appends and waits for A, and A puts into the table and closes
// the cycle.  The detector's victim, chosen by age, is either side, each
// waiting in the other access method: the victim's write returns the
// deadlock, the other's returns 0 with its transaction unmarked, and
// commits with both its writes there.
TEST(DeadlockMark, HashAndRecnoAppendCycle)
{
	for (uint32_t policy : { DB_LOCK_YOUNGEST, DB_LOCK_OLDEST }) {
		SCOPED_TRACE(policy == DB_LOCK_YOUNGEST ? "youngest" :
		    "oldest");
		ThreadEnv e;
		ASSERT_EQ(e.open_ret, 0);
		DB_ENV *dbenv = e.dbenv.get();
		ASSERT_EQ(dbenv->set_lk_detect(dbenv, policy), 0);
		DB *hash = open_db(e, "h.db", DB_HASH);
		DB *recno = open_db(e, "r.db", DB_RECNO);
		DB_TXN *a = nullptr, *b = nullptr;
		ASSERT_EQ(dbenv->txn_begin(dbenv, nullptr, &a, 0), 0);
		ASSERT_EQ(dbenv->txn_begin(dbenv, nullptr, &b, 0), 0);
		ASSERT_EQ(recno_append(recno, a), 0);
		ASSERT_EQ(hash_put(hash, b, "kb"), 0);

		// The victim lets its locks go in its own thread, so that the
		// other write can go on.
		int b_ret = -1;
		uint64_t before = conflict_waits(dbenv);
		std::thread tb([&] {
			b_ret = recno_append(recno, b);
			if (b_ret != 0) {
				EXPECT_EQ(b->abort(b), 0);
			}
		});
		await_waiter(dbenv, before);
		int a_ret = hash_put(hash, a, "ka");
		if (a_ret != 0) {
			EXPECT_EQ(a->abort(a), 0);
		}
		tb.join();

		DB_TXN *winner = policy == DB_LOCK_YOUNGEST ? a : b;
		EXPECT_EQ(winner == a ? b_ret : a_ret, DB_LOCK_DEADLOCK);
		EXPECT_EQ(winner == a ? a_ret : b_ret, 0);
		EXPECT_EQ(winner->flags & TXN_DEADLOCK_PENDING, 0u);
		EXPECT_EQ(winner->commit(winner, 0), 0) << e.cap.all_errors();

		DBT key, data;
		memset(&key, 0, sizeof(key));
		memset(&data, 0, sizeof(data));
		char kbuf[2] = { 'k', winner == a ? 'a' : 'b' };
		key.data = kbuf;
		key.size = 2;
		key.flags = DB_DBT_USERMEM;
		key.ulen = 2;
		data.flags = DB_DBT_MALLOC;
		EXPECT_EQ(hash->get(hash, nullptr, &key, &data, 0), 0);
		free(data.data);
		kbuf[1] = winner == a ? 'b' : 'a';
		EXPECT_EQ(hash->get(hash, nullptr, &key, &data, 0),
		    DB_NOTFOUND);
		// The winner's append alone is in the recno file.
		DBC *c = nullptr;
		ASSERT_EQ(recno->cursor(recno, nullptr, &c, 0), 0);
		int n = 0;
		DBT rk, rd;
		memset(&rk, 0, sizeof(rk));
		memset(&rd, 0, sizeof(rd));
		while (c->get(c, &rk, &rd, DB_NEXT) == 0)
			++n;
		EXPECT_EQ(c->close(c), 0);
		EXPECT_EQ(n, 1);
		EXPECT_EQ(hash->close(hash, 0), 0);
		EXPECT_EQ(recno->close(recno, 0), 0);
	}
}

} // namespace
