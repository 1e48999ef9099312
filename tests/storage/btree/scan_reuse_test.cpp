// Scans of a tree larger than the cache: a step onto a leaf the cache does
// not hold takes the buffer of the leaf the step before read in, when that
// buffer is clean and nobody else holds it.  Two things must hold: the
// answers are those of the model whatever buffer each page lands in (four
// threads put, delete, get and scan in every direction and form while the
// cache evicts all the time), and a scan no longer pushes the pages other
// readers use out of the cache.
#include "evict_model.h"
#include "interleaved_keys.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using btreetest::db_get;
using btreetest::key_of;
using btreetest::model_step;
using btreetest::own_pairs;
using btreetest::Pairs;
using btreetest::STEP_CALLERS;
using btreetest::STEP_FAILED;
using btreetest::STEP_MISMATCH;
using btreetest::StepOutcome;
using btreetest::retried;
using btreetest::value_of;
using kvtest::dbt_of;

// A tree of 512-byte pages in a cache of about 300 buffers.
struct SmallCache : btreetest::SmallCacheTree {
	explicit SmallCache(bool txn) : SmallCacheTree(txn, "s.db") {}
};


// The kinds of scan: a cursor step each way, and DB_MULTIPLE_KEY buffers.
enum ScanKind { FORWARD, BACKWARD, BULK };

// Every pair of a whole-tree scan of kind, in ascending key order, into
// *out; the scan's code (DB_NOTFOUND when it reached the end).  Keys out of
// order fail the scan with EINVAL.
int
scan(DB *dbp, ScanKind kind, Pairs *out)
{
	out->clear();
	DBC *c = nullptr;
	EXPECT_EQ(dbp->cursor(dbp, NULL, &c, 0), 0);
	std::vector<char> buf(16 * 1024);
	DBT key, data;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	if (kind == BULK) {
		data.data = buf.data();
		data.ulen = (uint32_t)buf.size();
		data.flags = DB_DBT_USERMEM;
	}
	uint32_t op = kind == BACKWARD ? DB_PREV :
	    kind == BULK ? DB_NEXT | DB_MULTIPLE_KEY : DB_NEXT;
	int ret;
	while ((ret = c->get(c, &key, &data, op)) == 0) {
		if (kind != BULK) {
			out->emplace_back(std::string((const char *)key.data,
			    key.size), std::string((const char *)data.data,
			    data.size));
			continue;
		}
		void *p;
		uint8_t *rk, *rd;
		uint32_t kl, dl;
		DB_MULTIPLE_INIT(p, &data);
		for (;;) {
			DB_MULTIPLE_KEY_NEXT(p, &data, rk, kl, rd, dl);
			if (p == NULL)
				break;
			out->emplace_back(std::string((const char *)rk, kl),
			    std::string((const char *)rd, dl));
		}
	}
	EXPECT_EQ(c->close(c), 0);
	if (kind == BACKWARD)
		std::reverse(out->begin(), out->end());
	for (size_t i = 1; i < out->size(); ++i)
		if ((*out)[i - 1].first >= (*out)[i].first)
			return EINVAL;
	return ret;
}

} // namespace

TEST(BtreeScanReuse, ScansOfEveryKindAnswerAsTheModelUnderEviction)
{
	const int THREADS = 4, KEYS = 2500, OPS = 3000;
	SmallCache e(true);
	DB *dbp = e.dbp;
	std::vector<std::map<std::string, std::string>> models(THREADS);
	std::atomic<int> mismatches{0}, failures{0};
	std::vector<std::thread> ts;
	for (int w = 0; w < THREADS; ++w)
		ts.emplace_back([&, w] {
			auto &m = models[w];
			std::mt19937 rng((uint32_t)(w * 104729 + 3));
			std::string suffix = "." + std::to_string(w);
			for (int op = 0; op < OPS; ++op) {
				int i = (int)(rng() % KEYS), what = rng() % 32;
				std::string k = key_of(i, w);
				StepOutcome o = model_step(dbp, m, what, k,
				    value_of(i, w, op));
				if (o == STEP_FAILED)
					++failures;
				else if (o == STEP_MISMATCH)
					++mismatches;
				else if (o == STEP_CALLERS && op % 4 == 0) {
					// The thread's own pairs of the scan.
					Pairs all;
					ScanKind kind = (ScanKind)(op / 4 % 3);
					if (retried([&] { return scan(dbp, kind,
					    &all); }) != DB_NOTFOUND)
						++failures;
					if (own_pairs(all, suffix) !=
					    Pairs(m.begin(), m.end()))
						++mismatches;
				}
			}
		});
	for (auto &t : ts)
		t.join();
	EXPECT_EQ(failures.load(), 0);
	EXPECT_EQ(mismatches.load(), 0);
	DB_MPOOL_STAT s = e.stat();
	EXPECT_GT(s.st_clean_evicted + s.st_dirty_evicted, 1000u)
	    << "the cache did not evict";

	// The tree as the threads left it, scanned alone in each kind.
	Pairs want;
	for (auto &m : models)
		want.insert(want.end(), m.begin(), m.end());
	std::sort(want.begin(), want.end());
	for (ScanKind kind : {FORWARD, BACKWARD, BULK}) {
		Pairs got;
		EXPECT_EQ(scan(dbp, kind, &got), DB_NOTFOUND) << kind;
		EXPECT_TRUE(got == want) << "scan kind " << kind;
	}
}

TEST(BtreeScanReuse, AScanLargerThanTheCacheLeavesOtherReadersPagesCached)
{
	const int KEYS = 12000, HOT_STEP = 300;
	SmallCache e(false);
	DB *dbp = e.dbp;
	for (int i = 0; i < KEYS; ++i) {
		std::string k = key_of(i, 0), v = value_of(i, 0, 1);
		DBT key = dbt_of(k), data = dbt_of(v);
		ASSERT_EQ(dbp->put(dbp, NULL, &key, &data, 0), 0);
	}
	ASSERT_EQ(dbp->sync(dbp, 0), 0);

	// Leaves spread over the tree that gets keep reading.
	auto read_hot = [&] {
		for (int i = 0; i < KEYS; i += HOT_STEP) {
			ASSERT_EQ(db_get(dbp, key_of(i, 0)),
			    std::make_pair(0, value_of(i, 0, 1)));
		}
	};
	for (ScanKind kind : {FORWARD, BACKWARD, BULK}) {
		read_hot();
		read_hot();
		uint64_t before = e.stat().st_misses;
		Pairs got;
		ASSERT_EQ(scan(dbp, kind, &got), DB_NOTFOUND);
		ASSERT_EQ(got.size(), (size_t)KEYS);
		uint64_t scanned = e.stat().st_misses;
		EXPECT_GT(scanned - before, 500u)
		    << "kind " << kind << ": the tree fits in the cache";
		read_hot();
		// Forty hot leaves; the scan's evictions took its own pages.
		EXPECT_LE(e.stat().st_misses - scanned, 4u) << "kind " << kind;
	}
}
