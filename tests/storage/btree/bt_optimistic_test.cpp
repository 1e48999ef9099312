// Key searches read the internal pages of a B-tree without their latch:
// each buffer's version word advances on every exclusive latch and on no
// shared one; a page rewritten under a reader (garbage in its index, its
// item lengths, its entry count) is read again, never followed out of the
// page; and readers beside writers that split and merge internal pages of
// a tall tree of 512-byte pages always find the pairs that stay, with the
// content equal to the writers' model and the tree sound at the end.
#include "model_tree_check.h"

#include <atomic>
#include <map>
#include <random>
#include <thread>

using namespace dbtest;

namespace {

std::string
key_of(int i)
{
	return kvtest::key_of(i, 6, "k");
}

std::string
value_of(int i)
{
	return "value-" + std::to_string(i);
}

struct OptEnv : ThreadEnv {
	DB *dbp = nullptr;

	OptEnv()
	{
		EXPECT_EQ(open_ret, 0);
		EXPECT_EQ(dbenv->set_flags(dbenv.get(), DB_TXN_NOSYNC, 1), 0);
		EXPECT_EQ(dbenv->set_lk_detect(dbenv.get(), DB_LOCK_DEFAULT),
		    0);
		EXPECT_EQ(db_create(&dbp, dbenv.get(), 0), 0);
		EXPECT_EQ(dbp->set_pagesize(dbp, 512), 0);
		EXPECT_EQ(dbp->open(dbp, NULL, "o.db", NULL, DB_BTREE,
		    DB_CREATE | DB_AUTO_COMMIT | DB_THREAD, 0644), 0);
	}
	~OptEnv()
	{
		__bam_opt_hook = nullptr;
		if (dbp != nullptr) {
			EXPECT_EQ(dbp->close(dbp, 0), 0);
		}
	}

	int put(int i, const std::string &v)
	{
		std::string k = key_of(i);
		DBT key = dbt_of(k), data = dbt_of(v);
		int ret;
		do
			ret = dbp->put(dbp, NULL, &key, &data, 0);
		while (ret == DB_LOCK_DEADLOCK);
		return ret;
	}
	int del(int i)
	{
		std::string k = key_of(i);
		DBT key = dbt_of(k);
		int ret;
		do
			ret = dbp->del(dbp, NULL, &key, 0);
		while (ret == DB_LOCK_DEADLOCK);
		return ret;
	}
	int get(int i, std::string *out)
	{
		std::string k = key_of(i);
		DBT key = dbt_of(k), data;
		memset(&data, 0, sizeof(data));
		data.flags = DB_DBT_MALLOC;
		int ret;
		do
			ret = dbp->get(dbp, NULL, &key, &data, 0);
		while (ret == DB_LOCK_DEADLOCK);
		if (ret == 0) {
			out->assign((const char *)data.data, data.size);
			free(data.data);
		}
		return ret;
	}
	db_pgno_t root() const { return ((BTREE *)dbp->bt_internal)->bt_root; }
	// Page pgno got with flags, or null.
	PAGE *page(db_pgno_t pgno, uint32_t flags)
	{
		PAGE *h = nullptr;
		EXPECT_EQ(__memp_page_get(dbp->cache_file, &pgno, NULL, NULL,
		    flags, &h), 0);
		return h;
	}
	void put_page(PAGE *h)
	{
		EXPECT_EQ(__memp_fput(dbp->cache_file, NULL, h,
		    DB_PRIORITY_UNCHANGED), 0);
	}
};

} // namespace

// Only an exclusive latch moves a buffer's version: a shared get and put
// leave it, each dirty get moves it.
TEST(BtreeOptimistic, VersionAdvancesOnEveryExclusiveLatch)
{
	OptEnv e;
	for (int i = 0; i < 400; ++i)
		ASSERT_EQ(e.put(i, value_of(i)), 0);
	PAGE *h = e.page(e.root(), 0);
	ASSERT_NE(h, nullptr);
	ASSERT_GT(h->level, LEAF_LEVEL);
	uint32_t v0 = __memp_opt_version(h);
	e.put_page(h);
	h = e.page(e.root(), 0);
	EXPECT_EQ(__memp_opt_version(h), v0);
	e.put_page(h);
	for (int round = 1; round <= 3; ++round) {
		h = e.page(e.root(), DB_MPOOL_DIRTY);
		EXPECT_EQ(__memp_opt_version(h), v0 + round);
		e.put_page(h);
		h = e.page(e.root(), 0);
		EXPECT_EQ(__memp_opt_version(h), v0 + round);
		e.put_page(h);
	}
}

