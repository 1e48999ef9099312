// Every lock request of a write made to fail in turn, as a deadlock
// detector's victim (a request that may wait) or a refusal (one that may
// not) would end it: the write either returns 0, leaves its transaction
// free of a deadlock mark, lets the next write of the transaction work and
// is there after the commit, also in a file rebuilt from the log alone and
// in the file as it was before the write brought up to date by recovery
// from the log (the cache never written), and gone after an abort; or it
// returns the deadlock and changes nothing once its transaction is
// aborted.  One thread, one request failed per run, each run from the
// same starting state; the writes also in a child transaction.  Then the
// same with a real conflict: another transaction holds the object of the
// write's nth request, the write waits for it, and the detector ends the
// wait by making the write its victim where the two wait for each other.
#include "db_test_util.h"

#include "lock/lock.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

namespace {

using Model = std::map<std::string, std::string>;

const uint32_t PGSIZE = 512;

struct Shape {
	const char *name;
	DBTYPE type;
	uint32_t db_flags;
	// The starting state, committed before the fault is armed.
	std::function<int(DB *, DB_TXN *, Model &)> setup;
	// The write under test; what it changes goes into the model.
	std::function<int(DB *, DB_TXN *, Model &)> op;
	// Cursor writes: transactional databases take them in transactions
	// only.
	bool needs_txn = false;
};

std::string
recno_key(db_recno_t r)
{
	return std::string((const char *)&r, sizeof(r));
}

std::string
value(int i, size_t len)
{
	std::string v = std::to_string(i) + ":";
	v.resize(len, (char)('a' + i % 26));
	return v;
}

// Key i, 50 bytes long: few keys fit an internal page.
std::string
long_key(int i)
{
	char b[8];
	snprintf(b, sizeof(b), "k%03d", i);
	return std::string(b) + std::string(46, 'x');
}

int
put(DB *dbp, DB_TXN *t, Model &m, const std::string &k, const std::string &v)
{
	DBT key, data;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	key.data = (void *)k.data();
	key.size = (uint32_t)k.size();
	data.data = (void *)v.data();
	data.size = (uint32_t)v.size();
	int ret = dbp->put(dbp, t, &key, &data, 0);
	if (ret == 0)
		m[k] = v;
	return ret;
}

int
put_recno(DB *dbp, DB_TXN *t, Model &m, db_recno_t r, const std::string &v)
{
	return put(dbp, t, m, recno_key(r), v);
}

int
append(DB *dbp, DB_TXN *t, Model &m, const std::string &v)
{
	db_recno_t r = 0;
	DBT key, data;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	key.data = &r;
	key.ulen = sizeof(r);
	key.flags = DB_DBT_USERMEM;
	data.data = (void *)v.data();
	data.size = (uint32_t)v.size();
	int ret = dbp->put(dbp, t, &key, &data, DB_APPEND);
	if (ret == 0)
		m[recno_key(r)] = v;
	return ret;
}

// Appends n records, the values value(first + i, size), up to the first
// failure.
int
appends(DB *dbp, DB_TXN *t, Model &m, int n, int first, size_t size)
{
	int ret = 0;
	for (int i = 0; i < n && ret == 0; i++)
		ret = append(dbp, t, m, value(first + i, size));
	return ret;
}

// Puts n keys "k<first + i>" with the values value(i, size), up to the
// first failure.
int
put_keys(DB *dbp, DB_TXN *t, Model &m, int n, int first, size_t size)
{
	int ret = 0;
	for (int i = 0; i < n && ret == 0; i++)
		ret = put(dbp, t, m, "k" + std::to_string(first + i), value(i, size));
	return ret;
}

int
del(DB *dbp, DB_TXN *t, Model &m, const std::string &k)
{
	DBT key;
	memset(&key, 0, sizeof(key));
	key.data = (void *)k.data();
	key.size = (uint32_t)k.size();
	int ret = dbp->del(dbp, t, &key, 0);
	if (ret == 0)
		m.erase(k);
	return ret;
}

// A renumbering delete: the records after it move down by one.
int
del_renumber(DB *dbp, DB_TXN *t, Model &m, db_recno_t r)
{
	int ret = del(dbp, t, m, recno_key(r));
	if (ret != 0)
		return ret;
	Model n;
	for (auto &e : m) {
		db_recno_t k;
		memcpy(&k, e.first.data(), sizeof(k));
		n[recno_key(k > r ? k - 1 : k)] = e.second;
	}
	m.swap(n);
	return 0;
}

// A duplicate's entry in the model of a database with duplicates.
std::string
dup_entry(const std::string &k, const std::string &v)
{
	return k + '\x01' + v;
}

// A duplicate added to key k.
int
put_dup(DB *dbp, DB_TXN *t, Model &m, const std::string &k,
    const std::string &v)
{
	Model ignored;
	int ret = put(dbp, t, ignored, k, v);
	if (ret == 0)
		m[dup_entry(k, v)] = "";
	return ret;
}

// Key k with all its duplicates deleted.
int
del_dups(DB *dbp, DB_TXN *t, Model &m, const std::string &k)
{
	Model ignored;
	int ret = del(dbp, t, ignored, k);
	if (ret == 0)
		for (auto it = m.lower_bound(k + '\x01');
		    it != m.end() && it->first.rfind(k + '\x01', 0) == 0;)
			it = m.erase(it);
	return ret;
}

// Through a cursor: the data of key k replaced, then the next pair
// deleted; the cursor is closed on the deleted pair.
int
cursor_rewrite(DB *dbp, DB_TXN *t, Model &m, const std::string &k,
    const std::string &v)
{
	DBC *c = nullptr;
	int ret = dbp->cursor(dbp, t, &c, 0);
	if (ret != 0)
		return ret;
	DBT key, data;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	key.data = (void *)k.data();
	key.size = (uint32_t)k.size();
	ret = c->get(c, &key, &data, DB_SET | DB_RMW);
	if (ret == 0) {
		data.data = (void *)v.data();
		data.size = (uint32_t)v.size();
		ret = c->put(c, &key, &data, DB_CURRENT);
		if (ret == 0)
			m[k] = v;
	}
	if (ret == 0) {
		memset(&key, 0, sizeof(key));
		memset(&data, 0, sizeof(data));
		ret = c->get(c, &key, &data, DB_NEXT | DB_RMW);
		if (ret == DB_NOTFOUND) {
			int t_ret = c->close(c);
			return t_ret;
		}
	}
	if (ret == 0) {
		std::string nk((const char *)key.data, key.size);
		ret = c->del(c, 0);
		if (ret == 0)
			m.erase(nk);
	}
	int t_ret = c->close(c);
	return ret != 0 ? ret : t_ret;
}

// Renumbering: the records from r on move up by one.
void
shift_up(Model &m, db_recno_t r)
{
	Model n;
	for (auto &e : m) {
		db_recno_t k;
		memcpy(&k, e.first.data(), sizeof(k));
		n[recno_key(k >= r ? k + 1 : k)] = e.second;
	}
	m.swap(n);
}

// Through a cursor put with flag: DB_KEYFIRST or DB_KEYLAST put (k, v);
// DB_AFTER or DB_BEFORE put v next to the first item of key at (a record
// number of a renumbering recno file, or a key with duplicates).
int
cursor_put(DB *dbp, DB_TXN *t, Model &m, const std::string &at,
    const std::string &v, uint32_t flag)
{
	DBTYPE type;
	(void)dbp->get_type(dbp, &type);
	DBC *c = nullptr;
	int ret = dbp->cursor(dbp, t, &c, 0);
	if (ret != 0)
		return ret;
	DBT key, data;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	key.data = (void *)at.data();
	key.size = (uint32_t)at.size();
	if (flag == DB_AFTER || flag == DB_BEFORE)
		ret = c->get(c, &key, &data, DB_SET | DB_RMW);
	db_recno_t r = 0;
	if (ret == 0 && type == DB_RECNO) {
		memcpy(&r, at.data(), sizeof(r));
		key.data = &r;
		key.size = sizeof(r);
		key.ulen = sizeof(r);
		key.flags = DB_DBT_USERMEM;
	}
	if (ret == 0) {
		data.data = (void *)v.data();
		data.size = (uint32_t)v.size();
		data.flags = 0;
		ret = c->put(c, &key, &data, flag);
	}
	if (ret == 0) {
		if (type == DB_RECNO) {
			db_recno_t at_r;
			memcpy(&at_r, at.data(), sizeof(at_r));
			shift_up(m, flag == DB_AFTER ? at_r + 1 : at_r);
			m[recno_key(flag == DB_AFTER ? at_r + 1 : at_r)] = v;
		} else if (flag == DB_AFTER || flag == DB_BEFORE)
			m[dup_entry(at, v)] = "";
		else
			m[at] = v;
	}
	int t_ret = c->close(c);
	return ret != 0 ? ret : t_ret;
}

// Every pair of the database, read outside a transaction.
int
read_all(DB *dbp, Model *m)
{
	uint32_t dbflags = 0;
	(void)dbp->get_flags(dbp, &dbflags);
	bool dups = (dbflags & (DB_DUP | DB_DUPSORT)) != 0;
	DBC *c = nullptr;
	int ret = dbp->cursor(dbp, nullptr, &c, 0);
	if (ret != 0)
		return ret;
	DBT k, d;
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	while ((ret = c->get(c, &k, &d, DB_NEXT)) == 0) {
		std::string ks((const char *)k.data, k.size);
		std::string ds((const char *)d.data, d.size);
		if (dups)
			(*m)[dup_entry(ks, ds)] = "";
		else
			(*m)[ks] = ds;
	}
	int t_ret = c->close(c);
	return ret == DB_NOTFOUND ? t_ret : ret;
}

std::string
describe(const Model &want, const Model &got)
{
	std::string s;
	int n = 0;
	for (auto &e : want)
		if (got.count(e.first) == 0 || got.at(e.first) != e.second) {
			s += "missing or changed: " + e.first.substr(0, 16) +
			    "; ";
			if (++n == 3)
				return s;
		}
	for (auto &e : got)
		if (want.count(e.first) == 0) {
			s += "unexpected: " + e.first.substr(0, 16) + "; ";
			if (++n == 3)
				break;
		}
	return s;
}

struct Home {
	kvtest::ScratchEnv scratch;
	const dbtest::TempDir &dir = scratch.dir();
	dbtest::Captured &cap = scratch.cap;
	DB_ENV *dbenv = nullptr;
	DB *dbp = nullptr;

