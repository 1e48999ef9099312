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
// A fifth run keeps unsorted duplicate sets, big enough to live in
// off-page recno trees: the model holds each set in the order it was
// put.  The last two run over a recno database, with and without
// renumbering, the model holding the records by number.
//
// Two runs keep a few sets only, so that their trees have internal pages
// whose merges the kills meet: sorted sets, and unsorted ones into which
// a cursor positioned on a duplicate inserts before or after it or
// overwrites it, the model keeping each set's order.
//
// The last two start from trees of 4 levels, put in order and then
// thinned by runs of deletes: a B-tree keeping record numbers, whose
// leaves merge across parent boundaries, and a renumbering recno tree;
// parents merge at every level, their record counts with them, and each
// recovery is followed by a second one that must find the same content
// and free list.
//
// KV_BTREE_CRASH_CYCLES raises the number of kills for a longer run;
// KV_BTREE_CRASH_SEED picks another sequence of kill points (a failure
// names the seed it ran with).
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

#include <algorithm>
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
const int PREFILL = 400;	/* Keys each transaction of a prefill puts. */

typedef std::map<std::string, std::string> Model;

int
cycles(int dflt)
{
	const char *s = getenv("KV_BTREE_CRASH_CYCLES");
	int n = s == nullptr ? 0 : atoi(s);
	return n > 0 ? n : dflt;
}

struct Op {
	std::string key;
	bool del;
	std::string value;
	db_recno_t rec = 0;	/* Recno: the record's number. */
	bool before = false;	/* Renumbering: insert before rec. */
	/*
	 * Unsorted sets: 0 appends; DB_BEFORE, DB_AFTER or DB_CURRENT puts
	 * through a cursor on the set's duplicate anchor % its size.
	 */
	uint32_t pos = 0;
	uint32_t anchor = 0;
};

// What the children of a run do: with big set, one put in four stores a
// value on overflow pages, every compaction shrinks the file, and one in
// three runs under a transaction of the child's that it aborts.
struct Variant {
	bool big = false;
	bool dups = false;
	bool big_keys = false;	/* Keys of 150-400 bytes. */
	bool udups = false;	/* Unsorted duplicates (with dups). */
	bool recno = false;
	bool renumber = false;	/* With recno. */
	bool deep = false;	/* Two sets only (with dups). */
	bool cursor_puts = false;	/* Positioned puts (with udups). */
	bool recnum = false;	/* A B-tree keeping record numbers. */
	/*
	 * The first transactions put every key (or record) in order,
	 * PREFILL each, so that the tree starts with all of them, of 3 or
	 * 4 levels, and then three transactions in five delete, thinning
	 * it.
	 */
	bool prefill = false;
	int keys = KEYS;	/* Keys (or records) the transactions use. */
	int kills = DEFAULT_CYCLES;	/* Without KV_BTREE_CRASH_CYCLES. */
};
Variant variant;

// Duplicate n of a set, its padding pad bytes past the base length
// (deep sets: few to a page, a third of them on overflow pages).
std::string
dup_value(unsigned n, unsigned pad)
{
	char v[16];
	snprintf(v, sizeof(v), "v%05u", n);
	return v + std::string((!variant.deep ? 12 : n % 3 == 0 ? 150 : 60) +
	    pad, 'p');
}

