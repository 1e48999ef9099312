// DB->get in a cache far smaller than the tree: a lookup whose leaf is not
// cached (or is being read in by another thread) reads the leaf in itself
// and answers under its latch, in place of handing the get to the cursor
// path.  Four threads run random puts, deletes, gets and scans on keys of
// their own that share every page, in a cache that evicts all the time;
// each get is compared with the thread's model and with the cursor path
// (a cursor's DB_SET), each scan with the model.  A phase of gets alone
// then shows the cache missing while only DB->get ran, every answer
// still the model's.
#include "evict_model.h"
#include "interleaved_keys.h"

#include <atomic>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {


const int THREADS = 4;
const int OPS = 6000;		// Each thread's.

// A tree's shape: its page size, each thread's keys, and bytes added to
// every value (longer values make more leaves under the same internal
// pages).
struct Shape {
	uint32_t pagesize;
	int keys;
	size_t pad;
	uint32_t levels;	// The levels the first puts build.
};

using btreetest::db_get;
using btreetest::key_of;
using btreetest::model_del;
using btreetest::model_put;
using btreetest::retried;

std::string
value_of(int i, int w, int gen, size_t pad)
{
	return btreetest::value_of(i, w, gen) + std::string(pad, '.');
}

// A tree of small pages in a cache of 192 KB (about 300 buffers of 512
// bytes), for a tree of thousands.
struct EvictEnv : btreetest::SmallCacheTree {
	explicit EvictEnv(uint32_t pagesize) :
	    SmallCacheTree(true, "e.db", pagesize) {}
};

using kvtest::dbt_of;

// The cursor path's answer for k: a cursor's DB_SET.
std::pair<int, std::string>
cursor_get(DB *dbp, const std::string &k)
{
	DBC *c = nullptr;
	EXPECT_EQ(dbp->cursor(dbp, NULL, &c, 0), 0);
	DBT key = dbt_of(k), data;
	memset(&data, 0, sizeof(data));
	int ret;
	while ((ret = c->get(c, &key, &data, DB_SET)) == DB_LOCK_DEADLOCK)
		;
	std::pair<int, std::string> out{ret, ret == 0 ?
	    std::string((const char *)data.data, data.size) : std::string()};
	EXPECT_EQ(c->close(c), 0);
	return out;
}

// Thread w's keys in a scan of the whole tree, in order with their data;
// false when the scan failed or gave keys out of order.
bool
scan_own(DB *dbp, int w, std::vector<std::pair<std::string, std::string>>
    *out)
{
	for (;;) {
		out->clear();
		DBC *c = nullptr;
		EXPECT_EQ(dbp->cursor(dbp, NULL, &c, 0), 0);
		DBT key, data;
		memset(&key, 0, sizeof(key));
		memset(&data, 0, sizeof(data));
		std::string last, suffix = "." + std::to_string(w);
		int ret;
		bool ordered = true;
		while ((ret = c->get(c, &key, &data, DB_NEXT)) == 0) {
			std::string k((const char *)key.data, key.size);
			if (!last.empty() && k <= last)
				ordered = false;
			last = k;
			if (k.size() > suffix.size() && k.compare(k.size() -
			    suffix.size(), suffix.size(), suffix) == 0)
				out->emplace_back(k, std::string(
				    (const char *)data.data, data.size));
		}
		EXPECT_EQ(c->close(c), 0);
		if (ret == DB_LOCK_DEADLOCK)
			continue;
		return ret == DB_NOTFOUND && ordered;
	}
}

uint32_t
levels_of(DB *dbp)
{
	BT_STATISTICS *sp = nullptr;
	EXPECT_EQ(dbp->stat(dbp, NULL, &sp, 0), 0);
	uint32_t l = sp == nullptr ? 0 : sp->st_levels;
	free(sp);
	return l;
}

void
run_model(const Shape &shape)
{
	const int KEYS = shape.keys;
	EvictEnv e(shape.pagesize);
	DB *dbp = e.dbp;
	std::vector<std::map<std::string, std::string>> models(THREADS);
	std::atomic<int> mismatches{0}, failures{0};
	std::vector<std::thread> ts;
	for (int w = 0; w < THREADS; ++w)
		ts.emplace_back([&, w] {
			auto &m = models[w];
			std::mt19937 rng((uint32_t)(w * 7919 + 1));
			// Half the keys first, so gets find leaves to miss.
			for (int i = 0; i < KEYS; i += 2)
				if (!model_put(dbp, m, key_of(i, w),
				    value_of(i, w, 0, shape.pad)))
					++failures;
			for (int op = 0; op < OPS; ++op) {
				int i = (int)(rng() % KEYS), what = rng() % 16;
				std::string k = key_of(i, w);
				if (what < 4) {
					if (!model_put(dbp, m, k,
					    value_of(i, w, op, shape.pad)))
						++failures;
				} else if (what < 6) {
					if (!model_del(dbp, m, k))
						++failures;
				} else if (what < 15) {
					auto want = m.count(k) ?
					    std::make_pair(0, m[k]) :
					    std::make_pair(DB_NOTFOUND,
					    std::string());
					if (db_get(dbp, k) != want ||
					    cursor_get(dbp, k) != want)
						++mismatches;
				} else if (op % 8 == 0) {
					std::vector<std::pair<std::string,
					    std::string>> got;
					if (!scan_own(dbp, w, &got) ||
					    got != std::vector<std::pair<
					    std::string, std::string>>(
					    m.begin(), m.end()))
						++mismatches;
				}
			}
		});
	for (auto &t : ts)
		t.join();
	ts.clear();
	EXPECT_EQ(failures.load(), 0);
	EXPECT_EQ(mismatches.load(), 0);
	DB_MPOOL_STAT before = e.stat();
	EXPECT_GT(before.st_clean_evicted + before.st_dirty_evicted, 1000u)
	    << "the cache did not evict";
	EXPECT_EQ(levels_of(dbp), shape.levels);

	// Gets alone: the misses are DB->get's own.
	for (int w = 0; w < THREADS; ++w)
		ts.emplace_back([&, w] {
			const auto &m = models[w];
			std::mt19937 rng((uint32_t)(w + 99));
			for (int n = 0; n < 4000; ++n) {
				std::string k = key_of((int)(rng() % KEYS), w);
				auto it = m.find(k);
				auto want = it != m.end() ?
				    std::make_pair(0, it->second) :
				    std::make_pair(DB_NOTFOUND, std::string());
				if (db_get(dbp, k) != want)
					++mismatches;
			}
		});
	for (auto &t : ts)
		t.join();
	EXPECT_EQ(mismatches.load(), 0);
	DB_MPOOL_STAT after = e.stat();
	EXPECT_GT(after.st_misses, before.st_misses + 1000)
	    << "the gets found every leaf cached";
}

} // namespace

// A tree of four levels, whose gets take the route and the copies of the
// leaves' parents where they hold, and one of three, whose gets go from
// the root to the copies.
TEST(BtreeOptGetEvict, GetsOfUncachedLeavesAnswerAsTheCursorPathUnderEviction)
{
	for (const Shape &shape : {Shape{512, 3000, 0, 4},
	    Shape{1024, 600, 40, 3}}) {
		SCOPED_TRACE(shape.keys);
		run_model(shape);
	}
}