namespace {

// What the hook writes into the internal page a reader is about to read.
enum class Damage {
	IndexPastPage, IndexRandom, LengthsHuge, EntriesHuge, ChildrenRotated
};

struct Scribbler {
	OptEnv *e;
	Damage damage;
	bool leaf = false;	// Leaves only, else the first page read.
	int calls = 0;
	std::vector<uint8_t> saved;
	std::string error;
};
Scribbler *scribbler;

// First call: the page is rewritten under its exclusive latch; second: put
// back as it was; later calls read it undisturbed.
void
scribble(DBC *dbc, PAGE *seen)
{
	Scribbler *s = scribbler;
	DB *dbp = dbc->dbp;
	uint32_t psize = dbp->page_size;
	if ((s->leaf && TYPE(seen) != P_LBTREE) || ++s->calls > 2)
		return;
	PAGE *h = s->e->page(PGNO(seen), DB_MPOOL_DIRTY);
	if (h != seen)
		s->error = "the hook's page is not the cached one";
	uint8_t *p = (uint8_t *)h;
	if (s->calls == 2) {
		memcpy(p, s->saved.data(), psize);
		s->e->put_page(h);
		return;
	}
	s->saved.assign(p, p + psize);
	uint16_t *inp = P_INP(dbp, h);
	std::mt19937 rng(17);
	switch (s->damage) {
	case Damage::IndexPastPage:
		for (db_indx_t i = 0; i < NUM_ENT(h); ++i)
			inp[i] = (uint16_t)(psize - 2);
		break;
	case Damage::IndexRandom:
		for (db_indx_t i = 0; i < NUM_ENT(h); ++i)
			inp[i] = (uint16_t)rng();
		break;
	case Damage::LengthsHuge:
		for (db_indx_t i = 0; i < NUM_ENT(h); ++i)
			if (TYPE(h) == P_LBTREE)
				GET_BLEAF(dbp, h, i)->len = 0xffff;
			else
				GET_BINTERNAL(dbp, h, i)->len = 0xffff;
		break;
	case Damage::EntriesHuge:
		NUM_ENT(h) = 0xffff;
		break;
	case Damage::ChildrenRotated: {
		// A page that reads well, each key naming its neighbour's child.
		db_pgno_t first = GET_BINTERNAL(dbp, h, 0)->pgno;
		for (db_indx_t i = 0; i + 1 < NUM_ENT(h); ++i)
			GET_BINTERNAL(dbp, h, i)->pgno =
			    GET_BINTERNAL(dbp, h, i + 1)->pgno;
		GET_BINTERNAL(dbp, h, NUM_ENT(h) - 1)->pgno = first;
		break;
	}
	}
	s->e->put_page(h);
}

} // namespace

// Each damage is written after the reader took its view of the root (or
// of the leaf) and before it reads the page: the read, and the warming of
// the items the search will compare, stay inside the page; the read is
// checked, given up and done again, and the get still returns the pair.
TEST(BtreeOptimistic, APageRewrittenUnderTheReaderIsReadAgain)
{
	struct Case {
		Damage damage;
		bool leaf;
	};
	for (Case c : {Case{Damage::IndexPastPage, false},
	    Case{Damage::IndexRandom, false}, Case{Damage::LengthsHuge, false},
	    Case{Damage::EntriesHuge, false},
	    Case{Damage::ChildrenRotated, false},
	    Case{Damage::IndexPastPage, true}, Case{Damage::IndexRandom, true},
	    Case{Damage::LengthsHuge, true}, Case{Damage::EntriesHuge, true}}) {
		Damage d = c.damage;
		SCOPED_TRACE(testing::Message() << (int)d << " leaf " << c.leaf);
		OptEnv e;
		for (int i = 0; i < 400; ++i)
			ASSERT_EQ(e.put(i, value_of(i)), 0);
		std::string v;
		ASSERT_EQ(e.get(7, &v), 0);
		Scribbler s{&e, d, c.leaf, 0, {}, {}};
		scribbler = &s;
		__bam_opt_hook = scribble;
		for (int i = 0; i < 400; i += 37) {
			s.calls = 0;
			ASSERT_EQ(e.get(i, &v), 0);
			EXPECT_EQ(v, value_of(i));
			// The damaged read, the restored one, then the good one.
			EXPECT_GE(s.calls, 3);
		}
		__bam_opt_hook = nullptr;
		EXPECT_EQ(s.error, "");
		EXPECT_EQ(btproof::TreeCheck(e.dbp).run(), "");
	}
}

