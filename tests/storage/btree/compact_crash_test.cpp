// DB->compact killed in mid-pass.  A child process alternates committed
// transactions of puts and deletes (mostly deletes, on 512-byte pages,
// so that leaves thin out) with compactions under their own
// transactions, DB_COMPACT_SHRINK on every other one, and reports each
// commit on a pipe.  The parent kills it at a random point, recovers the
// environment and checks that the content is that of the reported
// commits (or of one more), that the tree is sound, and that the free
// list holds distinct unused pages of the file; then the next child
// goes on from the recovered file.
//
// A second run stores some values on overflow pages and shrinks the file
// at every compaction, one compaction in three under a transaction that
// the child aborts: leaves, internal pages and overflow chains move to
// lower pages in mid-kill.
//
// A third run keeps big sorted duplicate sets under a few keys, so that
// each lives in an off-page tree of several levels: the compactions
// merge the leaves of those trees and move their pages, and the model
// holds each key/duplicate pair.
//
// A fourth run is the second with keys on overflow pages: the big keys
// of internal pages and their chains move too.
//
// KV_BTREE_CRASH_CYCLES raises the number of kills for a longer run.
//
// A shrinking compaction cuts the file on disk at once, while the pages
// before the cut reach the disk only when written: replay from the last
// checkpoint then meets allocations (and, undoing, frees) of pages past
// the file's end, which recovery must create again.
#include "model_tree_check.h"
#include "../support/crash_harness.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <random>
#include <set>

using namespace btproof;
using namespace dbtest;

