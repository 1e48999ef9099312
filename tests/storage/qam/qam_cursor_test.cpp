// Queue databases through the handle: the record geometry of a page,
// refused meta pages, the operations table (append, consume, the head
// moving over deleted records, stores before the head and past the tail,
// DB_KEYEMPTY, the wrap from UINT32_MAX to 1, EFBIG), a model against a
// std::deque, and consumers waiting in DB_CONSUME_WAIT for an append,
// asleep in the lock manager.
#include "qam_test_util.h"

#include <atomic>
#include <deque>
#include <fstream>
#include <random>
#include <thread>

using namespace dbtest;
using namespace qamtest;
using qamtest::QueueDb;

namespace {

TEST(QueueOpen, RecordGeometry)
{
	struct Case {
		uint32_t re_len, pgsize, rec_page;
	};
	const Case cases[] = {
		{100, 512, 4}, {481, 512, 1}, {485, 512, 0}, {1, 4096, 1017},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.re_len);
		QueueDb q(c.re_len, c.pgsize);
		if (c.rec_page == 0) {
			EXPECT_EQ(q.open_ret, EINVAL);
			EXPECT_TRUE(q.e.cap.has_error("Record size of 485 too "
			    "large for page size of 512")) << q.e.cap.all_errors();
			continue;
		}
		ASSERT_EQ(q.open_ret, 0) << q.e.cap.all_errors();
		QMETA m = q.meta();
		EXPECT_EQ(m.dbmeta.magic, DB_QAMMAGIC);
		EXPECT_EQ(m.rec_page, c.rec_page);
		EXPECT_EQ(m.re_len, c.re_len);
		EXPECT_EQ(m.first_recno, 1U);
		EXPECT_EQ(m.cur_recno, 1U);
		// Records rec_page and rec_page + 1 land on pages 1 and 2.
		db_recno_t r;
		for (uint32_t i = 0; i <= c.rec_page; ++i)
			ASSERT_EQ(q.append("x", &r), 0);
		EXPECT_EQ(QAM_RECNO_PAGE(m.rec_page, r), 2U);
	}
}

// A queue file patched, then opened again.
TEST(QueueOpen, MetaPagesRefused)
{
	struct Case {
		const char *what;
		uint32_t off, value;
		int ret;
		const char *msg;
	};
	const Case cases[] = {
		{"old", 16, 2, DB_OLDVERSION,
		    "q.db: queue version 2 requires a version upgrade"},
		{"new", 16, 5, EINVAL, "q.db: unsupported qam version: 5"},
		{"rec_page 0", 88, 0, EINVAL,
		    "q.db: unexpected file type or format"},
		{"rec_page too big", 88, 1000, EINVAL,
		    "q.db: unexpected file type or format"},
		{"re_len 0", 80, 0, EINVAL,
		    "q.db: unexpected file type or format"},
	};
	std::string bytes;
	{
		PageEnv e;
		DB *dbp = nullptr;
		ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
		ASSERT_EQ(dbp->set_re_len(dbp, 10), 0);
		ASSERT_EQ(dbp->open(dbp, nullptr, "q.db", nullptr, DB_QUEUE,
		    DB_CREATE, 0644), 0);
		ASSERT_EQ(dbp->close(dbp, 0), 0);
		std::ifstream f(e.home.file("q.db"), std::ios::binary);
		bytes.assign(std::istreambuf_iterator<char>(f), {});
	}
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// A new environment, so that no cached page hides the patch.
		PageEnv e;
		std::string patched = bytes;
		memcpy(&patched[c.off], &c.value, 4);
		{
			std::ofstream f(e.home.file("q.db"), std::ios::binary);
			f.write(patched.data(), (std::streamsize)patched.size());
		}
		DB *dbp = nullptr;
		ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
		EXPECT_EQ(dbp->open(dbp, nullptr, "q.db", nullptr, DB_UNKNOWN,
		    0, 0), c.ret);
		EXPECT_TRUE(e.cap.has_error(c.msg)) << e.cap.all_errors();
		EXPECT_EQ(dbp->close(dbp, 0), 0);
	}
}

