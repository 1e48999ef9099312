// Queue recovery after a kill, where the log names data pages that never
// reached the file: a queue's data pages may live only in the cache until
// a checkpoint or an eviction writes them, and aborted appends use up
// record numbers, so the pages a logged add or delete names may lie many
// pages past the file's end.  A child process builds the case's queue
// (no checkpoint, so the file holds only what its creation synced), the
// parent kills it and recovers: recovery must succeed, and the queue
// must hold exactly what the committed transactions left.
//
// And the undo of a transaction that deletes a record and stores it
// again: the record the transaction found comes back, whether the abort
// runs in the live environment or in recovery after a kill.
#include "qam_test_util.h"
#include "../support/killed_child.h"

#include <unistd.h>

#include <functional>
#include <map>

using namespace qamtest;

namespace {

const uint32_t RE_LEN = 24;

typedef std::map<db_recno_t, std::string> Records;

std::string
padded(const std::string &s)
{
	std::string p = s;
	p.resize(RE_LEN, '.');
	return p;
}

// A child's queue: 512-byte pages, records of RE_LEN bytes.
struct ChildQueue {
	DB_ENV *dbenv = nullptr;
	DB *dbp = nullptr;

	explicit ChildQueue(const std::string &home, uint32_t pagesize = 512,
	    bool checksum = false)
	{
		if (db_env_create(&dbenv, 0) != 0 ||
		    dbenv->set_cachesize(dbenv, 0, 4 * 1024 * 1024, 1) != 0 ||
		    dbenv->open(dbenv, home.c_str(), OPEN_FLAGS, 0) != 0 ||
		    db_create(&dbp, dbenv, 0) != 0 ||
		    (checksum && dbp->set_flags(dbp, DB_CHKSUM) != 0) ||
		    dbp->set_pagesize(dbp, pagesize) != 0 ||
		    dbp->set_re_len(dbp, RE_LEN) != 0 ||
		    dbp->set_re_pad(dbp, '.') != 0 ||
		    dbp->open(dbp, nullptr, "q.db", nullptr, DB_QUEUE,
		    DB_CREATE | DB_AUTO_COMMIT, 0644) != 0)
			_exit(2);
	}
	DB_TXN *begin()
	{
		DB_TXN *t = nullptr;
		if (dbenv->txn_begin(dbenv, nullptr, &t, 0) != 0)
			_exit(3);
		return t;
	}
	void append(DB_TXN *t, const std::string &v)
	{
		db_recno_t r;
		if (append_to(dbp, t, v, &r) != 0)
			_exit(4);
	}
	void put(DB_TXN *t, db_recno_t r, const std::string &v)
	{
		DBT key = dbt_of(&r, sizeof(r)), data = dbt_of(v);
		if (dbp->put(dbp, t, &key, &data, 0) != 0)
			_exit(4);
	}
	void del(DB_TXN *t, db_recno_t r)
	{
		DBT key = dbt_of(&r, sizeof(r));
		if (dbp->del(dbp, t, &key, 0) != 0)
			_exit(4);
	}
	void consume(DB_TXN *t)
	{
		db_recno_t r;
		if (consume_from(dbp, t, &r, nullptr) != 0)
			_exit(4);
	}
	void commit(DB_TXN *t)
	{
		if (t->commit(t, 0) != 0)
			_exit(5);
	}
	void abort(DB_TXN *t)
	{
		if (t->abort(t) != 0)
			_exit(5);
	}
	// A transaction left unresolved, its records in the log.
	void leave(DB_TXN *)
	{
		if (dbenv->log_flush(dbenv, nullptr) != 0)
			_exit(6);
	}
};

struct KillCase {
	const char *name;
	std::function<void(ChildQueue &)> work;
	Records want;
};

Records
range(db_recno_t from, db_recno_t to, const char *tag)
{
	Records r;
	for (db_recno_t i = from; i <= to; ++i)
		r[i] = padded(std::string(tag) + std::to_string(i));
	return r;
}

// Appends of tag<recno> for record numbers from..to in t.
void
appends(ChildQueue &q, DB_TXN *t, db_recno_t from, db_recno_t to,
    const char *tag)
{
	for (db_recno_t i = from; i <= to; ++i)
		q.append(t, std::string(tag) + std::to_string(i));
}

const KillCase KILL_CASES[] = {
	{"committed appends over many pages",
	    [](ChildQueue &q) {
		DB_TXN *t = q.begin();
		appends(q, t, 1, 200, "a");
		q.commit(t);
	    }, range(1, 200, "a")},
	{"aborted appends use up pages, then committed ones",
	    [](ChildQueue &q) {
		DB_TXN *t = q.begin();
		appends(q, t, 1, 150, "x");
		q.abort(t);
		t = q.begin();
		appends(q, t, 151, 170, "a");
		q.commit(t);
	    }, range(151, 170, "a")},
	{"an unresolved consume of records past the file's end",
	    [](ChildQueue &q) {
		DB_TXN *t = q.begin();
		appends(q, t, 1, 120, "a");
		q.commit(t);
		t = q.begin();
		for (int i = 0; i < 60; ++i)
			q.consume(t);
		q.leave(t);
	    }, range(1, 120, "a")},
	{"a committed delete, then an unresolved one",
	    [](ChildQueue &q) {
		DB_TXN *t = q.begin();
		appends(q, t, 1, 100, "a");
		q.commit(t);
		t = q.begin();
		q.del(t, 90);
		q.commit(t);
		t = q.begin();
		q.del(t, 95);
		q.leave(t);
	    }, [] {
		Records r = range(1, 100, "a");
		r.erase(90);
		return r;
	    }()},
	{"a put far past the end",
	    [](ChildQueue &q) {
		DB_TXN *t = q.begin();
		q.put(t, 3000, "far");
		q.commit(t);
	    }, Records{{3000, padded("far")}}},
	{"an unresolved delete and put of one record",
	    [](ChildQueue &q) {
		DB_TXN *t = q.begin();
		appends(q, t, 1, 40, "a");
		q.commit(t);
		t = q.begin();
		q.del(t, 30);
		q.put(t, 30, "new");
		q.leave(t);
	    }, range(1, 40, "a")},
};

Records
all_records(DB *dbp)
{
	Records got;
	kvtest::walk_pairs(dbp, DB_NEXT, [&](DBC *, const DBT &k,
	    const DBT &d) {
		db_recno_t r;
		memcpy(&r, k.data, sizeof(r));
		got[r] = kvtest::item_bytes(d);
		return true;
	});
	return got;
}

TEST(QamRecKill, RecoveryRebuildsPagesTheFileNeverHeld)
{
	for (const KillCase &c : KILL_CASES) {
		SCOPED_TRACE(c.name);
		kvtest::TempDir home;
		ASSERT_TRUE(kvtest::run_then_kill([&] {
			ChildQueue q(home.path());
			c.work(q);
		}));

		kvtest::Captured cap;
		DB_ENV *dbenv = nullptr;
		ASSERT_EQ(db_env_create(&dbenv, 0), 0);
		kvtest::capture_into(dbenv, &cap);
		ASSERT_EQ(dbenv->open(dbenv, home.path().c_str(),
		    OPEN_FLAGS | DB_RECOVER, 0), 0) << cap.all_errors();
		DB *dbp = nullptr;
		ASSERT_EQ(db_create(&dbp, dbenv, 0), 0);
		ASSERT_EQ(dbp->open(dbp, nullptr, "q.db", nullptr, DB_QUEUE,
		    DB_AUTO_COMMIT, 0), 0) << cap.all_errors();
		EXPECT_TRUE(all_records(dbp) == c.want);
		EXPECT_EQ(dbp->close(dbp, 0), 0);
		EXPECT_EQ(dbenv->close(dbenv, 0), 0);
	}
}

// The shapes of an aborted transaction over committed record 5.
struct UndoCase {
	const char *name;
	std::function<void(QueueDb &, DB_TXN *)> work;
};

int
put_in(QueueDb &q, DB_TXN *t, db_recno_t r, const std::string &v)
{
	DBT key = dbt_of(&r, sizeof(r)), data = dbt_of(v);
	return q.dbp->put(q.dbp, t, &key, &data, 0);
}

int
del_in(QueueDb &q, DB_TXN *t, db_recno_t r)
{
	DBT key = dbt_of(&r, sizeof(r));
	return q.dbp->del(q.dbp, t, &key, 0);
}

const UndoCase UNDO_CASES[] = {
	{"delete, then put", [](QueueDb &q, DB_TXN *t) {
		EXPECT_EQ(del_in(q, t, 5), 0);
		EXPECT_EQ(put_in(q, t, 5, "new"), 0);
	}},
	{"put, delete, put", [](QueueDb &q, DB_TXN *t) {
		EXPECT_EQ(put_in(q, t, 5, "one"), 0);
		EXPECT_EQ(del_in(q, t, 5), 0);
		EXPECT_EQ(put_in(q, t, 5, "two"), 0);
	}},
	{"delete, put, delete", [](QueueDb &q, DB_TXN *t) {
		EXPECT_EQ(del_in(q, t, 5), 0);
		EXPECT_EQ(put_in(q, t, 5, "new"), 0);
		EXPECT_EQ(del_in(q, t, 5), 0);
	}},
};

TEST(QamRecKill, AnAbortGivesBackTheRecordItDeletedAndStoredAgain)
{
	for (const UndoCase &c : UNDO_CASES) {
		SCOPED_TRACE(c.name);
		QueueDb q(RE_LEN, 512, DB_AUTO_COMMIT);
		ASSERT_EQ(q.open_ret, 0);
		ASSERT_EQ(q.put(5, "old"), 0);
		DB_TXN *t = q.e.begin();
		c.work(q, t);
		ASSERT_EQ(t->abort(t), 0);
		std::string d;
		ASSERT_EQ(q.get(5, &d), 0);
		EXPECT_EQ(d, padded("old"));
	}
}

} // namespace

