// The request and release every page lock takes (__lock_acquire,
// __lock_release) settle an object nobody else uses straight from the
// partition's pools.  The same sequence of requests and releases run through
// those calls and through the lock vector, which always takes the general
// path, must leave identical handles, lockers and statistics, in two
// environments made alike.
#include "lock_test_util.h"

#include <array>

using namespace locktest;

namespace {

// Objects: pages 5 and 6 of one file, a page whose object hashes to the
// bucket of page 5 (its file id differs only in bytes the hash skips), a
// key too long to be kept inline and a short one.
const int kObjects = 5;

struct Objects {
	Objects()
	{
		il[0] = ilock(5, 1);
		il[1] = ilock(6, 1);
		il[2] = ilock(5, 1);
		il[2].fileid[0] ^= 0x40;
		for (int i = 0; i < 3; ++i)
			dbt[i] = dbt_of(&il[i], sizeof(il[i]));
		dbt[3] = dbt_of(&longkey[0], (uint32_t)longkey.size());
		dbt[4] = dbt_of(&shortkey[0], (uint32_t)shortkey.size());
	}
	DB_LOCK_ILOCK il[3];
	std::string longkey = std::string(40, 'k');
	std::string shortkey = "short";
	DBT dbt[kObjects];
};

// One step: locker l gets object o in mode m into handle h, or puts h.
struct Step {
	char op;		// 'g' get, 'p' put
	int l;
	int o;
	db_lockmode_t m;
	uint32_t flags;
	int h;
};

struct Case {
	const char *name;
	std::vector<Step> steps;
};

Step G(int l, int o, db_lockmode_t m, int h, uint32_t flags = 0)
{
	return {'g', l, o, m, flags, h};
}
Step P(int h) { return {'p', 0, 0, DB_LOCK_NG, 0, h}; }

const db_lockmode_t R = DB_LOCK_READ, W = DB_LOCK_WRITE;

const std::vector<Case> kCases = {
	{"one read and its release", {G(0, 0, R, 0), P(0)}},
	{"one write and its release", {G(0, 0, W, 0), P(0)}},
	{"a was-write marks the locker", {G(0, 0, DB_LOCK_WAS_WRITE, 0), P(0)}},
	{"read-uncommitted and intent modes",
	    {G(0, 0, DB_LOCK_READ_UNCOMMITTED, 0), G(0, 1, DB_LOCK_IWRITE, 1),
	    G(0, 2, DB_LOCK_IREAD, 2), P(1), P(0), P(2)}},
	{"the same lock twice is one record with two references",
	    {G(0, 0, R, 0), G(0, 0, R, 1), P(0), P(1)}},
	{"a second mode of one locker",
	    {G(0, 0, W, 0), G(0, 0, R, 1), P(0), P(1)}},
	{"two readers released in either order",
	    {G(0, 0, R, 0), G(1, 0, R, 1), P(0), P(1), G(0, 0, R, 2),
	    G(1, 0, R, 3), P(3), P(2)}},
	{"a refused no-wait write leaves no object",
	    {G(0, 0, R, 0), G(1, 0, W, 1, DB_LOCK_NOWAIT), P(0),
	    G(1, 0, W, 2, DB_LOCK_NOWAIT), P(2)}},
	{"objects sharing a bucket",
	    {G(0, 0, R, 0), G(1, 2, R, 1), G(0, 1, R, 2), P(0), G(1, 0, W, 3),
	    P(1), P(3), P(2)}},
	{"long and short keys",
	    {G(0, 3, R, 0), G(1, 4, W, 1), G(1, 3, R, 2), P(0), P(1), P(2),
	    G(0, 3, W, 3), P(3)}},
	{"releases out of order across objects",
	    {G(0, 0, R, 0), G(0, 1, R, 1), G(0, 2, W, 2), G(0, 3, R, 3),
	    G(0, 4, R, 4), P(2), P(0), P(4), P(3), P(1)}},
	{"a handle put twice is refused the second time",
	    {G(0, 0, R, 0), P(0), P(0), G(0, 0, R, 1), P(1)}},
};

// Environments: many partitions, one (the system lock), and pools of two
// records and two objects per partition, which the requests empty so that
// records and objects are stolen between partitions.
struct Config {
	const char *name;
	uint32_t partitions;
	uint32_t max;	// lk_max_locks and lk_max_objects, 0 default
};
const Config kConfigs[] = {
	{"default partitions", 0, 0},
	{"one partition", 1, 0},
	{"two records per partition", 3, 6},
};

struct Outcome {
	std::vector<int> rets;
	std::vector<std::array<uint64_t, 4>> handles;	// After each step.
	std::vector<std::array<uint32_t, 3>> lockers;	// After each step.
	std::vector<std::vector<uint64_t>> stats;	// After each step.
};

std::vector<uint64_t>
stat_values(LockEnv &e)
{
	DB_LOCK_STAT *sp = nullptr;
	EXPECT_EQ(e->lock_stat(e.dbenv(), &sp, 0), 0);
	if (sp == nullptr)
		return {};
	std::vector<uint64_t> v = {sp->lockers, sp->locks, sp->locks_peak,
	    sp->bucket_locks_peak, sp->lock_steals, sp->lock_steals_peak,
	    sp->objects, sp->objects_peak, sp->bucket_objects_peak,
	    sp->object_steals, sp->object_steals_peak, sp->requests,
	    sp->releases, sp->upgrades, sp->downgrades, sp->conflict_waits,
	    sp->conflict_nowaits, sp->deadlocks, sp->lock_timeouts,
	    sp->txn_timeouts, sp->part_waits, sp->part_nowaits,
	    sp->part_max_waits, sp->part_max_nowaits, sp->region_nowaits,
	    sp->hash_len};
	free(sp);
	return (v);
}

// Run a case with the page-lock calls (general == false) or the vector.
Outcome
run(const Config &c, const Case &k, bool general)
{
	LockEnv e;
	Outcome out;
	EXPECT_EQ(e.open([&](DB_ENV *d) {
		if (c.partitions != 0)
			d->set_lk_partitions(d, c.partitions);
		if (c.max != 0) {
			d->set_lk_max_locks(d, c.max);
			d->set_lk_max_objects(d, c.max);
		}
	}), 0);
	if (e.dbenv() == nullptr)
		return (out);
	Objects objs;
	DB_LOCKER *lk[2];
	for (int i = 0; i < 2; ++i)
		lk[i] = e.locker(e.id());
	DB_LOCK h[8];
	memset(h, 0, sizeof(h));
	for (const Step &s : k.steps) {
		int ret;
		DB_LOCKREQ req;
		DB_LOCKREQ *failed = nullptr;
		memset(&req, 0, sizeof(req));
		if (s.op == 'g') {
			if (!general)
				ret = __lock_acquire(e.env(), lk[s.l], s.flags,
				    &objs.dbt[s.o], s.m, &h[s.h]);
			else {
				req.op = DB_LOCK_OP_GET;
				req.mode = s.m;
				req.obj = &objs.dbt[s.o];
				ret = __lock_vec_apply(e.env(), lk[s.l],
				    s.flags, &req, 1, &failed);
				h[s.h] = req.lock;
			}
		} else if (!general)
			ret = __lock_release(e.env(), &h[s.h]);
		else {
			req.op = DB_LOCK_OP_PUT;
			req.lock = h[s.h];
			ret = __lock_vec_apply(e.env(), lk[0], 0, &req, 1,
			    &failed);
			h[s.h] = req.lock;
		}
		out.rets.push_back(ret);
		out.handles.push_back({(uint64_t)h[s.h].off, h[s.h].bucket,
		    h[s.h].generation, (uint64_t)h[s.h].mode});
		uint32_t nlocks = 0, nwrite = 0, flags = 0;
		for (DB_LOCKER *l : lk) {
			nlocks = nlocks * 16 + l->nlocks;
			nwrite = nwrite * 16 + l->nwritelocks;
			flags = flags * 16 + l->flags;
		}
		out.lockers.push_back({nlocks, nwrite, flags});
		out.stats.push_back(stat_values(e));
	}
	// Every lock was released: nothing is left in the table.
	const std::vector<uint64_t> &last = out.stats.back();
	EXPECT_EQ(last[1], 0u) << "locks left";
	EXPECT_EQ(last[6], 0u) << "objects left";
	for (DB_LOCKER *l : lk)
		EXPECT_TRUE(__lk_empty(&l->held_locks));
	return (out);
}

}  // namespace