TEST(QueueOpen, ExtentSizeSetting)
{
	PageEnv e;
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	uint32_t v = 9;
	EXPECT_EQ(dbp->get_q_extentsize(dbp, &v), 0);
	EXPECT_EQ(v, 0U);
	EXPECT_EQ(dbp->set_q_extentsize(dbp, 0), EINVAL);
	EXPECT_TRUE(e.cap.has_error("Extent size must be at least 1"));
	EXPECT_EQ(dbp->close(dbp, 0), 0);
}

// The operations table: each step and what it leaves in the meta page.
TEST(QueueOps, HeadAndTail)
{
	QueueDb q(8);
	ASSERT_EQ(q.open_ret, 0) << q.e.cap.all_errors();
	db_recno_t r = 0;
	std::string d;
	for (db_recno_t i = 1; i <= 5; ++i) {
		ASSERT_EQ(q.append("r" + std::to_string(i), &r), 0);
		EXPECT_EQ(r, i);
	}
	ASSERT_EQ(q.get(3, &d), 0);
	EXPECT_EQ(d, "r3......");
	ASSERT_EQ(q.consume(&r, &d), 0);
	EXPECT_EQ(r, 1U);
	EXPECT_EQ(q.meta().first_recno, 2U);
	// Deleting 3 and 4, then the head 2, moves the head to 5 at once.
	EXPECT_EQ(q.del(3), 0);
	EXPECT_EQ(q.del(4), 0);
	EXPECT_EQ(q.meta().first_recno, 2U);
	EXPECT_EQ(q.del(2), 0);
	EXPECT_EQ(q.meta().first_recno, 5U);
	EXPECT_EQ(q.del(2), DB_NOTFOUND);
	// Past the tail nothing is found; a store there moves the tail and
	// leaves a gap that reads as DB_KEYEMPTY and is skipped by scans.
	EXPECT_EQ(q.get(6, &d), DB_NOTFOUND);
	ASSERT_EQ(q.put(8, "r8"), 0);
	EXPECT_EQ(q.meta().cur_recno, 9U);
	EXPECT_EQ(q.get(7, &d), DB_KEYEMPTY);
	EXPECT_EQ(q.put(8, "again", DB_NOOVERWRITE), DB_KEYEXIST);
	EXPECT_EQ(q.put(7, "r7", DB_NOOVERWRITE), 0);
	EXPECT_EQ(q.del(7), 0);
	DBC *c = nullptr;
	ASSERT_EQ(q.dbp->cursor(q.dbp, nullptr, &c, 0), 0);
	r = 6;
	ASSERT_EQ(q.cget(c, &r, DB_SET_RANGE), 0);
	EXPECT_EQ(r, 8U);
	ASSERT_EQ(q.cget(c, &r, DB_PREV), 0);
	EXPECT_EQ(r, 5U);
	EXPECT_EQ(q.cget(c, &r, DB_PREV), DB_NOTFOUND);
	ASSERT_EQ(q.cget(c, &r, DB_LAST), 0);
	EXPECT_EQ(r, 8U);
	r = 7;
	EXPECT_EQ(q.cget(c, &r, DB_SET), DB_KEYEMPTY);
	EXPECT_EQ(c->close(c), 0);
	// A store before the head moves the head back to it.
	ASSERT_EQ(q.put(3, "r3"), 0);
	EXPECT_EQ(q.meta().first_recno, 3U);
	// Bad record numbers.
	EXPECT_EQ(q.get(0, &d), EINVAL);
	EXPECT_TRUE(q.e.cap.has_error("illegal record number of 0"));
	EXPECT_EQ(q.put(9, "much too long"), EINVAL);
}