namespace {

const uint32_t ENV_FLAGS = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
    DB_INIT_MPOOL | DB_INIT_TXN;
const int DEFAULT_CYCLES = 30;
const int KEYS = 2000;

typedef std::map<std::string, std::string> Model;

int
cycles()
{
	const char *s = getenv("KV_BTREE_CRASH_CYCLES");
	int n = s == nullptr ? 0 : atoi(s);
	return n > 0 ? n : DEFAULT_CYCLES;
}

struct Op {
	std::string key;
	bool del;
	std::string value;
};

// What the children of a run do: with big set, one put in four stores a
// value on overflow pages, every compaction shrinks the file, and one in
// three runs under a transaction of the child's that it aborts.
struct Variant {
	bool big = false;
	bool dups = false;
	bool big_keys = false;	/* Keys of 150-400 bytes. */
};
Variant variant;

// Transaction number txn: a run of puts over neighbouring keys, or of
// deletes, so that whole leaves fill and then empty out.
std::vector<Op>
txn_ops(uint32_t txn)
{
	std::mt19937 rng(txn * 2654435761u + 5);
	bool del = rng() % 5 < 2;
	unsigned base = (unsigned)(rng() % KEYS);
	std::vector<Op> ops(10 + rng() % 30);
	if (variant.dups) {
		// Duplicates of one or two keys, near each other in the set.
		for (Op &op : ops) {
			char k[16], v[16];
			snprintf(k, sizeof(k), "d%02u",
			    (unsigned)((base + rng() % 2) % 12));
			snprintf(v, sizeof(v), "v%05u",
			    (unsigned)((base + rng() % 150) % 1500));
			op.key = k;
			op.del = del && rng() % 4 != 0;
			op.value = v + std::string(12 + base % 20, 'p');
		}
		return ops;
	}
	for (Op &op : ops) {
		char k[16];
		snprintf(k, sizeof(k), "k%05u",
		    (unsigned)((base + rng() % 120) % KEYS));
		op.key = k;
		if (variant.big_keys)
			op.key.append(150 + (k[3] * 31 + k[5] * 7) % 250,
			    (char)k[5]);
		op.del = del && rng() % 4 != 0;
		if (!op.del)
			op.value.assign(variant.big && rng() % 4 == 0 ?
			    150 + rng() % 900 : 8 + rng() % 60,
			    (char)('a' + txn % 26));
	}
	return ops;
}

// The model's entry of a pair: with duplicates, the key and the
// duplicate, each pair once.
void
model_put(Model &m, const std::string &key, const std::string &value)
{
	if (variant.dups)
		m[key + '\001' + value] = "";
	else
		m[key] = value;
}

void
apply(Model &m, uint32_t txn)
{
	for (const Op &op : txn_ops(txn)) {
		if (!op.del)
			model_put(m, op.key, op.value);
		else
			m.erase(variant.dups ? op.key + '\001' + op.value :
			    op.key);
	}
}

// A delete of the pair through a cursor of transaction t.
int
del_dup(DB *dbp, DB_TXN *t, const Op &op)
{
	DBC *c = nullptr;
	int ret = dbp->cursor(dbp, t, &c, 0);
	if (ret != 0)
		return ret;
	DBT key = dbt_of(op.key), data = dbt_of(op.value);
	if ((ret = c->get(c, &key, &data, DB_GET_BOTH)) == 0)
		ret = c->del(c, 0);
	int t_ret = c->close(c);
	return ret != 0 ? ret : t_ret;
}

// A child's environment and tree; a failure ends the process with 2.
DB *
child_tree(const std::string &home, DB_ENV **dbenvp)
{
	DB *dbp = nullptr;
	*dbenvp = crashtest::child_env(home, ENV_FLAGS);
	if (db_create(&dbp, *dbenvp, 0) != 0 ||
	    dbp->set_pagesize(dbp, 512) != 0 ||
	    (variant.dups && dbp->set_flags(dbp, DB_DUPSORT) != 0) ||
	    dbp->open(dbp, NULL, "t.db", NULL, DB_BTREE,
	    DB_CREATE | DB_AUTO_COMMIT, 0644) != 0)
		_exit(2);
	return dbp;
}

// The child: transactions first.. until killed, each commit reported,
// a compaction after every few.
[[noreturn]] void
child(const std::string &home, uint32_t first, int fd)
{
	DB_ENV *dbenv;
	DB *dbp = child_tree(home, &dbenv);
	for (uint32_t txn = first;; ++txn) {
		DB_TXN *t = nullptr;
		if (dbenv->txn_begin(dbenv, NULL, &t, 0) != 0)
			_exit(3);
		for (const Op &op : txn_ops(txn)) {
			DBT key = dbt_of(op.key), data = dbt_of(op.value);
			int ret = op.del ? (variant.dups ?
			    del_dup(dbp, t, op) : dbp->del(dbp, t, &key, 0)) :
			    dbp->put(dbp, t, &key, &data,
			    variant.dups ? DB_NODUPDATA : 0);
			if (ret != 0 && !(op.del && ret == DB_NOTFOUND) &&
			    !(variant.dups && ret == DB_KEYEXIST))
				_exit(4);
		}
		if (t->commit(t, 0) != 0)
			_exit(6);
		if (write(fd, &txn, sizeof(txn)) != (ssize_t)sizeof(txn))
			_exit(7);
		if (txn % 4 == 0) {
			DB_COMPACT c;
			memset(&c, 0, sizeof(c));
			DB_TXN *ct = nullptr;
			bool shrinks = variant.big || variant.dups;
			if (shrinks && txn % 3 == 0 &&
			    dbenv->txn_begin(dbenv, NULL, &ct, 0) != 0)
				_exit(10);
			if (dbp->compact(dbp, ct, NULL, NULL, &c,
			    txn % 8 == 0 || shrinks ? DB_COMPACT_SHRINK : 0,
			    NULL) != 0)
				_exit(8);
			if (ct != nullptr && ct->abort(ct) != 0)
				_exit(11);
		}
		if (txn % 50 == 0 &&
		    dbenv->txn_checkpoint(dbenv, 0, 0, 0) != 0)
			_exit(9);
	}
}

// Distinct pages of the file, none of them a page of the tree.
std::string
free_list_fault(DB *dbp)
{
	std::vector<db_pgno_t> fl = free_list(dbp);
	if (fl.empty())
		return "no last page";
	db_pgno_t last = fl.back();
	fl.pop_back();
	std::set<db_pgno_t> seen;
	for (db_pgno_t p : fl) {
		if (p == PGNO_BASE_MD || p > last)
			return "free page " + std::to_string(p) +
			    " outside the file";
		if (!seen.insert(p).second)
			return "free page " + std::to_string(p) + " twice";
		PAGE *h = nullptr;
		db_pgno_t pgno = p;
		if (__memp_page_get(dbp->cache_file, &pgno, nullptr, nullptr,
		    0, &h) != 0)
			return "free page " + std::to_string(p) + " unreadable";
		uint8_t type = TYPE(h);
		(void)__memp_fput(dbp->cache_file, nullptr, h,
		    DB_PRIORITY_UNCHANGED);
		if (type != P_INVALID)
			return "free page " + std::to_string(p) + " of type " +
			    std::to_string(type);
	}
	return "";
}

Model
recover_and_read(const std::string &home)
{
	Model out;
	crashtest::RecoveredDb rec(home, ENV_FLAGS, [](DB_ENV *e, DB **dbpp) {
		int ret;
		if ((ret = db_create(dbpp, e, 0)) != 0)
			return ret;
		if (variant.dups &&
		    (ret = (*dbpp)->set_flags(*dbpp, DB_DUPSORT)) != 0)
			return ret;
		return (*dbpp)->open(*dbpp, NULL, "t.db", NULL, DB_BTREE, 0, 0);
	});
	if (rec.dbp == nullptr)
		return out;
	EXPECT_EQ(tree_fault(rec.dbp), "");
	EXPECT_EQ(free_list_fault(rec.dbp), "");
	rec.scan([&](DBC *, const DBT &k, const DBT &v) {
		model_put(out, std::string((const char *)k.data, k.size),
		    std::string((const char *)v.data, v.size));
		return true;
	});
	return out;
}

// The child of the cut-file case: the tree grows past its size at a
// checkpoint, nearly all of it is deleted, a shrinking compaction cuts
// the file below that size, and the process dies with its cache unwritten.
[[noreturn]] void
cut_child(const std::string &home, int keys, int kept)
{
	DB_ENV *dbenv;
	DB *dbp = child_tree(home, &dbenv);
	std::string value(60, 'v');
	for (int i = 0; i < keys; ++i) {
		char k[16];
		snprintf(k, sizeof(k), "k%05d", i);
		std::string ks = k;
		DBT key = dbt_of(ks), data = dbt_of(value);
		if (i == keys / 2 && dbenv->txn_checkpoint(dbenv, 0, 0, 0) != 0)
			_exit(3);
		if (dbp->put(dbp, NULL, &key, &data, DB_AUTO_COMMIT) != 0)
			_exit(4);
	}
	for (int i = kept; i < keys; ++i) {
		char k[16];
		snprintf(k, sizeof(k), "k%05d", i);
		std::string ks = k;
		DBT key = dbt_of(ks);
		if (dbp->del(dbp, NULL, &key, DB_AUTO_COMMIT) != 0)
			_exit(5);
	}
	DB_COMPACT c;
	memset(&c, 0, sizeof(c));
	if (dbp->compact(dbp, NULL, NULL, NULL, &c, DB_COMPACT_SHRINK,
	    NULL) != 0)
		_exit(6);
	_exit(0);
}

} // namespace