namespace {

std::string
file_image(const std::string &path)
{
	FILE *f = fopen(path.c_str(), "rb");
	std::string s;
	if (f == nullptr)
		return s;
	char buf[4096];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
		s.append(buf, n);
	fclose(f);
	return s;
}

void
recover_and_check(const std::string &home, const Records &want)
{
	kvtest::Captured cap;
	DB_ENV *dbenv = nullptr;
	ASSERT_EQ(db_env_create(&dbenv, 0), 0);
	kvtest::capture_into(dbenv, &cap);
	ASSERT_EQ(dbenv->open(dbenv, home.c_str(), OPEN_FLAGS | DB_RECOVER,
	    0), 0) << cap.all_errors();
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, dbenv, 0), 0);
	ASSERT_EQ(dbp->open(dbp, nullptr, "q.db", nullptr, DB_QUEUE,
	    DB_AUTO_COMMIT, 0), 0) << cap.all_errors();
	EXPECT_TRUE(all_records(dbp) == want);
	EXPECT_EQ(dbp->close(dbp, 0), 0);
	EXPECT_EQ(dbenv->close(dbenv, 0), 0);
}

} // namespace

// Pages of a queue that the file grew over without their ever being
// written (a hole of zeros) and that only an unresolved transaction's
// appends named: undoing those appends has nothing to take back, so
// recovery leaves the hole as it is, and a second recovery finds the
// file exactly as the first left it.
TEST(QamRecKill, UndoingAppendsIntoAHoleLeavesItAndRecoveringAgainChangesNothing)
{
	kvtest::TempDir home;
	ASSERT_TRUE(kvtest::run_then_kill([&] {
		ChildQueue q(home.path());
		DB_TXN *t = q.begin();
		for (int i = 1; i <= 20; ++i)
			q.append(t, "c" + std::to_string(i));
		q.commit(t);
		if (q.dbenv->txn_checkpoint(q.dbenv, 0, 0, 0) != 0)
			_exit(8);
		t = q.begin();
		for (int i = 21; i <= 60; ++i)
			q.append(t, "u" + std::to_string(i));
		q.leave(t);
	}));

	// The file grows over the pages the unresolved appends reached.
	std::string path = home.file("q.db");
	size_t before = file_image(path).size();
	const size_t pages = 8;
	ASSERT_LE(before, pages * 512);
	ASSERT_EQ(truncate(path.c_str(), (off_t)(pages * 512)), 0);

	Records want;
	for (db_recno_t i = 1; i <= 20; ++i)
		want[i] = padded("c" + std::to_string(i));
	recover_and_check(home.path(), want);
	std::string first = file_image(path);
	ASSERT_EQ(first.size(), pages * 512);
	for (size_t pg = (before + 511) / 512; pg < pages; ++pg)
		EXPECT_EQ(first.substr(pg * 512, 512), std::string(512, '\0'))
		    << "page " << pg;
	recover_and_check(home.path(), want);
	EXPECT_TRUE(file_image(path) == first);
}