TEST(QueueOps, WrapAndFull)
{
	QueueDb q(4);
	ASSERT_EQ(q.open_ret, 0) << q.e.cap.all_errors();
	q.set_window(UINT32_MAX - 1, UINT32_MAX - 1);
	db_recno_t r = 0;
	ASSERT_EQ(q.append("a", &r), 0);
	EXPECT_EQ(r, UINT32_MAX - 1);
	ASSERT_EQ(q.append("b", &r), 0);
	EXPECT_EQ(r, UINT32_MAX);
	ASSERT_EQ(q.append("c", &r), 0);
	EXPECT_EQ(r, 1U);
	EXPECT_EQ(q.meta().cur_recno, 2U);
	DBC *c = nullptr;
	ASSERT_EQ(q.dbp->cursor(q.dbp, nullptr, &c, 0), 0);
	std::vector<db_recno_t> order;
	while (q.cget(c, &r, DB_NEXT) == 0)
		order.push_back(r);
	EXPECT_EQ(order, (std::vector<db_recno_t>{UINT32_MAX - 1, UINT32_MAX,
	    1}));
	ASSERT_EQ(q.cget(c, &r, DB_LAST), 0);
	EXPECT_EQ(r, 1U);
	EXPECT_EQ(c->close(c), 0);
	std::string d;
	for (db_recno_t want : {UINT32_MAX - 1, UINT32_MAX, 1U}) {
		ASSERT_EQ(q.consume(&r, &d), 0);
		EXPECT_EQ(r, want);
	}
	EXPECT_EQ(q.consume(&r, &d), DB_NOTFOUND);
	// Every record number in use but one: the next append is refused.
	q.set_window(5, 4);
	EXPECT_EQ(q.append("x", &r), EFBIG);
	EXPECT_EQ(q.meta().cur_recno, 4U);
}

// Appends, consumes, deletes of the head and gets against a deque.
TEST(QueueOps, AgainstDeque)
{
	QueueDb q(12);
	ASSERT_EQ(q.open_ret, 0) << q.e.cap.all_errors();
	std::deque<std::pair<db_recno_t, std::string>> model;
	std::mt19937 rng(7);
	for (int i = 0; i < 3000; ++i) {
		unsigned op = rng() % 10;
		db_recno_t r = 0;
		std::string d;
		if (op < 5) {
			std::string v = std::to_string(rng() % 100000);
			ASSERT_EQ(q.append(v, &r), 0);
			v.resize(12, '.');
			if (!model.empty()) {
				EXPECT_EQ(r, model.back().first + 1);
			}
			model.emplace_back(r, v);
		} else if (op < 8) {
			int ret = q.consume(&r, &d);
			if (model.empty()) {
				EXPECT_EQ(ret, DB_NOTFOUND);
				continue;
			}
			ASSERT_EQ(ret, 0);
			EXPECT_EQ(r, model.front().first);
			EXPECT_EQ(d, model.front().second);
			model.pop_front();
		} else if (!model.empty()) {
			size_t at = rng() % model.size();
			ASSERT_EQ(q.get(model[at].first, &d), 0);
			EXPECT_EQ(d, model[at].second);
		}
	}
	DBC *c = nullptr;
	ASSERT_EQ(q.dbp->cursor(q.dbp, nullptr, &c, 0), 0);
	size_t n = 0;
	db_recno_t r;
	while (q.cget(c, &r, DB_NEXT) == 0) {
		ASSERT_LT(n, model.size());
		EXPECT_EQ(r, model[n++].first);
	}
	EXPECT_EQ(n, model.size());
	EXPECT_EQ(c->close(c), 0);
}

// Opens the queue "q.db" of 8-byte records in e with flags, into *dbpp.
void
open_queue8(ThreadEnv &e, uint32_t flags, DB **dbpp)
{
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	*dbpp = dbp;
	ASSERT_EQ(dbp->set_re_len(dbp, 8), 0);
	ASSERT_EQ(dbp->open(dbp, nullptr, "q.db", nullptr, DB_QUEUE,
	    DB_CREATE | flags, 0644), 0) << e.cap.all_errors();
}