// Transaction number txn: a run of puts over neighbouring keys, or of
// deletes, so that whole leaves fill and then empty out.
std::vector<Op>
txn_ops(uint32_t txn)
{
	std::mt19937 rng(txn * 2654435761u + 5);
	bool del = rng() % 5 < (variant.prefill ? 3 : 2);
	unsigned base = (unsigned)(rng() % variant.keys);
	std::vector<Op> ops(10 + rng() % 30);
	if (variant.prefill && (int)(txn - 1) * PREFILL < variant.keys) {
		ops.clear();
		for (int i = (int)(txn - 1) * PREFILL; i < variant.keys &&
		    i < (int)txn * PREFILL; ++i) {
			Op op;
			char k[16];
			snprintf(k, sizeof(k), "k%05d", i);
			op.key = k;
			op.rec = (db_recno_t)i + 1;
			op.del = false;
			op.value.assign(8 + i % 60, (char)('a' + i % 26));
			// Two sets, each put in order.
			if (variant.dups) {
				unsigned half = (unsigned)variant.keys / 2;
				op.key = (unsigned)i < half ? "d00" : "d01";
				op.value = dup_value((unsigned)i % half,
				    (unsigned)i % half % 20);
			}
			ops.push_back(op);
		}
		return ops;
	}
	if (variant.recno) {
		for (Op &op : ops) {
			op.rec = 1 + (base + rng() % 120) % variant.keys;
			op.del = del && rng() % 4 != 0;
			op.before = variant.renumber && rng() % 3 == 0;
			op.value.assign(8 + rng() % 60, (char)('a' + txn % 26));
		}
		return ops;
	}
	if (variant.dups) {
		// Duplicates of one or two keys, near each other in the set.
		for (Op &op : ops) {
			char k[16];
			snprintf(k, sizeof(k), "d%02u",
			    (unsigned)((base + rng() % 2) %
			    (variant.deep ? 2 : 12)));
			// Deep sets: fewer and longer values; prefilled sets
			// hold every value, its padding its own.
			unsigned n = (base + rng() % 150) % (variant.prefill ?
			    (unsigned)variant.keys / 2 : variant.deep ? 600 :
			    1500);
			op.key = k;
			op.del = del && rng() % 4 != 0;
			op.value = dup_value(n, variant.prefill ? n % 20 :
			    base % 20);
			if (variant.cursor_puts && !op.del) {
				static const uint32_t at[] = {0, DB_BEFORE,
				    DB_AFTER, DB_CURRENT};
				op.pos = at[rng() % 4];
				op.anchor = (uint32_t)rng();
			}
		}
		return ops;
	}
	for (Op &op : ops) {
		char k[16];
		snprintf(k, sizeof(k), "k%05u",
		    (unsigned)((base + rng() % 120) % variant.keys));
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

// The model's key of record number rec, in the order of the numbers.
std::string
rec_key(db_recno_t rec)
{
	char k[16];
	snprintf(k, sizeof(k), "%010u", (unsigned)rec);
	return k;
}

// Unsorted duplicates: a key's set, its values in order, each ended by
// a newline.  Where a value lies in the set, or npos.
size_t
set_find(const std::string &set, const std::string &value)
{
	std::string item = value + '\n';
	for (size_t at = 0; at < set.size(); at = set.find('\n', at) + 1)
		if (set.compare(at, item.size(), item) == 0)
			return at;
	return std::string::npos;
}

// Put op's value (absent from the set) into an unsorted set as the
// child's cursor does: at the end, or before, after or in place of the
// duplicate anchor % the set's size (at the end of an empty set).
void
set_put(std::string &set, const Op &op)
{
	size_t n = (size_t)std::count(set.begin(), set.end(), '\n');
	if (op.pos == 0 || n == 0) {
		set += op.value + '\n';
		return;
	}
	size_t at = 0;
	for (size_t i = op.anchor % n; i > 0; --i)
		at = set.find('\n', at) + 1;
	size_t end = set.find('\n', at) + 1;
	if (op.pos == DB_BEFORE)
		set.insert(at, op.value + '\n');
	else if (op.pos == DB_AFTER)
		set.insert(end, op.value + '\n');
	else
		set.replace(at, end - at, op.value + '\n');
}

// The model's entry of a pair as a scan returns it: with sorted
// duplicates, the key and the duplicate, each pair once; with unsorted
// ones, the value at the end of the key's set.
void
model_put(Model &m, const std::string &key, const std::string &value)
{
	if (variant.udups)
		m[key] += value + '\n';
	else if (variant.dups)
		m[key + '\001' + value] = "";
	else
		m[key] = value;
}

// What a renumbering op does to a database of size records: the
// number it works on (a put or an insert past the end appends), and
// whether it works at all (a delete past the end does nothing).
bool
renumber_target(const Op &op, db_recno_t size, db_recno_t *recp)
{
	*recp = op.rec <= size ? op.rec : size + 1;
	return !(op.del && op.rec > size);
}

// A renumbering transaction on the records in number order (the
// model's keys are 1 to its size then).
void
apply_renumbering(Model &m, uint32_t txn)
{
	std::vector<std::string> recs;
	recs.reserve(m.size() + 1000);
	for (auto &e : m)
		recs.push_back(e.second);
	for (const Op &op : txn_ops(txn)) {
		db_recno_t rec;
		if (!renumber_target(op, (db_recno_t)recs.size(), &rec))
			continue;
		if (op.del)
			recs.erase(recs.begin() + (long)rec - 1);
		else if (op.before || rec > recs.size())
			recs.insert(recs.begin() + (long)rec - 1, op.value);
		else
			recs[rec - 1] = op.value;
	}
	m.clear();
	for (size_t i = 0; i < recs.size(); ++i)
		m.emplace_hint(m.end(), rec_key((db_recno_t)i + 1), recs[i]);
}

void
apply(Model &m, uint32_t txn)
{
	if (variant.renumber) {
		apply_renumbering(m, txn);
		return;
	}
	for (const Op &op : txn_ops(txn)) {
		if (variant.recno) {
			if (op.del)
				m.erase(rec_key(op.rec));
			else
				m[rec_key(op.rec)] = op.value;
		} else if (variant.udups) {
			// A value is put only where the set lacks it.
			std::string &set = m[op.key];
			size_t at = set_find(set, op.value);
			if (!op.del && at == std::string::npos)
				set_put(set, op);
			else if (op.del && at != std::string::npos)
				set.erase(at, op.value.size() + 1);
			if (set.empty())
				m.erase(op.key);
		} else if (!op.del)
			model_put(m, op.key, op.value);
		else
			m.erase(variant.dups ? op.key + '\001' + op.value :
			    op.key);
	}
}

DBTYPE
tree_type()
{
	return variant.recno ? DB_RECNO : DB_BTREE;
}

int
set_tree_flags(DB *dbp)
{
	uint32_t flags = variant.renumber ? DB_RENUMBER : variant.udups ?
	    DB_DUP : variant.dups ? DB_DUPSORT : variant.recnum ? DB_RECNUM :
	    0;
	return flags == 0 ? 0 : dbp->set_flags(dbp, flags);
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

// A put through cursor c on the set's duplicate op.anchor % its size
// (an append when the key has no set).
int
put_udup_at(DBC *c, DB_TXN *t, const Op &op)
{
	DBT key = dbt_of(op.key), data = dbt_of(op.value), cur;
	memset(&cur, 0, sizeof(cur));
	int ret = c->get(c, &key, &cur, DB_SET);
	if (ret == DB_NOTFOUND)
		return c->dbp->put(c->dbp, t, &key, &data, 0);
	db_recno_t n = 0;
	if (ret != 0 || (ret = c->count(c, &n, 0)) != 0)
		return ret;
	for (uint32_t i = op.anchor % n; ret == 0 && i > 0; --i) {
		memset(&cur, 0, sizeof(cur));
		ret = c->get(c, &key, &cur, DB_NEXT_DUP);
	}
	return ret != 0 ? ret : c->put(c, &key, &data, op.pos);
}

// An unsorted duplicate put where the set lacks the value.
int
put_udup(DB *dbp, DB_TXN *t, const Op &op)
{
	DBC *c = nullptr;
	int ret = dbp->cursor(dbp, t, &c, 0);
	if (ret != 0)
		return ret;
	DBT key = dbt_of(op.key), data = dbt_of(op.value);
	if ((ret = c->get(c, &key, &data, DB_GET_BOTH)) == DB_NOTFOUND)
		ret = op.pos == 0 ? dbp->put(dbp, t, &key, &data, 0) :
		    put_udup_at(c, t, op);
	int t_ret = c->close(c);
	return ret != 0 ? ret : t_ret;
}

// The number of records of a renumbering database, its last one's.
int
last_recno(DB *dbp, DB_TXN *t, db_recno_t *sizep)
{
	DBC *c = nullptr;
	int ret = dbp->cursor(dbp, t, &c, 0);
	if (ret != 0)
		return ret;
	DBT key, data;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	*sizep = 0;
	if ((ret = c->get(c, &key, &data, DB_LAST)) == 0)
		memcpy(sizep, key.data, sizeof(*sizep));
	else if (ret == DB_NOTFOUND)
		ret = 0;
	int t_ret = c->close(c);
	return ret != 0 ? ret : t_ret;
}

// A recno op: without renumbering a put of the numbered record or its
// delete; with it, as renumber_target says, *sizep kept up to date.
int
recno_op(DB *dbp, DB_TXN *t, const Op &op, db_recno_t *sizep)
{
	db_recno_t rec = op.rec;
	if (variant.renumber && !renumber_target(op, *sizep, &rec))
		return 0;
	DBT key, data = dbt_of(op.value);
	memset(&key, 0, sizeof(key));
	key.data = &rec;
	key.size = sizeof(rec);
	if (op.del) {
		int ret = dbp->del(dbp, t, &key, 0);
		if (ret == 0 && variant.renumber)
			--*sizep;
		return ret == DB_KEYEMPTY ? DB_NOTFOUND : ret;
	}
	int ret;
	if (op.before && rec <= *sizep) {
		DBC *c = nullptr;
		if ((ret = dbp->cursor(dbp, t, &c, 0)) != 0)
			return ret;
		DBT cur;
		memset(&cur, 0, sizeof(cur));
		if ((ret = c->get(c, &key, &cur, DB_SET)) == 0)
			ret = c->put(c, &key, &data, DB_BEFORE);
		int t_ret = c->close(c);
		if (ret == 0)
			ret = t_ret;
	} else
		ret = dbp->put(dbp, t, &key, &data, 0);
	if (ret == 0 && variant.renumber && (op.before || rec > *sizep))
		++*sizep;
	return ret;
}

// A child's environment and tree; a failure ends the process with 2.
DB *
child_tree(const std::string &home, DB_ENV **dbenvp)
{
	DB *dbp = nullptr;
	*dbenvp = crashtest::child_env(home, ENV_FLAGS);
	if (db_create(&dbp, *dbenvp, 0) != 0 ||
	    dbp->set_pagesize(dbp, 512) != 0 ||
	    set_tree_flags(dbp) != 0 ||
	    dbp->open(dbp, NULL, "t.db", NULL, tree_type(),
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
		db_recno_t size = 0;
		if (dbenv->txn_begin(dbenv, NULL, &t, 0) != 0 ||
		    (variant.renumber && last_recno(dbp, t, &size) != 0))
			_exit(3);
		for (const Op &op : txn_ops(txn)) {
			DBT key = dbt_of(op.key), data = dbt_of(op.value);
			int ret = variant.recno ? recno_op(dbp, t, op, &size) :
			    op.del ? (variant.dups ?
			    del_dup(dbp, t, op) : dbp->del(dbp, t, &key, 0)) :
			    variant.udups ? put_udup(dbp, t, op) :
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
			bool shrinks = variant.big || variant.dups ||
			    variant.recno;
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

// The content after recovery; *freep, when given, receives the free list
// and the last page.
Model
recover_and_read(const std::string &home,
    std::vector<db_pgno_t> *freep = nullptr)
{
	Model out;
	crashtest::RecoveredDb rec(home, ENV_FLAGS, [](DB_ENV *e, DB **dbpp) {
		int ret;
		if ((ret = db_create(dbpp, e, 0)) != 0)
			return ret;
		if ((ret = set_tree_flags(*dbpp)) != 0)
			return ret;
		return (*dbpp)->open(*dbpp, NULL, "t.db", NULL, tree_type(),
		    0, 0);
	});
	if (rec.dbp == nullptr)
		return out;
	EXPECT_EQ(tree_fault(rec.dbp), "");
	EXPECT_EQ(free_list_fault(rec.dbp), "");
	if (freep != nullptr)
		*freep = free_list(rec.dbp);
	rec.scan([&](DBC *, const DBT &k, const DBT &v) {
		db_recno_t rec = 0;
		if (variant.recno && k.size == sizeof(rec))
			memcpy(&rec, k.data, sizeof(rec));
		model_put(out, variant.recno ? rec_key(rec) :
		    std::string((const char *)k.data, k.size),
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
	// A plain B-tree, whatever variant a case before this one left.
	variant = Variant();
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
killed_compactions(const Variant &v)
{
	variant = v;
	TempDir home;
	const char *s = getenv("KV_BTREE_CRASH_SEED");
	uint32_t seed = s != nullptr ? (uint32_t)strtoul(s, nullptr, 10) :
	    20261228u;
	SCOPED_TRACE("KV_BTREE_CRASH_SEED=" + std::to_string(seed));
	std::mt19937 rng(seed);
	// A compaction under the child's transaction locks every leaf it
	// merges and, merging parents, the leaves below them: a deep tree
	// needs a larger lock table.
	if (v.prefill) {
		FILE *f = fopen((home.path() + "/DB_CONFIG").c_str(), "w");
		ASSERT_NE(f, nullptr);
		fputs("set_lk_max_locks 100000\nset_lk_max_objects 100000\n",
		    f);
		ASSERT_EQ(fclose(f), 0);
	}
	Model model;
	uint32_t next = 1;
	int n = cycles(v.kills);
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

		std::vector<db_pgno_t> got_free;
		Model got_content = recover_and_read(home.path(), &got_free);
		ASSERT_TRUE(got_content == model || got_content == maybe)
		    << "cycle " << cycle << ": " << got_content.size()
		    << " pairs, reported commits give " << model.size();
		// A second recovery finds what the first left.
		if (v.prefill) {
			std::vector<db_pgno_t> again_free;
			ASSERT_TRUE(recover_and_read(home.path(),
			    &again_free) == got_content) << "cycle " << cycle;
			ASSERT_TRUE(again_free == got_free) << "cycle " << cycle;
		}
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
	killed_compactions(Variant());
}

// Shrinking compactions that move leaves, internal pages and overflow
// chains to lower pages, some of them aborted, killed many times.
TEST(CompactCrash, KilledShrinkingCompactionsWithOverflowChains)
{
	Variant v;
	v.big = true;
	killed_compactions(v);
}

// Shrinking compactions that merge and move the pages of off-page
// duplicate trees, some of them aborted, killed many times.
TEST(CompactCrash, KilledCompactionsOfDuplicateTrees)
{
	Variant v;
	v.dups = true;
	killed_compactions(v);
}

// The same with big keys, so that separators and their chains move.
TEST(CompactCrash, KilledShrinkingCompactionsWithBigKeys)
{
	Variant v;
	v.big = v.big_keys = true;
	killed_compactions(v);
}

// Unsorted duplicate sets in off-page recno trees, their order as put.
TEST(CompactCrash, KilledCompactionsOfUnsortedDuplicateTrees)
{
	Variant v;
	v.dups = v.udups = true;
	killed_compactions(v);
}

// Two big sorted sets whose off-page trees have internal pages, merged
// (the trees' roots collapsing) and moved in mid-kill.
TEST(CompactCrash, KilledInternalMergesOfDuplicateTrees)
{
	Variant v;
	v.dups = v.deep = true;
	// Each child walks sets of hundreds of duplicates: fewer kills.
	v.kills = 12;
	killed_compactions(v);
}

// Two big unsorted sets, a cursor on a duplicate inserting before or
// after it or overwriting it, the model keeping each set's order.
TEST(CompactCrash, KilledInternalMergesOfUnsortedSetsWithCursorPuts)
{
	Variant v;
	v.dups = v.udups = v.deep = v.cursor_puts = true;
	v.kills = 12;
	killed_compactions(v);
}

// A recno database's leaves merged and its pages moved, its records
// kept by number: with deleted records holding their numbers, and with
// deletes and inserts renumbering those after them.
TEST(CompactCrash, KilledCompactionsOfRecnoTrees)
{
	Variant v;
	v.recno = true;
	killed_compactions(v);
}

TEST(CompactCrash, KilledCompactionsOfRenumberingRecnoTrees)
{
	Variant v;
	v.recno = v.renumber = true;
	killed_compactions(v);
}

// A B-tree keeping record numbers, of 4 levels at first, and a
// renumbering recno tree of 4 levels, thinned by runs of deletes: the
// compactions merge leaves across parent boundaries (the B-tree), and
// parents at every level, record counts moving with them, in mid-kill;
// after each recovery the counts are sound, and a second recovery
// changes nothing.
TEST(CompactCrash, KilledSpanAndParentMergesKeepRecordCounts)
{
	Variant v;
	v.recnum = v.prefill = true;
	v.keys = 12000;
	v.kills = 20;
	killed_compactions(v);
}

// Two sorted sets of 1,500 duplicates put in order, their off-page trees
// of 5 levels and more, thinned by runs of deletes: the leaves of the
// duplicate trees merge across their parents, the parents of every level
// take entries of one another (and move below the truncation point) in
// mid-kill; a second recovery changes nothing.
TEST(CompactCrash, KilledSpanMergesInsideDuplicateTrees)
{
	Variant v;
	v.dups = v.deep = v.prefill = true;
	v.keys = 3000;
	v.kills = 12;
	killed_compactions(v);
}

TEST(CompactCrash, KilledParentMergesOfDeepRecnoTrees)
{
	Variant v;
	v.recno = v.renumber = v.prefill = true;
	v.keys = 20000;
	v.kills = 12;
	killed_compactions(v);
}