// Four readers look up pairs that stay while writers fill and empty ranges
// between them, splitting and merging leaves and internal pages of a tree
// of 512-byte pages; a reader must find every pair that stays with its
// value, and a pair of a writer's range with a value of that range.  At
// the end the tree holds what the writers' models say, soundly linked.
TEST(BtreeOptimistic, ReadersBesideWritersSplittingAndMergingInternalPages)
{
	OptEnv e;
	const int STAY = 600, STEP = 20, WRITERS = 3;
	for (int i = 0; i < STAY; ++i)
		ASSERT_EQ(e.put(i * STEP, value_of(i * STEP)), 0);

	std::atomic<int> bad{0};
	std::atomic<int> views{0};
	std::atomic<bool> stop{false};
	static std::atomic<int> *hook_views;
	hook_views = &views;
	__bam_opt_hook = [](DBC *, PAGE *) {
		hook_views->fetch_add(1, std::memory_order_relaxed);
	};
	std::vector<std::thread> threads;
	for (int r = 0; r < 4; ++r)
		threads.emplace_back([&, r] {
			std::mt19937 rng(r);
			std::string v;
			while (!stop.load()) {
				int i = (int)(rng() % STAY) * STEP;
				if (e.get(i, &v) != 0 || v != value_of(i))
					++bad;
				int j = i + 1 + (int)(rng() % WRITERS);
				int ret = e.get(j, &v);
				if ((ret != 0 && ret != DB_NOTFOUND) ||
				    (ret == 0 && v.compare(0,
				    value_of(j).size(), value_of(j)) != 0))
					++bad;
			}
		});
	std::map<int, std::string> model[WRITERS];
	std::vector<std::thread> writers;
	for (int w = 0; w < WRITERS; ++w)
		writers.emplace_back([&, w] {
			std::mt19937 rng(100 + w);
			for (int round = 0; round < 6; ++round) {
				// Fill a stretch of this writer's keys, then
				// empty most of it: leaves and their parents
				// split, then go.
				int from = (int)(rng() % (STAY / 2));
				for (int n = 0; n < STAY / 2; ++n) {
					int i = (from + n) * STEP + 1 + w;
					std::string v = value_of(i) + "/" +
					    std::to_string(round) +
					    std::string(40, 'w');
					if (e.put(i, v) != 0)
						++bad;
					model[w][i] = v;
				}
				for (int n = 0; n < STAY / 2; ++n) {
					if (n % 5 == 4)
						continue;
					int i = (from + n) * STEP + 1 + w;
					if (e.del(i) != 0)
						++bad;
					model[w].erase(i);
				}
			}
		});
	for (std::thread &t : writers)
		t.join();
	stop = true;
	for (std::thread &t : threads)
		t.join();
	__bam_opt_hook = nullptr;
	EXPECT_EQ(bad.load(), 0);
	EXPECT_GT(views.load(), 0);

	std::map<std::string, std::string> want, have;
	for (int i = 0; i < STAY; ++i)
		want[key_of(i * STEP)] = value_of(i * STEP);
	for (auto &m : model)
		for (auto &kv : m)
			want[key_of(kv.first)] = kv.second;
	DBC *c = nullptr;
	ASSERT_EQ(e.dbp->cursor(e.dbp, NULL, &c, 0), 0);
	DBT k, d;
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	while (c->get(c, &k, &d, DB_NEXT) == 0)
		have[std::string((char *)k.data, k.size)] =
		    std::string((char *)d.data, d.size);
	ASSERT_EQ(c->close(c), 0);
	EXPECT_EQ(have, want);
	EXPECT_EQ(btproof::TreeCheck(e.dbp).run(), "");
}