// Consumers waiting on an empty queue take the records appended later,
// and no record is taken twice.
TEST(QueueOps, ConsumeWaitWakesOnAppend)
{
	ThreadEnv e;
	ASSERT_EQ(e.open_ret, 0);
	DB *dbp = nullptr;
	ASSERT_NO_FATAL_FAILURE(open_queue8(e, DB_THREAD, &dbp));
	const int per = 50;
	std::vector<db_recno_t> got[2];
	std::thread consumers[2];
	// Each consumer on a handle of its own.
	DB *handles[2];
	for (DB *&h : handles) {
		ASSERT_EQ(db_create(&h, e.dbenv.get(), 0), 0);
		ASSERT_EQ(h->open(h, nullptr, "q.db", nullptr, DB_QUEUE, 0, 0),
		    0);
	}
	for (int t = 0; t < 2; ++t)
		consumers[t] = std::thread([&handles, &got, t] {
			DB *dbp = handles[t];
			for (int i = 0; i < per; ++i) {
				db_recno_t r = 0;
				ASSERT_EQ(consume_from(dbp, nullptr, &r, nullptr,
				    DB_CONSUME_WAIT), 0);
				got[t].push_back(r);
			}
		});
	for (int i = 0; i < 2 * per; ++i) {
		db_recno_t r;
		ASSERT_EQ(append_to(dbp, nullptr, "m", &r), 0);
		if (i % 10 == 0)
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	for (auto &t : consumers)
		t.join();
	std::vector<db_recno_t> all(got[0]);
	all.insert(all.end(), got[1].begin(), got[1].end());
	std::sort(all.begin(), all.end());
	ASSERT_EQ(all.size(), (size_t)(2 * per));
	for (size_t i = 0; i < all.size(); ++i)
		EXPECT_EQ(all[i], (db_recno_t)(i + 1));
	for (DB *h : handles)
		EXPECT_EQ(h->close(h, 0), 0);
	EXPECT_EQ(dbp->close(dbp, 0), 0);
}

// The pages the cache has been asked for of q.db so far.
uint64_t
queue_page_requests(DB_ENV *env)
{
	DB_MPOOL_STAT *gsp = nullptr;
	DB_MPOOL_FSTAT **fsp = nullptr;
	uint64_t n = 0;
	EXPECT_EQ(env->memp_stat(env, &gsp, &fsp, 0), 0);
	for (DB_MPOOL_FSTAT **f = fsp; f != nullptr && *f != nullptr; ++f)
		if (strcmp((*f)->st_file_name, "q.db") == 0)
			n += (*f)->st_hits + (*f)->st_misses;
	free(gsp);
	free(fsp);
	return n;
}

// Waits (10 seconds at the most) until the lock manager has counted a
// wait more than waits: a consumer has gone to sleep.
void
expect_consumer_asleep(DB_ENV *env, uint64_t waits)
{
	EXPECT_TRUE(someone_waits(env, waits, 10)) << "the consumer never slept";
}

// A consumer on an empty queue sleeps in the lock manager, asking
// nothing of the queue's pages, until an append wakes it.
TEST(QueueOps, ConsumeWaitSleepsInTheLockManager)
{
	ThreadEnv e;
	ASSERT_EQ(e.open_ret, 0);
	DB_ENV *env = e.dbenv.get();
	DB *dbp = nullptr;
	ASSERT_NO_FATAL_FAILURE(open_queue8(e, DB_THREAD, &dbp));
	const uint64_t waits = lock_waits(env);
	int ret = -1;
	db_recno_t r = 0;
	std::string d;
	std::thread consumer([&] {
		ret = consume_from(dbp, nullptr, &r, &d, DB_CONSUME_WAIT);
	});
	expect_consumer_asleep(env, waits);
	const uint64_t before = queue_page_requests(env);
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	EXPECT_EQ(queue_page_requests(env), before);
	db_recno_t a;
	ASSERT_EQ(append_to(dbp, nullptr, "wake", &a), 0);
	consumer.join();
	EXPECT_EQ(ret, 0) << e.cap.all_errors();
	EXPECT_EQ(r, a);
	EXPECT_EQ(d.substr(0, 4), "wake");
	EXPECT_EQ(dbp->close(dbp, 0), 0);
}

// A waiting consumer wakes when another transaction ends with a record
// for it: the abort of a consume, the commit of an append it skipped.
TEST(QueueOps, ConsumeWaitWakesWhenATransactionEnds)
{
	for (bool append : {false, true}) {
		SCOPED_TRACE(append ? "committed append" : "aborted consume");
		ThreadEnv e;
		ASSERT_EQ(e.open_ret, 0);
		DB_ENV *env = e.dbenv.get();
		DB *dbp = nullptr;
		ASSERT_NO_FATAL_FAILURE(open_queue8(e, DB_THREAD |
		    DB_AUTO_COMMIT, &dbp));
		db_recno_t a = 0, r = 0;
		if (!append) {
			ASSERT_EQ(append_to(dbp, nullptr, "only", &a), 0);
		}
		DB_TXN *t = nullptr;
		ASSERT_EQ(env->txn_begin(env, nullptr, &t, 0), 0);
		if (append)
			ASSERT_EQ(append_to(dbp, t, "only", &a), 0);
		else
			ASSERT_EQ(consume_from(dbp, t, &r, nullptr), 0);
		const uint64_t waits = lock_waits(env);
		int ret = -1;
		db_recno_t got = 0;
		std::thread consumer([&] {
			ret = consume_from(dbp, nullptr, &got, nullptr,
			    DB_CONSUME_WAIT);
		});
		expect_consumer_asleep(env, waits);
		if (append)
			ASSERT_EQ(t->commit(t, 0), 0);
		else
			ASSERT_EQ(t->abort(t), 0);
		consumer.join();
		EXPECT_EQ(ret, 0) << e.cap.all_errors();
		EXPECT_EQ(got, a);
		EXPECT_EQ(dbp->close(dbp, 0), 0);
	}
}

// Consumers of a queue consumed in order (DB_INORDER) wait for a head
// record another transaction holds (an append not yet committed) instead
// of taking the next one, and take it once that transaction commits.
// Without the flag the next record is taken at once.
TEST(QueueOps, ConsumeInOrderWaitsForTheHead)
{
	for (bool inorder : {true, false}) {
		SCOPED_TRACE(inorder ? "in order" : "skipping");
		ThreadEnv e;
		ASSERT_EQ(e.open_ret, 0);
		DB_ENV *env = e.dbenv.get();
		DB *dbp = nullptr;
		ASSERT_EQ(db_create(&dbp, env, 0), 0);
		ASSERT_EQ(dbp->set_re_len(dbp, 8), 0);
		if (inorder) {
			ASSERT_EQ(dbp->set_flags(dbp, DB_INORDER), 0);
		}
		ASSERT_EQ(dbp->open(dbp, nullptr, "q.db", nullptr, DB_QUEUE,
		    DB_CREATE | DB_THREAD | DB_AUTO_COMMIT, 0644), 0)
		    << e.cap.all_errors();
		db_recno_t a = 0, got = 0;
		DB_TXN *t = nullptr;
		ASSERT_EQ(env->txn_begin(env, nullptr, &t, 0), 0);
		ASSERT_EQ(append_to(dbp, t, "first", &a), 0);
		EXPECT_EQ(a, 1u);
		ASSERT_EQ(append_to(dbp, nullptr, "second", &a), 0);
		const uint64_t waits = lock_waits(env);
		int ret = -1;
		std::thread consumer([&] {
			ret = consume_from(dbp, nullptr, &got, nullptr);
		});
		if (inorder)
			expect_consumer_asleep(env, waits);
		else
			consumer.join();
		ASSERT_EQ(t->commit(t, 0), 0);
		if (inorder)
			consumer.join();
		EXPECT_EQ(ret, 0) << e.cap.all_errors();
		EXPECT_EQ(got, inorder ? 1u : 2u);
		EXPECT_EQ(dbp->close(dbp, 0), 0);
	}
}

// A consume takes the record's entries out of the queue's secondary
// indexes (reading one gave DB_SECONDARY_BAD); an aborted consume gives
// both back.
TEST(QueueOps, ConsumeRemovesSecondaryEntries)
{
	ThreadEnv e;
	ASSERT_EQ(e.open_ret, 0);
	DB_ENV *env = e.dbenv.get();
	DB *p = nullptr, *s = nullptr;
	ASSERT_NO_FATAL_FAILURE(open_queue_indexed(env, &p, &s))
	    << e.cap.all_errors();
	db_recno_t a = 0, r = 0;
	for (const char *v : {"aaaa", "bbbb", "cccc"})
		ASSERT_EQ(append_to(p, nullptr, v, &a), 0);
	auto in_secondary = [&](const char *k) {
		DBT key = dbt_of(k, 1), pkey, data;
		memset(&pkey, 0, sizeof(pkey));
		memset(&data, 0, sizeof(data));
		pkey.flags = data.flags = DB_DBT_MALLOC;
		int ret = s->pget(s, nullptr, &key, &pkey, &data, 0);
		if (ret == 0) {
			free(pkey.data);
			free(data.data);
		}
		return ret;
	};
	ASSERT_EQ(consume_from(p, nullptr, &r, nullptr), 0);
	EXPECT_EQ(r, 1u);
	EXPECT_EQ(in_secondary("a"), DB_NOTFOUND) << e.cap.all_errors();
	EXPECT_EQ(in_secondary("b"), 0);
	DB_TXN *t = nullptr;
	ASSERT_EQ(env->txn_begin(env, nullptr, &t, 0), 0);
	ASSERT_EQ(consume_from(p, t, &r, nullptr), 0);
	EXPECT_EQ(r, 2u);
	ASSERT_EQ(t->abort(t), 0);
	EXPECT_EQ(in_secondary("b"), 0) << e.cap.all_errors();
	ASSERT_EQ(consume_from(p, nullptr, &r, nullptr, DB_CONSUME_WAIT), 0);
	EXPECT_EQ(r, 2u);
	EXPECT_EQ(in_secondary("b"), DB_NOTFOUND);
	EXPECT_EQ(in_secondary("c"), 0);
	EXPECT_EQ(s->close(s, 0), 0);
	EXPECT_EQ(p->close(p, 0), 0);
}

// With concurrent data store locking a waiting consumer holds the
// database's write lock only while it looks: asleep it asks nothing of
// the queue's pages, and appends get in and wake it, whether it consumes
// through DB->get or through a write cursor of its own.
TEST(QueueOps, ConsumeWaitUnderConcurrentDataStore)
{
	for (bool cursor : {false, true}) {
		SCOPED_TRACE(cursor ? "write cursor" : "DB->get");
		TempDir home;
		Captured cap;
		Env dbenv{&cap};
		DB_ENV *env = dbenv.get();
		ASSERT_EQ(env->open(env, home.path().c_str(), DB_CREATE |
		    DB_INIT_CDB | DB_INIT_MPOOL | DB_THREAD, 0), 0);
		DB *dbp = nullptr;
		ASSERT_EQ(db_create(&dbp, env, 0), 0);
		ASSERT_EQ(dbp->set_re_len(dbp, 8), 0);
		ASSERT_EQ(dbp->open(dbp, nullptr, "q.db", nullptr, DB_QUEUE,
		    DB_CREATE | DB_THREAD, 0644), 0) << cap.all_errors();
		const int per = 40;
		const uint64_t waits = lock_waits(env);
		std::vector<db_recno_t> got;
		int ret = 0;
		std::thread consumer([&] {
			DBC *c = nullptr;
			if (cursor && (ret = dbp->cursor(dbp, nullptr, &c,
			    DB_WRITECURSOR)) != 0)
				return;
			for (int i = 0; i < per && ret == 0; ++i) {
				db_recno_t r = 0;
				DBT key = recno_out(&r), data;
				memset(&data, 0, sizeof(data));
				data.flags = DB_DBT_MALLOC;
				if (c == nullptr)
					ret = consume_from(dbp, nullptr, &r,
					    nullptr, DB_CONSUME_WAIT);
				else if ((ret = c->get(c, &key, &data,
				    DB_CONSUME_WAIT)) == 0)
					free(data.data);
				got.push_back(r);
			}
			if (c != nullptr && ret == 0)
				ret = c->close(c);
		});
		expect_consumer_asleep(env, waits);
		const uint64_t before = queue_page_requests(env);
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		EXPECT_EQ(queue_page_requests(env), before);
		for (int i = 0; i < per; ++i) {
			db_recno_t a;
			ASSERT_EQ(append_to(dbp, nullptr, "m", &a), 0)
			    << cap.all_errors();
			if (i % 8 == 0)
				std::this_thread::sleep_for(
				    std::chrono::milliseconds(2));
		}
		consumer.join();
		EXPECT_EQ(ret, 0) << cap.all_errors();
		ASSERT_EQ(got.size(), (size_t)per);
		for (int i = 0; i < per; ++i)
			EXPECT_EQ(got[i], (db_recno_t)(i + 1));
		EXPECT_EQ(dbp->close(dbp, 0), 0);
	}
}

} // namespace