// Both ways give the same result, handle, locker counts and statistics
// after every step.
TEST(LockPoolPath, SameOutcomeAsTheGeneralPath)
{
	for (const Config &c : kConfigs)
		for (const Case &k : kCases) {
			SCOPED_TRACE(std::string(c.name) + ": " + k.name);
			Outcome fast = run(c, k, false);
			Outcome gen = run(c, k, true);
			ASSERT_EQ(fast.rets.size(), k.steps.size());
			ASSERT_EQ(gen.rets.size(), k.steps.size());
			for (size_t i = 0; i < k.steps.size(); ++i) {
				SCOPED_TRACE("step " + std::to_string(i));
				EXPECT_EQ(fast.rets[i], gen.rets[i]);
				EXPECT_EQ(fast.handles[i], gen.handles[i]);
				EXPECT_EQ(fast.lockers[i], gen.lockers[i]);
				EXPECT_EQ(fast.stats[i], gen.stats[i]);
			}
		}
}

// A request that finds the object's pool or the record pool of its
// partition empty steals from another partition, as the general request
// does, and a table with nothing left to steal refuses the request without
// leaving a trace.
TEST(LockPoolPath, EmptyPoolsStealAndAFullTableRefuses)
{
	LockEnv e;
	ASSERT_EQ(e.open([](DB_ENV *d) {
		d->set_lk_partitions(d, 2);
		d->set_lk_max_locks(d, 4);
		d->set_lk_max_objects(d, 4);
	}), 0);
	DB_LOCKER *lk = e.locker(e.id());
	std::vector<DB_LOCK_ILOCK> il;
	for (uint32_t p = 0; p < 5; ++p)
		il.push_back(ilock(100 + p, 3));
	std::vector<DB_LOCK> h(il.size());
	for (size_t i = 0; i < 4; ++i) {
		DBT d = dbt_of(&il[i], sizeof(il[i]));
		ASSERT_EQ(__lock_acquire(e.env(), lk, 0, &d, DB_LOCK_READ,
		    &h[i]), 0) << i;
	}
	EXPECT_EQ(lk->nlocks, 4u);
	DBT d = dbt_of(&il[4], sizeof(il[4]));
	EXPECT_NE(__lock_acquire(e.env(), lk, 0, &d, DB_LOCK_READ, &h[4]), 0);
	EXPECT_FALSE(LOCK_ISSET(h[4]));
	DB_LOCK_STAT *sp = nullptr;
	ASSERT_EQ(e->lock_stat(e.dbenv(), &sp, 0), 0);
	EXPECT_EQ(sp->locks, 4u);
	EXPECT_EQ(sp->objects, 4u);
	free(sp);
	for (size_t i = 0; i < 4; ++i)
		EXPECT_EQ(__lock_release(e.env(), &h[i]), 0) << i;
	ASSERT_EQ(e->lock_stat(e.dbenv(), &sp, 0), 0);
	EXPECT_EQ(sp->locks, 0u);
	EXPECT_EQ(sp->objects, 0u);
	EXPECT_EQ(sp->releases, 4u);
	free(sp);
}
