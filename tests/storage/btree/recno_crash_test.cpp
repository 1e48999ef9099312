// Crash recovery of a renumbering recno database: a child process commits
// transactions of puts by number (past the end too, which leaves
// placeholders), appends, deletes that renumber and cursor inserts before
// a record, on 512-byte pages, reporting each commit once it returned;
// the parent kills it at a random point, recovers, and checks the records
// against a model that replays the reported commits (the one commit that
// may have returned unreported is wholly there or wholly absent), the
// tree's record counts and leaf chain, and that a second recovery changes
// nothing.
//
// KV_RECNO_CRASH_CYCLES raises the number of kills for a longer run.
#include "../db/db_test_util.h"
#include "../support/crash_harness.h"

#include <unistd.h>

#include <optional>
#include <random>

using namespace dbtest;

namespace {

const uint32_t ENV_FLAGS = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
    DB_INIT_MPOOL | DB_INIT_TXN;
const int DEFAULT_CYCLES = 25;

// Records by number; nullopt is a placeholder.
typedef std::vector<std::optional<std::string>> Model;

enum Kind { PUT, APPEND, DEL, INSERT_BEFORE };

struct Op {
	Kind kind;
	db_recno_t recno;
	std::string value;
};

// Transaction number txn: its operations, and whether it aborts.
std::vector<Op>
txn_ops(uint32_t txn, bool *aborts)
{
	std::mt19937 rng(txn * 2654435761u + 5);
	*aborts = rng() % 8 == 0;
	std::vector<Op> ops(1 + rng() % 16);
	for (Op &op : ops) {
		uint32_t k = rng() % 6;
		op.kind = k < 2 ? PUT : k == 2 ? APPEND : k < 5 ? DEL :
		    INSERT_BEFORE;
		op.recno = 1 + rng() % 260;
		size_t len = rng() % 12 == 0 ? 200 + rng() % 900 :
		    4 + rng() % 60;
		op.value = std::to_string(txn) + ":" +
		    std::string(len, (char)('a' + rng() % 26));
	}
	return ops;
}

// What the operations of a committed transaction do to the records.
void
apply(Model &m, uint32_t txn)
{
	bool aborts;
	std::vector<Op> ops = txn_ops(txn, &aborts);
	if (aborts)
		return;
	for (const Op &op : ops) {
		size_t i = op.recno - 1;
		switch (op.kind) {
		case PUT:
			while (m.size() < i)
				m.push_back(std::nullopt);
			if (i == m.size())
				m.push_back(op.value);
			else
				m[i] = op.value;
			break;
		case APPEND:
			m.push_back(op.value);
			break;
		case DEL:
			if (i < m.size() && m[i])
				m.erase(m.begin() + (long)i);
			break;
		case INSERT_BEFORE:
			if (i < m.size() && m[i])
				m.insert(m.begin() + (long)i, op.value);
			break;
		}
	}
}

DBT
dbt_recno(db_recno_t *r)
{
	DBT d;
	memset(&d, 0, sizeof(d));
	d.data = r;
	d.size = d.ulen = sizeof(*r);
	d.flags = DB_DBT_USERMEM;
	return d;
}

int
open_db(DB_ENV *dbenv, DB **dbpp, uint32_t flags)
{
	int ret;
	if ((ret = db_create(dbpp, dbenv, 0)) != 0)
		return ret;
	DB *dbp = *dbpp;
	if ((ret = dbp->set_pagesize(dbp, 512)) != 0 ||
	    (ret = dbp->set_flags(dbp, DB_RENUMBER)) != 0)
		return ret;
	return dbp->open(dbp, NULL, "r.db", NULL, DB_RECNO, flags, 0644);
}

// One operation in transaction t; codes the model predicts are no error.
int
run_op(DB *dbp, DB_TXN *t, const Op &op)
{
	db_recno_t r = op.recno;
	DBT key = dbt_recno(&r), data = dbt_of(op.value);
	int ret;
	switch (op.kind) {
	case PUT:
		return dbp->put(dbp, t, &key, &data, 0);
	case APPEND:
		return dbp->put(dbp, t, &key, &data, DB_APPEND);
	case DEL:
		ret = dbp->del(dbp, t, &key, 0);
		return ret == DB_NOTFOUND || ret == DB_KEYEMPTY ? 0 : ret;
	case INSERT_BEFORE: {
		DBC *c = nullptr;
		DBT d;
		memset(&d, 0, sizeof(d));
		if ((ret = dbp->cursor(dbp, t, &c, 0)) != 0)
			return ret;
		ret = c->get(c, &key, &d, DB_SET);
		if (ret == 0)
			ret = c->put(c, &key, &data, DB_BEFORE);
		else if (ret == DB_NOTFOUND || ret == DB_KEYEMPTY)
			ret = 0;
		int t_ret = c->close(c);
		return ret != 0 ? ret : t_ret;
	}
	}
	return EINVAL;
}

[[noreturn]] void
child(const std::string &home, uint32_t first, int fd)
{
	DB_ENV *dbenv = crashtest::child_env(home, ENV_FLAGS);
	DB *dbp = nullptr;
	if (open_db(dbenv, &dbp, DB_CREATE | DB_AUTO_COMMIT) != 0)
		_exit(2);
	crashtest::run_txns(dbenv, first, fd, 30, [&](DB_TXN *t,
	    uint32_t txn) {
		bool aborts;
		for (const Op &op : txn_ops(txn, &aborts))
			if (run_op(dbp, t, op) != 0)
				_exit(4);
		return aborts;
	});
}

// The records below pgno, with each internal count and the leaf chain
// checked; the first fault goes to *err.
uint64_t
check_tree(DB *dbp, db_pgno_t pgno, int level, std::vector<PAGE *> *leaves,
    std::string *err)
{
	PAGE *h = nullptr;
	if (!err->empty())
		return 0;
	if (__memp_page_get(dbp->cache_file, &pgno, nullptr, nullptr, 0,
	    &h) != 0) {
		*err = "page " + std::to_string(pgno) + " unreadable";
		return 0;
	}
	uint64_t n = 0;
	if (level >= 0 && h->level != level)
		*err = "page " + std::to_string(pgno) + " at the wrong level";
	else if (TYPE(h) == P_RECNO_LEAF) {
		n = NUM_ENT(h);
		leaves->push_back(h);
		return n;	/* put back by the caller */
	} else if (TYPE(h) == P_RECNO_INTERNAL) {
		for (uint32_t i = 0; i < NUM_ENT(h) && err->empty(); ++i) {
			RINTERNAL *ri = GET_RINTERNAL(dbp, h, i);
			uint64_t c = check_tree(dbp, ri->pgno, h->level - 1,
			    leaves, err);
			if (err->empty() && c != ri->nrecs)
				*err = "page " + std::to_string(pgno) +
				    " item " + std::to_string(i) + " counts " +
				    std::to_string(ri->nrecs) + " of " +
				    std::to_string(c);
			n += c;
		}
		if (err->empty() && level < 0 && PREV_PGNO(h) != n)
			*err = "root total " + std::to_string(PREV_PGNO(h)) +
			    " of " + std::to_string(n);
	} else
		*err = "page " + std::to_string(pgno) + " of type " +
		    std::to_string(TYPE(h));
	(void)__memp_fput(dbp->cache_file, nullptr, h, DB_PRIORITY_UNCHANGED);
	return n;
}

std::string
tree_fault(DB *dbp)
{
	std::vector<PAGE *> leaves;
	std::string err;
	check_tree(dbp, ((BTREE *)dbp->bt_internal)->bt_root, -1, &leaves,
	    &err);
	for (size_t i = 0; i < leaves.size(); ++i) {
		db_pgno_t prev = i == 0 ? PGNO_INVALID : PGNO(leaves[i - 1]);
		db_pgno_t next = i + 1 == leaves.size() ? PGNO_INVALID :
		    PGNO(leaves[i + 1]);
		if (err.empty() && (PREV_PGNO(leaves[i]) != prev ||
		    NEXT_PGNO(leaves[i]) != next))
			err = "leaf chain broken at " +
			    std::to_string(PGNO(leaves[i]));
	}
	for (PAGE *h : leaves)
		(void)__memp_fput(dbp->cache_file, nullptr, h,
		    DB_PRIORITY_UNCHANGED);
	return err;
}

Model
recover_and_read(const std::string &home)
{
	Model out;
	crashtest::RecoveredDb rec(home, ENV_FLAGS,
	    [](DB_ENV *e, DB **dbpp) { return open_db(e, dbpp, 0); });
	if (rec.dbp == nullptr)
		return out;
	DB *dbp = rec.dbp;
	EXPECT_EQ(tree_fault(dbp), "");
	DBC *c = nullptr;
	EXPECT_EQ(dbp->cursor(dbp, NULL, &c, 0), 0);
	db_recno_t last = 0;
	DBT k = dbt_recno(&last), v;
	memset(&v, 0, sizeof(v));
	int ret = c->get(c, &k, &v, DB_LAST);
	EXPECT_TRUE(ret == 0 || ret == DB_NOTFOUND) << ret;
	for (db_recno_t r = 1; ret == 0 && r <= last; ++r) {
		db_recno_t rr = r;
		DBT key = dbt_recno(&rr);
		int g = c->get(c, &key, &v, DB_SET);
		if (g == 0)
			out.push_back(std::string((const char *)v.data,
			    v.size));
		else {
			EXPECT_EQ(g, DB_KEYEMPTY) << "record " << r;
			out.push_back(std::nullopt);
		}
	}
	EXPECT_EQ(c->close(c), 0);
	return out;
}

} // namespace

TEST(RecnoCrash, EveryReportedCommitSurvivesAKill)
{
	TempDir home;
	crashtest::torture_recovering<Model>(
	    crashtest::cycles("KV_RECNO_CRASH_CYCLES", DEFAULT_CYCLES), 40,
	    [&](uint32_t first, int fd) { child(home.path(), first, fd); },
	    apply, crashtest::aborts_of(txn_ops),
	    [&] { return recover_and_read(home.path()); }, home.file("r.db"),
	    "records");
}