namespace {

int
verify_queue(const std::string &home, kvtest::Captured *cap)
{
	DB_ENV *dbenv = nullptr;
	EXPECT_EQ(db_env_create(&dbenv, 0), 0);
	kvtest::capture_into(dbenv, cap);
	EXPECT_EQ(dbenv->open(dbenv, home.c_str(), OPEN_FLAGS, 0), 0);
	DB *v = nullptr;
	EXPECT_EQ(db_create(&v, dbenv, 0), 0);
	int ret = v->verify(v, "q.db", nullptr, nullptr, 0);
	EXPECT_EQ(dbenv->close(dbenv, 0), 0);
	return ret;
}

} // namespace

// An unresolved transaction's appends moved the meta page's tail onto
// pages that never reached the file (the meta page was written, the
// data pages were not).  Undoing the appends has nothing to take back,
// but the window the meta page keeps still takes in their record
// numbers: recovery leaves a file that covers the window's pages, the
// new ones zeroed, so verify finds it whole, and a second recovery
// changes nothing.
TEST(QamRecKill, UndoingAppendsPastTheFileEndLeavesAFileThatCoversTheWindow)
{
	kvtest::TempDir home;
	std::string path = home.file("q.db");
	int fds[2];
	ASSERT_EQ(pipe(fds), 0);
	pid_t pid = fork();
	ASSERT_NE(pid, -1);
	if (pid == 0) {
		close(fds[0]);
		ChildQueue q(home.path());
		DB_TXN *t = q.begin();
		appends(q, t, 1, 20, "c");
		q.commit(t);
		if (q.dbenv->txn_checkpoint(q.dbenv, 0, 0, 0) != 0)
			_exit(8);
		t = q.begin();
		appends(q, t, 21, 100, "u");
		q.leave(t);
		// The meta page with its new tail reaches the file, and the
		// data pages with it; the parent cuts the data pages off.
		if (q.dbenv->memp_sync(q.dbenv, nullptr) != 0)
			_exit(9);
		char done = 1;
		if (write(fds[1], &done, 1) != 1)
			_exit(7);
		for (;;)
			pause();
	}
	close(fds[1]);
	char done = 0;
	ASSERT_EQ(read(fds[0], &done, 1), 1) << "the child failed";
	close(fds[0]);
	ASSERT_EQ(kill(pid, SIGKILL), 0);
	int status;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);

	// Pages 0 to 2 hold the meta page and records 1 to 20 (at most 17
	// records of 24 bytes on a 512-byte page); the appends reached pages
	// past them.
	const size_t kept = 3 * 512;
	size_t synced = file_image(path).size();
	ASSERT_GT(synced, kept + 512);
	ASSERT_EQ(truncate(path.c_str(), (off_t)kept), 0);

	recover_and_check(home.path(), range(1, 20, "c"));
	std::string first = file_image(path);
	EXPECT_GE(first.size(), synced);
	for (size_t pg = kept / 512; pg < first.size() / 512; ++pg)
		EXPECT_EQ(first.substr(pg * 512, 512), std::string(512, '\0'))
		    << "page " << pg;
	kvtest::Captured cap;
	EXPECT_EQ(verify_queue(home.path(), &cap), 0) << cap.all_errors();

	recover_and_check(home.path(), range(1, 20, "c"));
	EXPECT_TRUE(file_image(path) == first);
	kvtest::Captured again;
	EXPECT_EQ(verify_queue(home.path(), &again), 0) << again.all_errors();
}