namespace {

// An append and a consume in a transaction that aborts: the consumed
// record and the head come back; the aborted append leaves its record
// number behind as an empty slot (the tail never moves back).
TEST(QueueTxn, AbortRestoresRecordsAndWindow)
{
	QueueDb q(8, 512, DB_AUTO_COMMIT);
	ASSERT_EQ(q.open_ret, 0) << q.e.cap.all_errors();
	db_recno_t r;
	ASSERT_EQ(q.append("keep", &r), 0);
	DB_TXN *t = q.e.begin();
	ASSERT_EQ(append_to(q.dbp, t, "gone", &r), 0) << q.e.cap.all_errors();
	EXPECT_EQ(r, 2U);
	ASSERT_EQ(consume_from(q.dbp, t, &r, nullptr), 0);
	EXPECT_EQ(r, 1U);
	ASSERT_EQ(t->abort(t), 0) << q.e.cap.all_errors();
	QMETA m = q.meta();
	EXPECT_EQ(m.first_recno, 1U);
	EXPECT_EQ(m.cur_recno, 3U);
	std::string d;
	ASSERT_EQ(q.get(1, &d), 0);
	EXPECT_EQ(d, "keep....");
	EXPECT_EQ(q.get(2, &d), DB_KEYEMPTY);
	ASSERT_EQ(q.append("next", &r), 0);
	EXPECT_EQ(r, 3U);
}

} // namespace