	int open_env(uint32_t extra, const std::string &home = "")
	{
		kvtest::ScratchOptions o;
		o.home = home;
		o.bytes = 256 * 1024;
		o.lg_max = 128 * 1024;
		o.flags = dbtest::OPEN_FLAGS | extra;
		o.mode = 0;
		o.configure = [](DB_ENV *d) {
			(void)d->set_flags(d, DB_TXN_WRITE_NOSYNC, 1);
		};
		int ret = scratch.open(o);
		dbenv = scratch.get();
		return ret;
	}
	int open_db(const Shape &s, uint32_t flags)
	{
		int ret = db_create(&dbp, dbenv, 0);
		if (ret != 0)
			return ret;
		(void)dbp->set_pagesize(dbp, PGSIZE);
		if (s.db_flags != 0)
			(void)dbp->set_flags(dbp, s.db_flags);
		if (s.type == DB_HASH)
			(void)dbp->set_h_ffactor(dbp, 2);
		return dbp->open(dbp, nullptr, "f.db", nullptr, s.type,
		    flags | DB_AUTO_COMMIT, 0600);
	}
	void close_all()
	{
		if (dbp != nullptr) {
			EXPECT_EQ(dbp->close(dbp, 0), 0) << cap.all_errors();
		}
		dbp = nullptr;
		if (dbenv != nullptr) {
			EXPECT_EQ(scratch.close(), 0);
		}
		dbenv = nullptr;
	}
	~Home() { close_all(); }
};

// The file rebuilt from the log alone holds what was committed.
void
check_rebuilt_from_log(Home &h, const Shape &s, const Model &want)
{
	h.close_all();
	for (auto &p : std::filesystem::directory_iterator(h.dir.path())) {
		std::string n = p.path().filename().string();
		if (n == "f.db" || n.rfind("__db.", 0) == 0)
			std::filesystem::remove(p.path());
	}
	ASSERT_EQ(h.open_env(DB_RECOVER_FATAL), 0) << h.cap.all_errors();
	ASSERT_EQ(h.open_db(s, 0), 0) << h.cap.all_errors();
	Model got;
	ASSERT_EQ(read_all(h.dbp, &got), 0);
	EXPECT_TRUE(got == want) << "rebuilt from the log: " <<
	    describe(want, got);
}

// Verify of the closed file passes.
void
check_verifies(Home &h)
{
	DB *v = nullptr;
	ASSERT_EQ(db_create(&v, h.dbenv, 0), 0);
	EXPECT_EQ(v->verify(v, "f.db", nullptr, nullptr, 0), 0) <<
	    h.cap.all_errors();
}

// The log as it stands and the file as it was before the write (before,
// a copy taken after a checkpoint), in a directory of their own, brought
// up to date by recovery: what a crash leaves when none of the write's
// pages reached the file.  The recovered file holds what was committed.
void
check_recovered_over(Home &h, const Shape &s, const std::string &before,
    const Model &want)
{
	namespace fs = std::filesystem;
	dbtest::TempDir copy;
	for (auto &p : fs::directory_iterator(h.dir.path())) {
		std::string n = p.path().filename().string();
		if (n.rfind("log.", 0) == 0)
			fs::copy_file(p.path(), copy.file(n));
	}
	fs::copy_file(before, copy.file("f.db"));
	Home r;
	ASSERT_EQ(r.open_env(DB_RECOVER, copy.path()), 0) << r.cap.all_errors();
	ASSERT_EQ(r.open_db(s, 0), 0) << r.cap.all_errors();
	Model got;
	ASSERT_EQ(read_all(r.dbp, &got), 0);
	EXPECT_TRUE(got == want) << "recovered over the file before the "
	    "write: " << describe(want, got);
	EXPECT_EQ(r.dbp->close(r.dbp, 0), 0);
	r.dbp = nullptr;
	check_verifies(r);
	r.close_all();
}

// A write after the one under test, in the same transaction: a mark the
// write left, or a lock it left half taken, fails it.
int
next_write(const Shape &s, DB *dbp, DB_TXN *t, Model &m)
{
	if (s.type == DB_RECNO)
		return append(dbp, t, m, value(99, 70));
	if (s.db_flags & (DB_DUP | DB_DUPSORT))
		return put_dup(dbp, t, m, "next", value(99, 70));
	return put(dbp, t, m, "next", value(99, 70));
}

// A new home holding the shape's starting state, committed.
void
start(Home &h, const Shape &s, Model &model)
{
	ASSERT_EQ(h.open_env(0), 0) << h.cap.all_errors();
	ASSERT_EQ(h.open_db(s, DB_CREATE), 0) << h.cap.all_errors();
	DB_TXN *t = nullptr;
	ASSERT_EQ(h.dbenv->txn_begin(h.dbenv, nullptr, &t, 0), 0);
	ASSERT_EQ(s.setup(h.dbp, t, model), 0) << h.cap.all_errors();
	ASSERT_EQ(t->commit(t, 0), 0);
}

// How the transaction of a write that returned 0 ends.
enum End { COMMIT, ABORT };

// One run: the starting state, then the write with grantable lock
// requests nth to nth + times - 1 failing, in a transaction or (txn
// false) as writes that each commit on their own.  A transaction whose
// write failed is aborted; one whose write returned 0 ends as end says.
// *hitp: whether a request was failed.
void
run_once(const Shape &s, bool txn, End end, uint32_t nth, uint32_t times,
    bool *hitp, bool child = false)
{
	Home h;
	Model model;
	start(h, s, model);
	if (::testing::Test::HasFatalFailure())
		return;
	DB_TXN *t = nullptr;
	std::string before;
	if (txn && end == COMMIT) {
		ASSERT_EQ(h.dbenv->txn_checkpoint(h.dbenv, 0, 0, DB_FORCE), 0);
		before = h.dir.file("f.db.before");
		std::filesystem::copy_file(h.dir.file("f.db"), before);
	}

	Model pending = model;
	t = nullptr;
	DB_TXN *parent = nullptr;
	if (txn) {
		ASSERT_EQ(h.dbenv->txn_begin(h.dbenv, nullptr, &t, 0), 0);
	}
	if (txn && child) {
		parent = t;
		ASSERT_EQ(h.dbenv->txn_begin(h.dbenv, parent, &t, 0), 0);
	}
	// The transaction ends, and with a child its parent after it.
	auto resolve = [&](bool commit) {
		int r = commit ? t->commit(t, 0) : t->abort(t);
		if (parent != nullptr) {
			int p_ret = commit && r == 0 ?
			    parent->commit(parent, 0) : parent->abort(parent);
			if (r == 0)
				r = p_ret;
		}
		return r;
	};
	__lock_fault_set(nth, times);
	int ret = s.op(h.dbp, t, pending);
	*hitp = __lock_fault_hits() != 0;
	// A refused try alone: the write waits for the lock instead.
	bool refused_once = times == 1 && __lock_fault_refusals() == 1;
	__lock_fault_clear();
	EXPECT_TRUE(ret == 0 || !refused_once) << "a refused try failed "
	    "the write: " << db_strerror(ret) << " " << h.cap.all_errors();
	if (ret != 0) {
		EXPECT_TRUE(ret == DB_LOCK_DEADLOCK ||
		    ret == DB_LOCK_NOTGRANTED) << db_strerror(ret) << " " <<
		    h.cap.all_errors();
	}
	if (t == nullptr)
		model = pending;
	else if (ret == 0) {
		EXPECT_EQ(t->flags & TXN_DEADLOCK_PENDING, 0u) <<
		    "a write that returned 0 left its transaction marked";
		EXPECT_EQ(next_write(s, h.dbp, t, pending), 0) <<
		    "the next write after one that returned 0: " <<
		    h.cap.all_errors();
		if (end == COMMIT) {
			ASSERT_EQ(resolve(true), 0) << h.cap.all_errors();
			model = pending;
		} else {
			ASSERT_EQ(resolve(false), 0) << h.cap.all_errors();
		}
	} else {
		ASSERT_EQ(resolve(false), 0) << h.cap.all_errors();
	}
	EXPECT_TRUE(*hitp || ret == 0) << "failed with no fault";
	Model got;
	ASSERT_EQ(read_all(h.dbp, &got), 0) << h.cap.all_errors();
	EXPECT_TRUE(got == model) << (ret != 0 ? "after the failure: " :
	    t == nullptr || end == COMMIT ? "after the commit: " :
	    "after the abort: ") << describe(model, got);
	if (!before.empty())
		check_recovered_over(h, s, before, model);
	EXPECT_EQ(h.dbp->close(h.dbp, 0), 0);
	h.dbp = nullptr;
	check_verifies(h);
	if (txn && end == COMMIT)
		check_rebuilt_from_log(h, s, model);
}

std::vector<Shape>
shapes()
{
	std::vector<Shape> v;
	// Appends that split the last leaf and the root.
	v.push_back({ "recno appends", DB_RECNO, 0,
	    [](DB *d, DB_TXN *t, Model &m) {
		return appends(d, t, m, 9, 0, 100);
	    },
	    [](DB *d, DB_TXN *t, Model &m) {
		return appends(d, t, m, 5, 100, 120);
	    } });
	// An overflow record appended, one overwritten, one deleted.
	v.push_back({ "recno put and delete", DB_RECNO, 0,
	    [](DB *d, DB_TXN *t, Model &m) {
		return appends(d, t, m, 12, 0, 90);
	    },
	    [](DB *d, DB_TXN *t, Model &m) {
		int ret = append(d, t, m, value(50, 900));
		if (ret == 0)
			ret = put_recno(d, t, m, 3, value(51, 200));
		if (ret == 0)
			ret = del(d, t, m, recno_key(7));
		return ret;
	    } });
	// Renumbering deletes that empty a leaf, then an insert.
	v.push_back({ "recno renumber", DB_RECNO, DB_RENUMBER,
	    [](DB *d, DB_TXN *t, Model &m) {
		return appends(d, t, m, 12, 0, 100);
	    },
	    [](DB *d, DB_TXN *t, Model &m) {
		int ret = 0;
		for (int i = 0; i < 4 && ret == 0; i++)
			ret = del_renumber(d, t, m, 1);
		if (ret == 0)
			ret = append(d, t, m, value(60, 100));
		return ret;
	    } });
	// New keys that grow the table and chain pages, a big item, an
	// overwrite and a delete.
	v.push_back({ "hash", DB_HASH, 0,
	    [](DB *d, DB_TXN *t, Model &m) {
		return put_keys(d, t, m, 10, 0, 80);
	    },
	    [](DB *d, DB_TXN *t, Model &m) {
		int ret = 0;
		for (int i = 10; i < 16 && ret == 0; i++)
			ret = put(d, t, m, "k" + std::to_string(i),
			    value(i, 120));
		if (ret == 0)
			ret = put(d, t, m, "big", value(70, 1500));
		if (ret == 0)
			ret = put(d, t, m, "k2", value(71, 200));
		if (ret == 0)
			ret = del(d, t, m, "k5");
		return ret;
	    } });
	// Deletes that empty chain pages, first pages among them.
	v.push_back({ "hash deletes", DB_HASH, 0,
	    [](DB *d, DB_TXN *t, Model &m) {
		return put_keys(d, t, m, 24, 0, 150);
	    },
	    [](DB *d, DB_TXN *t, Model &m) {
		int ret = 0;
		for (int i = 0; i < 24 && ret == 0; i += 2)
			ret = del(d, t, m, "k" + std::to_string(i));
		return ret;
	    } });
	// Splits, a big item and deletes that empty a leaf.
	v.push_back({ "btree", DB_BTREE, 0,
	    [](DB *d, DB_TXN *t, Model &m) {
		return put_keys(d, t, m, 12, 100, 100);
	    },
	    [](DB *d, DB_TXN *t, Model &m) {
		int ret = 0;
		for (int i = 0; i < 6 && ret == 0; i++)
			ret = put(d, t, m, "k" + std::to_string(150 + i),
			    value(i, 110));
		if (ret == 0)
			ret = put(d, t, m, "k105", value(80, 1200));
		for (int i = 0; i < 4 && ret == 0; i++)
			ret = del(d, t, m, "k" + std::to_string(100 + i));
		return ret;
	    } });
	// Cursor writes: a rewrite in place, a delete, the close of a
	// cursor on a deleted pair.
	v.push_back({ "btree cursor", DB_BTREE, 0,
	    [](DB *d, DB_TXN *t, Model &m) {
		return put_keys(d, t, m, 12, 100, 100);
	    },
	    [](DB *d, DB_TXN *t, Model &m) {
		int ret = cursor_rewrite(d, t, m, "k103", value(90, 300));
		if (ret == 0)
			ret = cursor_rewrite(d, t, m, "k110", value(91, 40));
		return ret;
	    }, true });
	v.push_back({ "hash cursor", DB_HASH, 0,
	    [](DB *d, DB_TXN *t, Model &m) {
		return put_keys(d, t, m, 12, 0, 100);
	    },
	    [](DB *d, DB_TXN *t, Model &m) {
		int ret = cursor_rewrite(d, t, m, "k3", value(92, 300));
		if (ret == 0)
			ret = cursor_rewrite(d, t, m, "k7", value(93, 600));
		return ret;
	    }, true });
	// Duplicate sets that move to trees of their own, and go.
	v.push_back({ "hash duplicates", DB_HASH, DB_DUP,
	    [](DB *d, DB_TXN *t, Model &m) {
		int ret = 0;
		for (int i = 0; i < 4 && ret == 0; i++)
			ret = put_dup(d, t, m, "a", value(i, 60));
		for (int i = 0; i < 6 && ret == 0; i++)
			ret = put_dup(d, t, m, "b", value(i, 80));
		return ret;
	    },
	    [](DB *d, DB_TXN *t, Model &m) {
		int ret = 0;
		for (int i = 10; i < 14 && ret == 0; i++)
			ret = put_dup(d, t, m, "a", value(i, 70));
		if (ret == 0)
			ret = del_dups(d, t, m, "b");
		return ret;
	    } });
	v.push_back({ "btree sorted duplicates", DB_BTREE, DB_DUPSORT,
	    [](DB *d, DB_TXN *t, Model &m) {
		int ret = 0;
		for (int i = 0; i < 5 && ret == 0; i++)
			ret = put_dup(d, t, m, "a", value(i, 60));
		for (int i = 0; i < 8 && ret == 0; i++)
			ret = put_dup(d, t, m, "b", value(i, 70));
		return ret;
	    },
	    [](DB *d, DB_TXN *t, Model &m) {
		int ret = 0;
		for (int i = 10; i < 14 && ret == 0; i++)
			ret = put_dup(d, t, m, "a", value(i, 80));
		if (ret == 0)
			ret = del_dups(d, t, m, "b");
		return ret;
	    } });
	// Appends to an empty file: the first leaf, its split, an overflow
	// record.
	v.push_back({ "recno appends to an empty file", DB_RECNO, 0,
	    [](DB *, DB_TXN *, Model &) { return 0; },
	    [](DB *d, DB_TXN *t, Model &m) {
		int ret = 0;
		for (int i = 0; i < 6 && ret == 0; i++)
			ret = append(d, t, m, value(i, i == 3 ? 1000 : 110));
		return ret;
	    } });
	// Big appends: overflow records that split the last leaf.
	v.push_back({ "recno big appends", DB_RECNO, 0,
	    [](DB *d, DB_TXN *t, Model &m) {
		return appends(d, t, m, 5, 0, 100);
	    },
	    [](DB *d, DB_TXN *t, Model &m) {
		return appends(d, t, m, 4, 20, 2000);
	    } });
	// Puts by number: past the end (the records between are created
	// empty), an overwrite to an overflow record and back, deletes.
	v.push_back({ "recno put by number", DB_RECNO, 0,
	    [](DB *d, DB_TXN *t, Model &m) {
		return appends(d, t, m, 8, 0, 100);
	    },
	    [](DB *d, DB_TXN *t, Model &m) {
		int ret = put_recno(d, t, m, 9, value(30, 100));
		if (ret == 0)
			ret = put_recno(d, t, m, 14, value(31, 100));
		if (ret == 0)
			ret = put_recno(d, t, m, 2, value(32, 1500));
		if (ret == 0)
			ret = put_recno(d, t, m, 2, value(33, 40));
		if (ret == 0)
			ret = del(d, t, m, recno_key(14));
		if (ret == 0)
			ret = del(d, t, m, recno_key(1));
		return ret;
	    } });
	// Cursor inserts in a renumbering file: before and after a record.
	v.push_back({ "recno cursor inserts", DB_RECNO, DB_RENUMBER,
	    [](DB *d, DB_TXN *t, Model &m) {
		return appends(d, t, m, 8, 0, 100);
	    },
	    [](DB *d, DB_TXN *t, Model &m) {
		int ret = cursor_put(d, t, m, recno_key(2), value(40, 120),
		    DB_AFTER);
		if (ret == 0)
			ret = cursor_put(d, t, m, recno_key(5), value(41, 900),
			    DB_BEFORE);
		if (ret == 0)
			ret = cursor_put(d, t, m, recno_key(9), value(42, 120),
			    DB_AFTER);
		return ret;
	    }, true });
	// One new key in a table with room.
	v.push_back({ "hash one new key", DB_HASH, 0,
	    [](DB *d, DB_TXN *t, Model &m) {
		return put_keys(d, t, m, 3, 0, 40);
	    },
	    [](DB *d, DB_TXN *t, Model &m) {
		return put(d, t, m, "new", value(50, 40));
	    } });
	// Overwrites: larger (the pair moves), to a big item, and back.
	v.push_back({ "hash overwrites", DB_HASH, 0,
	    [](DB *d, DB_TXN *t, Model &m) {
		return put_keys(d, t, m, 8, 0, 60);
	    },
	    [](DB *d, DB_TXN *t, Model &m) {
		int ret = put(d, t, m, "k3", value(51, 250));
		if (ret == 0)
			ret = put(d, t, m, "k4", value(52, 1500));
		if (ret == 0)
			ret = put(d, t, m, "k4", value(53, 30));
		if (ret == 0)
			ret = put(d, t, m, "k1", value(54, 60));
		return ret;
	    } });
	// Many new keys from a small table: bucket splits, the table's
	// growth into new spares, chain pages.
	v.push_back({ "hash growth", DB_HASH, 0,
	    [](DB *d, DB_TXN *t, Model &m) {
		return put(d, t, m, "k0", value(0, 50));
	    },
	    [](DB *d, DB_TXN *t, Model &m) {
		int ret = 0;
		for (int i = 1; i < 40 && ret == 0; i++)
			ret = put(d, t, m, "k" + std::to_string(i),
			    value(i, 50));
		return ret;
	    } });
	// Big keys and data, put and deleted.
	v.push_back({ "hash big items", DB_HASH, 0,
	    [](DB *d, DB_TXN *t, Model &m) {
		int ret = 0;
		for (int i = 0; i < 6 && ret == 0; i++)
			ret = put(d, t, m, "k" + std::to_string(i),
			    value(i, 60));
		if (ret == 0)
			ret = put(d, t, m, "old big", value(9, 1200));
		return ret;
	    },
	    [](DB *d, DB_TXN *t, Model &m) {
		int ret = put(d, t, m, std::string(700, 'K'), value(60, 40));
		if (ret == 0)
			ret = put(d, t, m, std::string(600, 'L'),
			    value(61, 1300));
		if (ret == 0)
			ret = del(d, t, m, "old big");
		if (ret == 0)
			ret = del(d, t, m, std::string(700, 'K'));
		return ret;
	    } });
	// Duplicates that stay on the page, put by key and by cursor.
	v.push_back({ "hash duplicates on the page", DB_HASH, DB_DUP,
	    [](DB *d, DB_TXN *t, Model &m) {
		int ret = put_dup(d, t, m, "a", value(0, 20));
		if (ret == 0)
			ret = put_dup(d, t, m, "b", value(1, 20));
		return ret;
	    },
	    [](DB *d, DB_TXN *t, Model &m) {
		int ret = put_dup(d, t, m, "a", value(10, 20));
		if (ret == 0)
			ret = cursor_put(d, t, m, "a", value(11, 20),
			    DB_AFTER);
		if (ret == 0)
			ret = cursor_put(d, t, m, "b", value(12, 20),
			    DB_BEFORE);
		return ret;
	    }, true });
	// A cursor's puts of new keys into a table that grows, and into an
	// off-page duplicate set.
	v.push_back({ "hash cursor puts", DB_HASH, DB_DUP,
	    [](DB *d, DB_TXN *t, Model &m) {
		int ret = 0;
		for (int i = 0; i < 6 && ret == 0; i++)
			ret = put_dup(d, t, m, "a", value(i, 80));
		return ret;
	    },
	    [](DB *d, DB_TXN *t, Model &m) {
		int ret = 0;
		for (int i = 0; i < 8 && ret == 0; i++) {
			std::string k = "c" + std::to_string(i);
			ret = cursor_put(d, t, m, k, value(i, 60),
			    DB_KEYLAST);
			if (ret == 0) {
				m.erase(k);
				m[dup_entry(k, value(i, 60))] = "";
			}
		}
		if (ret == 0)
			ret = cursor_put(d, t, m, "a", value(20, 80),
			    DB_AFTER);
		return ret;
	    }, true });
	// Splits down to the root and up again: enough keys for internal
	// pages, then deletes that empty leaves.
	v.push_back({ "btree deep splits", DB_BTREE, 0,
	    [](DB *d, DB_TXN *t, Model &m) {
		int ret = 0;
		for (int i = 0; i < 30 && ret == 0; i++)
			ret = put(d, t, m, "k" + std::to_string(1000 + i * 10),
			    value(i, 90));
		return ret;
	    },
	    [](DB *d, DB_TXN *t, Model &m) {
		int ret = 0;
		for (int i = 0; i < 20 && ret == 0; i++)
			ret = put(d, t, m, "k" + std::to_string(1001 + i * 3),
			    value(i, 90));
		for (int i = 0; i < 12 && ret == 0; i++)
			ret = del(d, t, m, "k" + std::to_string(1000 + i * 10));
		return ret;
	    } });
	// Deletes that empty every leaf but one: the root takes its last
	// child's place.
	v.push_back({ "btree root collapse", DB_BTREE, 0,
	    [](DB *d, DB_TXN *t, Model &m) {
		return put_keys(d, t, m, 8, 100, 100);
	    },
	    [](DB *d, DB_TXN *t, Model &m) {
		int ret = 0;
		for (int i = 0; i < 7 && ret == 0; i++)
			ret = del(d, t, m, "k" + std::to_string(100 + i));
		return ret;
	    } });
	// Three levels down to two: the deletes empty every subtree of the
	// root but the last one, which the transaction has not touched, and
	// the root takes the place of that subtree's top.
	v.push_back({ "btree collapse of three levels", DB_BTREE, 0,
	    [](DB *d, DB_TXN *t, Model &m) {
		int ret = 0;
		for (int i = 0; i < 60 && ret == 0; i++)
			ret = put(d, t, m, long_key(i), value(i, 60));
		return ret;
	    },
	    [](DB *d, DB_TXN *t, Model &m) {
		int ret = 0;
		for (int i = 0; i < 46 && ret == 0; i++)
			ret = del(d, t, m, long_key(i));
		return ret;
	    } });
	// A cursor's puts: new keys that split, duplicates beside others.
	v.push_back({ "btree cursor puts", DB_BTREE, DB_DUP,
	    [](DB *d, DB_TXN *t, Model &m) {
		int ret = 0;
		for (int i = 0; i < 8 && ret == 0; i++)
			ret = put_dup(d, t, m, "k" + std::to_string(100 + i),
			    value(i, 100));
		return ret;
	    },
	    [](DB *d, DB_TXN *t, Model &m) {
		int ret = 0;
		for (int i = 0; i < 4 && ret == 0; i++) {
			std::string k = "k" + std::to_string(150 + i);
			ret = cursor_put(d, t, m, k, value(30 + i, 110),
			    i % 2 ? DB_KEYFIRST : DB_KEYLAST);
			if (ret == 0) {
				m.erase(k);
				m[dup_entry(k, value(30 + i, 110))] = "";
			}
		}
		if (ret == 0)
			ret = cursor_put(d, t, m, "k103", value(40, 100),
			    DB_AFTER);
		if (ret == 0)
			ret = cursor_put(d, t, m, "k103", value(41, 700),
			    DB_BEFORE);
		return ret;
	    }, true });
	return v;
}

// Each lock request of the writes of the shapes of one access method
// failed in turn: with times 2, a refused try and the wait that follows
// it both fail.
void
every_request(DBTYPE type, bool txn, End end,
    std::initializer_list<uint32_t> times_list, bool child = false)
{
	for (const Shape &s : shapes())
		for (uint32_t times : times_list) {
			if (s.type != type || (s.needs_txn && !txn))
				continue;
			SCOPED_TRACE(::testing::Message() << s.name <<
			    ", failing " << times);
			uint32_t nth;
			bool hit = true;
			for (nth = 1; hit && nth < 400; nth++) {
				SCOPED_TRACE(::testing::Message() <<
				    "from request " << nth);
				run_once(s, txn, end, nth, times, &hit, child);
				if (::testing::Test::HasFatalFailure())
					return;
			}
			EXPECT_FALSE(hit) << "too many requests";
			EXPECT_GT(nth, 2u) << "the write took no lock";
		}
}

// The object and mode of a write's nth counted lock request, from a run
// of the shape that fails nothing; false when the write makes fewer.
struct Recorded {
	uint8_t obj[LOCK_FAULT_OBJ_MAX];
	uint32_t size = 0;
	db_lockmode_t mode = DB_LOCK_NG;
	int nowait = 0;
};

bool
record_request(const Shape &s, uint32_t nth, Recorded *r)
{
	Home h;
	Model model;
	start(h, s, model);
	if (::testing::Test::HasFatalFailure())
		return false;
	DB_TXN *t = nullptr;
	EXPECT_EQ(h.dbenv->txn_begin(h.dbenv, nullptr, &t, 0), 0);
	__lock_fault_record(0, nth);
	int ret = s.op(h.dbp, t, model);
	bool got = __lock_fault_recorded(r->obj, &r->size, &r->mode,
	    &r->nowait) != 0;
	__lock_fault_clear();
	EXPECT_EQ(ret, 0) << h.cap.all_errors();
	EXPECT_EQ(t->abort(t), 0);
	return got;
}

uint64_t
conflict_waits(DB_ENV *dbenv)
{
	DB_LOCK_STAT *st = nullptr;
	uint64_t n = 0;
	if (dbenv->lock_stat(dbenv, &st, 0) == 0) {
		n = st->conflict_waits;
		free(st);
	}
	return n;
}

// Wait (a bounded while) until pred holds.
template <class P>
bool
wait_for(P pred, int ms = 3000)
{
	for (int i = 0; i < ms * 2; ++i) {
		if (pred())
			return true;
		std::this_thread::sleep_for(std::chrono::microseconds(500));
	}
	return pred();
}

// One run with a real conflict at the write's nth request: an older
// transaction A holds a write lock on the object that request names, so
// the write waits (or, for a try, is refused and then waits).  A then
// asks for a write lock on the object of the write's first request, which
// the write holds, and the detector, run by hand, finds the cycle and
// makes the younger one, the write, its victim.  If the write does not
// return, A is made the victim next and gives its locks up.  What the
// write returned is then checked as run_once checks it.  *victimp: the
// detector ended one of the write's waits.
void
run_waited(const Shape &s, const Recorded &at,
    const Recorded *first, bool *victimp)
{
	*victimp = false;
	Home h;
	Model model;
	start(h, s, model);
	if (::testing::Test::HasFatalFailure())
		return;
	DB_TXN *t = nullptr, *a = nullptr;
	ASSERT_EQ(h.dbenv->txn_checkpoint(h.dbenv, 0, 0, DB_FORCE), 0);
	std::string before = h.dir.file("f.db.before");
	std::filesystem::copy_file(h.dir.file("f.db"), before);

	// The recorded objects name the recording run's file: this run's
	// file has the same pages under another file id.
	Recorded x = at, y;
	uint8_t fileid[DB_FILE_ID_SIZE];
	DB_MPOOLFILE *mpf = h.dbp->get_mpf(h.dbp);
	ASSERT_EQ(mpf->get_fileid(mpf, fileid), 0);
	for (Recorded *r : { &x, &y }) {
		if (r == &y) {
			if (first == nullptr)
				break;
			y = *first;
		}
		if (r->size == sizeof(DB_LOCK_ILOCK))
			memcpy(r->obj + offsetof(DB_LOCK_ILOCK, fileid),
			    fileid, DB_FILE_ID_SIZE);
	}
	ASSERT_EQ(h.dbenv->txn_begin(h.dbenv, nullptr, &a, 0), 0);
	DB_LOCK held, second;
	DBT obj;
	memset(&obj, 0, sizeof(obj));
	obj.data = x.obj;
	obj.size = x.size;
	ASSERT_EQ(h.dbenv->lock_get(h.dbenv, a->id(a), 0, &obj,
	    DB_LOCK_WRITE, &held), 0);
	ASSERT_EQ(h.dbenv->txn_begin(h.dbenv, nullptr, &t, 0), 0);

	Model pending = model;
	uint64_t waits = conflict_waits(h.dbenv);
	std::atomic<bool> b_done{false}, a_done{false};
	int ret = 0, a_ret = 0;
	std::thread b([&] {
		ret = s.op(h.dbp, t, pending);
		b_done = true;
	});
	std::thread a_thread;
	bool cycle = false;
	if (wait_for([&] { return b_done || conflict_waits(h.dbenv) > waits; })
	    && !b_done && first != nullptr) {
		DBT obj1;
		memset(&obj1, 0, sizeof(obj1));
		obj1.data = y.obj;
		obj1.size = y.size;
		waits = conflict_waits(h.dbenv);
		a_thread = std::thread([&, obj1]() mutable {
			a_ret = h.dbenv->lock_get(h.dbenv, a->id(a), 0, &obj1,
			    DB_LOCK_WRITE, &second);
			a_done = true;
		});
		cycle = wait_for([&] {
			return a_done || conflict_waits(h.dbenv) > waits;
		}) && !a_done;
	}
	if (cycle) {
		int rejected = 0;
		ASSERT_EQ(h.dbenv->lock_detect(h.dbenv, 0, DB_LOCK_YOUNGEST,
		    &rejected), 0);
		*victimp = rejected > 0;
	}
	// A write that absorbed the deadlock waits for A again: A is the
	// next victim and gives its locks up.
	if (!wait_for([&] { return b_done.load(); }, cycle ? 20 : 2)) {
		if (a_thread.joinable())
			(void)wait_for([&] {
				int r = 0;
				(void)h.dbenv->lock_detect(h.dbenv, 0,
				    DB_LOCK_OLDEST, &r);
				return a_done.load();
			});
		if (a_thread.joinable())
			a_thread.join();
		EXPECT_EQ(a->abort(a), 0);
		a = nullptr;
	}
	EXPECT_TRUE(wait_for([&] { return b_done.load(); })) <<
	    "the write never returned";
	b.join();

	// A write that went round the conflict never waited for A: A gives
	// its locks up now, unless it waits for a lock the write's
	// transaction holds: it gets that when the transaction ends, or,
	// should the next write wait for A's, is the detector's victim.
	if (a_thread.joinable() && a_done)
		a_thread.join();
	if (!a_thread.joinable() && a != nullptr) {
		EXPECT_EQ(a->abort(a), 0);
		a = nullptr;
	}
	if (ret != 0) {
		EXPECT_EQ(ret, DB_LOCK_DEADLOCK) << db_strerror(ret) << " " <<
		    h.cap.all_errors();
		ASSERT_EQ(t->abort(t), 0) << h.cap.all_errors();
	} else {
		EXPECT_EQ(t->flags & TXN_DEADLOCK_PENDING, 0u) <<
		    "a write that returned 0 left its transaction marked";
		std::atomic<bool> n_done{false};
		int n_ret = 0;
		std::thread n([&] {
			n_ret = next_write(s, h.dbp, t, pending);
			n_done = true;
		});
		EXPECT_TRUE(wait_for([&] {
			int r = 0;
			(void)h.dbenv->lock_detect(h.dbenv, 0, DB_LOCK_OLDEST,
			    &r);
			return n_done.load();
		}));
		n.join();
		EXPECT_EQ(n_ret, 0) << "the next write after one that "
		    "returned 0: " << h.cap.all_errors();
		if (n_ret != 0) {
			ASSERT_EQ(t->abort(t), 0) << h.cap.all_errors();
		} else {
			ASSERT_EQ(t->commit(t, 0), 0) << h.cap.all_errors();
			model = pending;
		}
	}
	if (a_thread.joinable()) {
		EXPECT_TRUE(wait_for([&] { return a_done.load(); }));
		a_thread.join();
	}
	if (a != nullptr) {
		EXPECT_EQ(a->abort(a), 0);
	}
	EXPECT_TRUE(a_ret == 0 || a_ret == DB_LOCK_DEADLOCK) << a_ret;
	Model got;
	ASSERT_EQ(read_all(h.dbp, &got), 0) << h.cap.all_errors();
	EXPECT_TRUE(got == model) << describe(model, got);
	check_recovered_over(h, s, before, model);
	EXPECT_EQ(h.dbp->close(h.dbp, 0), 0);
	h.dbp = nullptr;
	check_verifies(h);
	check_rebuilt_from_log(h, s, model);
}

// Each lock request of the shapes' writes met by a real conflict whose
// wait the detector ends; the rows where it made the write its victim
// are counted, and there must be some.
void
every_request_waited(DBTYPE type)
{
	uint32_t victims = 0, rows = 0;
	for (const Shape &s : shapes()) {
		if (s.type != type)
			continue;
		SCOPED_TRACE(s.name);
		Recorded first;
		bool have_first = record_request(s, 1, &first);
		if (::testing::Test::HasFatalFailure())
			return;
		for (uint32_t nth = 1; nth < 400; nth++) {
			Recorded at;
			if (!record_request(s, nth, &at))
				break;
			SCOPED_TRACE(::testing::Message() << "waiting at "
			    "request " << nth);
			bool victim = false;
			run_waited(s, at, nth > 1 && have_first ? &first :
			    nullptr, &victim);
			if (::testing::Test::HasFatalFailure())
				return;
			victims += victim;
			++rows;
		}
	}
	EXPECT_GT(victims, 0u) << rows << " rows";
	printf("%u rows, the write the detector's victim in %u\n", rows,
	    victims);
}

class LockFault : public ::testing::TestWithParam<DBTYPE> {};

TEST_P(LockFault, EveryRequestOfATransactionsWrites)
{
	every_request(GetParam(), true, COMMIT, { 1u, 2u });
}

TEST_P(LockFault, EveryRequestOfAnAbortedTransactionsWrites)
{
	every_request(GetParam(), true, ABORT, { 1u });
}

TEST_P(LockFault, EveryRequestOfWritesCommittedAlone)
{
	every_request(GetParam(), false, COMMIT, { 1u });
}

// The writes in a child transaction: its locker is its own, its parent's
// locks are its family's.
TEST_P(LockFault, EveryRequestOfAChildTransactionsWrites)
{
	every_request(GetParam(), true, COMMIT, { 1u }, true);
}

TEST_P(LockFault, EveryRequestWaitedForAndEndedByTheDetector)
{
	every_request_waited(GetParam());
}

INSTANTIATE_TEST_SUITE_P(AccessMethods, LockFault,
    ::testing::Values(DB_BTREE, DB_HASH, DB_RECNO),
    [](const ::testing::TestParamInfo<DBTYPE> &i) {
	    return std::string(i.param == DB_BTREE ? "Btree" :
		i.param == DB_HASH ? "Hash" : "Recno");
    });

} // namespace