// A cut that leaves the queue's file ending inside a page (a write that
// grew the file reached only its first sectors; the cache takes such a
// page for one past the end), and recovery undoing aborted appends whose
// pages never reached the file, further out, inside the meta page's
// window: growing the file past the part page must not make it a whole
// page of new sectors and zeros.  With checksums that torn page failed
// recovery; without, its stale LSN kept committed records from being
// redone.
TEST(QamRecKill, GrowingTheFilePastAPartPageDoesNotTearIt)
{
	const uint32_t PAGE = 4096;
	for (bool checksum : {false, true}) {
		SCOPED_TRACE(checksum ? "checksums" : "no checksums");
		kvtest::TempDir home;
		ASSERT_TRUE(kvtest::run_then_kill([&] {
			ChildQueue q(home.path(), PAGE, checksum);
			DB_TXN *t = q.begin();
			appends(q, t, 1, 140, "a");
			q.commit(t);
			if (q.dbenv->txn_checkpoint(q.dbenv, 0, 0, DB_FORCE) != 0)
				_exit(6);
			t = q.begin();
			appends(q, t, 141, 250, "b");
			q.commit(t);
			t = q.begin();
			appends(q, t, 251, 800, "x");
			q.abort(t);
			t = q.begin();
			appends(q, t, 801, 801, "c");
			q.commit(t);
			if (q.dbenv->memp_sync(q.dbenv, nullptr) != 0)
				_exit(6);
		}));
		// What reached the disk since the checkpoint: the meta page,
		// page 1, and two sectors of page 2 (a page holds 145 records).
		ASSERT_EQ(truncate(home.file("q.db").c_str(),
		    (off_t)(2 * PAGE + 1024)), 0);
		Records want = range(1, 140, "a");
		for (const auto &r : range(141, 250, "b"))
			want.insert(r);
		want[801] = padded("c801");
		recover_and_check(home.path(), want);
	}
}