// Replay from the checkpoint redoes the allocations that grew the file
// past its size then, though the compaction's cut already shortened the
// file on disk; the later redone cut leaves the file as it was.
TEST(CompactCrash, AllocationsPastAFileCutOnDiskAreRedone)
{
	TempDir home;
	const int keys = 1200, kept = 60;
	pid_t pid = fork();
	ASSERT_NE(pid, -1);
	if (pid == 0)
		cut_child(home.path(), keys, kept);
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	ASSERT_TRUE(WIFEXITED(status));
	ASSERT_EQ(WEXITSTATUS(status), 0);

	Model want;
	for (int i = 0; i < kept; ++i) {
		char k[16];
		snprintf(k, sizeof(k), "k%05d", i);
		want[k] = std::string(60, 'v');
	}
	EXPECT_TRUE(recover_and_read(home.path()) == want);
	// A second recovery finds the same.
	EXPECT_TRUE(recover_and_read(home.path()) == want);
}

void
killed_compactions(bool big, bool dups = false, bool big_keys = false)
{
	variant.big = big;
	variant.dups = dups;
	variant.big_keys = big_keys;
	TempDir home;
	std::mt19937 rng(20261228);
	Model model;
	uint32_t next = 1;
	int n = cycles();
	for (int cycle = 0; cycle < n; ++cycle) {
		uint32_t last;
		// Most kills land in the compaction that follows a report.
		ASSERT_NO_FATAL_FAILURE(crashtest::run_and_kill([&](int fd) {
			child(home.path(), next, fd);
		}, 1 + rng() % 80, &last, [&] {
			if (rng() % 2 == 0)
				usleep(rng() % 3000);
		}));

		for (uint32_t t = next; t <= last; ++t)
			apply(model, t);
		Model maybe = model;
		apply(maybe, last + 1);

		Model got_content = recover_and_read(home.path());
		ASSERT_TRUE(got_content == model || got_content == maybe)
		    << "cycle " << cycle << ": " << got_content.size()
		    << " pairs, reported commits give " << model.size();
		if (got_content == maybe && !(maybe == model)) {
			model = maybe;
			next = last + 2;
		} else
			next = last + 1;
		// An unreported commit that is absent never happened; the
		// next child runs that transaction again.
	}
}

TEST(CompactCrash, KilledCompactionsLeaveContentAndFreeListSound)
{
	killed_compactions(false);
}

// Shrinking compactions that move leaves, internal pages and overflow
// chains to lower pages, some of them aborted, killed many times.
TEST(CompactCrash, KilledShrinkingCompactionsWithOverflowChains)
{
	killed_compactions(true);
}

// Shrinking compactions that merge and move the pages of off-page
// duplicate trees, some of them aborted, killed many times.
TEST(CompactCrash, KilledCompactionsOfDuplicateTrees)
{
	killed_compactions(false, true);
}

// The same with big keys, so that separators and their chains move.
TEST(CompactCrash, KilledShrinkingCompactionsWithBigKeys)
{
	killed_compactions(true, false, true);
}