namespace {

// Record locks: a consumer in a transaction skips a record another
// transaction has written and not committed (and its own transaction
// still commits), and a reader waits for that record until the writer
// commits, then reads what was committed.
TEST(QueueTxn, ConsumerSkipsAndReaderWaitsForAHeldRecord)
{
	ThreadEnv e;
	ASSERT_EQ(e.open_ret, 0);
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	ASSERT_EQ(dbp->set_re_len(dbp, 4), 0);
	ASSERT_EQ(dbp->open(dbp, nullptr, "q.db", nullptr, DB_QUEUE,
	    DB_CREATE | DB_THREAD | DB_AUTO_COMMIT, 0644), 0)
	    << e.cap.all_errors();
	for (const char *v : {"aaaa", "bbbb"}) {
		db_recno_t r;
		ASSERT_EQ(append_to(dbp, nullptr, v, &r), 0);
	}
	DB_ENV *env = e.dbenv.get();
	DB_TXN *writer = nullptr, *consumer = nullptr;
	ASSERT_EQ(env->txn_begin(env, nullptr, &writer, 0), 0);
	db_recno_t one = 1;
	DBT k1 = dbt_of(&one, sizeof(one)), nv = dbt_of("new!");
	ASSERT_EQ(dbp->put(dbp, writer, &k1, &nv, 0), 0);

	ASSERT_EQ(env->txn_begin(env, nullptr, &consumer, 0), 0);
	db_recno_t r = 0;
	ASSERT_EQ(consume_from(dbp, consumer, &r, nullptr), 0)
	    << e.cap.all_errors();
	EXPECT_EQ(r, 2U);
	EXPECT_EQ(consumer->commit(consumer, 0), 0) << e.cap.all_errors();

	std::atomic<bool> committed{false};
	std::string seen;
	bool seen_after_commit = false;
	std::thread reader([&] {
		db_recno_t rr = 1;
		DBT kk = dbt_of(&rr, sizeof(rr)), dd;
		memset(&dd, 0, sizeof(dd));
		dd.flags = DB_DBT_MALLOC;
		ASSERT_EQ(dbp->get(dbp, nullptr, &kk, &dd, 0), 0);
		seen_after_commit = committed.load();
		seen.assign((const char *)dd.data, dd.size);
		free(dd.data);
	});
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	committed = true;
	ASSERT_EQ(writer->commit(writer, 0), 0);
	reader.join();
	EXPECT_TRUE(seen_after_commit);
	EXPECT_EQ(seen, "new!");
	EXPECT_EQ(dbp->close(dbp, 0), 0);
}

} // namespace
