// DB->get reads the leaf of a plain lookup without its latch: the result
// is the cursor path's for every kind of data DBT and item (user memory,
// too small, malloc, realloc, library memory, partial, overflow, deleted,
// absent, duplicates); a leaf rewritten under the reader, or whose buffer
// leaves its bucket's chain under it, is read again; and
// a leaf holding a transaction's uncommitted write is never read through a
// view: the get waits for the transaction like the cursor path; a get
// inside a transaction reads through a view too, sees the transaction's
// own writes, and its leaf's read lock stays with the transaction.
#include "model_tree_check.h"
#include "get_into.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <set>
#include <chrono>
#include <thread>

using namespace dbtest;

namespace {

std::string
key_of(int i)
{
	return numbered_key('g', i);
}

std::string
value_of(int i)
{
	return numbered_value(i);
}

// Leaves the reads saw through views (the hook runs on each page a view
// reads).
std::atomic<int> leaf_views{0};

void
count_leaves(DBC *, PAGE *h)
{
	if (TYPE(h) == P_LBTREE)
		++leaf_views;
}

struct GetEnv : PlainGetEnv {
	using PlainGetEnv::PlainGetEnv;
	void load(int n)
	{
		for (int i = 0; i < n; ++i)
			ASSERT_EQ(put(key_of(i), value_of(i)), 0);
	}
};

} // namespace

// Each DBT kind and item kind, got through DB->get, equals what a cursor's
// DB_SET gives; plain lookups of on-page items in a tree without
// duplicates read their leaf through a view.
TEST(BtreeOptGet, ResultsEqualTheCursorPathForEveryDbtAndItem)
{
	for (bool dups : {false, true}) {
		SCOPED_TRACE(dups ? "duplicates" : "unique keys");
		GetEnv e(dups ? DB_DUP : 0, /* thread */ false);
		e.load(300);
		std::string big(2000, 'B');
		ASSERT_EQ(e.put("big", big), 0);
		ASSERT_EQ(e.put("gone", "x"), 0);
		std::string gone = "gone";
		DBT gk = dbt_of(gone);
		ASSERT_EQ(e.dbp->del(e.dbp, NULL, &gk, 0), 0);
		if (dups) {
			ASSERT_EQ(e.put(key_of(7), "second"), 0);
		}

		struct Case {
			std::string key;
			Mem mem;
			int want_ret;
			std::string want;
			uint32_t want_size;
			bool viewed;	// read through a view of the leaf
		};
		std::string v7 = value_of(7);
		std::vector<Case> cases = {
		    {key_of(7), Mem::User, 0, v7, (uint32_t)v7.size(), true},
		    {key_of(7), Mem::UserShort, DB_BUFFER_SMALL, "",
			(uint32_t)v7.size(), true},
		    {key_of(7), Mem::Malloc, 0, v7, (uint32_t)v7.size(), true},
		    {key_of(7), Mem::Realloc, 0, v7, (uint32_t)v7.size(), true},
		    {key_of(7), Mem::Library, 0, v7, (uint32_t)v7.size(), true},
		    {key_of(7), Mem::Partial, 0, v7.substr(2, 4), 4, false},
		    {key_of(299), Mem::User, 0, value_of(299),
			(uint32_t)value_of(299).size(), true},
		    // Seen through a view, then handed to the cursor path.
		    {"big", Mem::User, 0, big, (uint32_t)big.size(), true},
		    {"gone", Mem::User, DB_NOTFOUND, "", 0, true},
		    {"absent", Mem::User, DB_NOTFOUND, "", 0, true},
		    {"", Mem::User, DB_NOTFOUND, "", 0, true},
		};
		__bam_opt_hook = count_leaves;
		for (const Case &c : cases) {
			SCOPED_TRACE(c.key + " " + std::to_string((int)c.mem));
			leaf_views = 0;
			Got g = get_into(e.dbp, c.key, c.mem);
			EXPECT_EQ(g.ret, c.want_ret);
			EXPECT_EQ(g.bytes, c.want);
			if (c.want_ret != DB_NOTFOUND) {
				EXPECT_EQ(g.size, c.want_size);
			}
			// The deleted item is marked until the page's removal
			// or a later put: either way the result stands.
			if (c.key != "gone") {
				EXPECT_EQ(leaf_views.load() > 0,
				    c.viewed && !dups);
			}
		}
		__bam_opt_hook = nullptr;
	}
}

// Keys of every length from 0 to 20 bytes over bytes that sort at the
// ends (0x00, 0xff) and beside each other, in a tree of small pages whose
// internal pages hold separators of every length, some ending at the
// page's end: DB->get and a cursor's DB_SET find exactly the stored keys,
// for probes shorter, longer and one byte off each, and DB->get reads the
// leaves through views.
TEST(BtreeOptGet, KeysOfEveryLengthAreFoundExactlyAsStored)
{
	GetEnv e(0, /* thread */ false);
	const uint8_t alphabet[] = {0x00, 0x01, 'a', 'b', 0x7f, 0x80, 0xfe,
	    0xff};
	std::mt19937 rng(17);
	std::map<std::string, std::string> model;
	auto random_key = [&](size_t len) {
		std::string k(len, '\0');
		for (char &c : k)
			c = (char)alphabet[rng() % sizeof(alphabet)];
		return k;
	};
	for (int i = 0; i < 3000; ++i) {
		std::string k = random_key(1 + rng() % 20);
		std::string v = "v" + std::to_string(i);
		if (model.emplace(k, v).second) {
			ASSERT_EQ(e.put(k, v), 0);
		}
	}
	std::vector<std::string> probes;
	probes.push_back("");
	for (const auto &kv : model) {
		const std::string &k = kv.first;
		probes.push_back(k);
		probes.push_back(k + '\0');
		probes.push_back(k + '\xff');
		probes.push_back(k.substr(0, k.size() - 1));
		std::string up = k, down = k;
		up.back() = (char)((uint8_t)up.back() + 1);
		down.back() = (char)((uint8_t)down.back() - 1);
		probes.push_back(up);
		probes.push_back(down);
	}
	for (size_t len = 0; len <= 20; ++len)
		for (int i = 0; i < 50; ++i)
			probes.push_back(random_key(len));

	DBC *dbc = nullptr;
	ASSERT_EQ(e.dbp->cursor(e.dbp, NULL, &dbc, 0), 0);
	__bam_opt_hook = count_leaves;
	leaf_views = 0;
	int mismatches = 0;
	for (const std::string &k : probes) {
		auto it = model.find(k);
		Got g = get_into(e.dbp, k, Mem::User);
		DBT key = dbt_of(k), data;
		memset(&data, 0, sizeof(data));
		int cret = dbc->get(dbc, &key, &data, DB_SET);
		std::string cbytes = cret == 0 ?
		    std::string((const char *)data.data, data.size) : "";
		bool ok = it == model.end() ?
		    g.ret == DB_NOTFOUND && cret == DB_NOTFOUND :
		    g.ret == 0 && g.bytes == it->second && cret == 0 &&
		    cbytes == it->second;
		if (!ok && ++mismatches <= 5)
			ADD_FAILURE() << "probe of " << k.size() <<
			    " bytes: get " << g.ret << " cursor " << cret;
	}
	EXPECT_EQ(mismatches, 0);
	EXPECT_GT(leaf_views.load(), (int)probes.size() / 2);
	__bam_opt_hook = nullptr;
	ASSERT_EQ(dbc->close(dbc), 0);
}

// Keeps leaf h's image in saved and overwrites every data item with 'X'.
static void
scribble_data(DB *dbp, PAGE *h, std::vector<uint8_t> &saved)
{
	uint8_t *p = (uint8_t *)h;
	saved.assign(p, p + dbp->page_size);
	for (db_indx_t i = 1; i < NUM_ENT(h); i += 2) {
		BLEAF *bk = GET_BLEAF(dbp, h, i);
		memset(bk->data, 'X', bk->len);
	}
}

// Gets every 23rd key of the 300 loaded: each returns its stored value
// and made the hook run at least twice (the read was done again).
static void
expect_reads_done_again(DB *dbp, int &calls)
{
	for (int i = 0; i < 300; i += 23) {
		calls = 0;
		Got g = get_into(dbp, key_of(i), Mem::Malloc);
		EXPECT_EQ(g.ret, 0);
		EXPECT_EQ(g.bytes, value_of(i));
		EXPECT_GE(calls, 2);
	}
}

// The hook rewrites every data item of the leaf a reader has just taken a
// view of (under the leaf's exclusive latch) and puts it back at the next
// view: the read is checked, done again, and returns the stored value.
TEST(BtreeOptGet, ALeafRewrittenUnderTheReaderIsReadAgain)
{
	GetEnv e;
	e.load(300);
	static int calls;
	static std::vector<uint8_t> saved;
	__bam_opt_hook = [](DBC *dbc, PAGE *seen) {
		if (TYPE(seen) != P_LBTREE || ++calls > 2)
			return;
		DB *dbp = dbc->dbp;
		db_pgno_t pgno = PGNO(seen);
		PAGE *h = nullptr;
		ASSERT_EQ(__memp_page_get(dbp->cache_file, &pgno, NULL, NULL,
		    DB_MPOOL_DIRTY, &h), 0);
		if (calls == 1)
			scribble_data(dbp, h, saved);
		else
			memcpy(h, saved.data(), dbp->page_size);
		ASSERT_EQ(__memp_fput(dbp->cache_file, NULL, h,
		    DB_PRIORITY_UNCHANGED), 0);
	};
	expect_reads_done_again(e.dbp, calls);
	__bam_opt_hook = nullptr;
}

// The bucket chain a view of page pgno of dbp was found in.
DB_MPOOL_BUCKET *
bucket_of(DB *dbp, db_pgno_t pgno)
{
	DB_MPOOL *dbmp = dbp->env->mp_handle;
	return &MP_HTAB(MP_REG0(dbmp))[__memp_bucket_of(__memp_page_hash(
	    MP_MFP_OFF(dbmp, dbp->cache_file->mfp), pgno),
	    MP_MPOOL0(dbmp)->total_buckets)];
}

// The leaf's buffer is found with its chain walked unlatched.  The hook
// does what an eviction and a reuse of the buffer's memory would do to a
// reader that has just found it: the image changes with no writer's latch
// (so the buffer's version stands) and the bucket's chain changes; the
// next view puts the image back.  The read is done again and returns the
// stored value.
TEST(BtreeOptGet, ALeafWhoseBufferLeftItsChainIsReadAgain)
{
	GetEnv e;
	e.load(300);
	static int calls;
	static std::vector<uint8_t> saved;
	__bam_opt_hook = [](DBC *dbc, PAGE *seen) {
		if (TYPE(seen) != P_LBTREE || ++calls > 2)
			return;
		DB *dbp = dbc->dbp;
		if (calls == 1) {
			scribble_data(dbp, seen, saved);
			DB_MPOOL_BUCKET *hp = bucket_of(dbp, PGNO(seen));
			MP_BUCKET_CHANGE_BEGIN(hp);
			MP_BUCKET_CHANGE_END(hp);
		} else
			memcpy(seen, saved.data(), dbp->page_size);
	};
	expect_reads_done_again(e.dbp, calls);
	__bam_opt_hook = nullptr;
}

// A transaction's uncommitted put holds its leaf's write lock: a get
// outside it waits and then sees the value the abort restored, never the
// uncommitted one.
TEST(BtreeOptGet, AnUncommittedWriteIsNeverReadThroughAView)
{
	GetEnv e;
	e.load(300);
	for (int round = 0; round < 3; ++round) {
		DB_TXN *t = nullptr;
		ASSERT_EQ(e.dbenv->txn_begin(e.dbenv.get(), NULL, &t, 0), 0);
		ASSERT_EQ(e.put(key_of(42), "uncommitted", t), 0);
		std::atomic<bool> done{false};
		Got g{};
		std::thread reader([&] {
			g = get_into(e.dbp, key_of(42), Mem::Malloc);
			done = true;
		});
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		EXPECT_FALSE(done.load());
		ASSERT_EQ(t->abort(t), 0);
		reader.join();
		EXPECT_EQ(g.ret, 0);
		EXPECT_EQ(g.bytes, value_of(42));
	}
}

// Inside a transaction the leaf is read through a view and its read lock
// (found or not) stays with the transaction: a writer that does not wait
// is refused until the reader commits; the transaction's own uncommitted
// write is what it reads.
TEST(BtreeOptGet, AReadInsideATransactionKeepsItsLockToItsEnd)
{
	GetEnv e;
	e.load(300);
	__bam_opt_hook = count_leaves;
	auto put_nowait = [&](const std::string &k) {
		DB_TXN *w = nullptr;
		EXPECT_EQ(e.dbenv->txn_begin(e.dbenv.get(), NULL, &w,
		    DB_TXN_NOWAIT), 0);
		int ret = e.put(k, "written", w);
		if (ret == 0) {
			EXPECT_EQ(w->commit(w, 0), 0);
		} else {
			EXPECT_EQ(w->abort(w), 0);
		}
		return ret;
	};
	// key_of(42) is found, "g000042a" sorts beside it and is absent.
	for (const std::string &k : {key_of(42), std::string("g000042a")}) {
		SCOPED_TRACE(k);
		DB_TXN *t = nullptr;
		ASSERT_EQ(e.dbenv->txn_begin(e.dbenv.get(), NULL, &t, 0), 0);
		leaf_views = 0;
		Got g = get_into(e.dbp, k, Mem::User, t);
		EXPECT_EQ(g.ret, k == key_of(42) ? 0 : DB_NOTFOUND);
		EXPECT_EQ(g.bytes, k == key_of(42) ? value_of(42) : "");
		EXPECT_GT(leaf_views.load(), 0);
		int refused = put_nowait(k);
		EXPECT_TRUE(refused == DB_LOCK_DEADLOCK ||
		    refused == DB_LOCK_NOTGRANTED) << refused;
		ASSERT_EQ(t->commit(t, 0), 0);
		EXPECT_EQ(put_nowait(k), 0);
	}
	DB_TXN *t = nullptr;
	ASSERT_EQ(e.dbenv->txn_begin(e.dbenv.get(), NULL, &t, 0), 0);
	ASSERT_EQ(e.put(key_of(43), "mine", t), 0);
	leaf_views = 0;
	Got g = get_into(e.dbp, key_of(43), Mem::User, t);
	EXPECT_EQ(g.ret, 0);
	EXPECT_EQ(g.bytes, "mine");
	EXPECT_GT(leaf_views.load(), 0);
	ASSERT_EQ(t->abort(t), 0);
	EXPECT_EQ(get_into(e.dbp, key_of(43), Mem::User).bytes, value_of(43));
	__bam_opt_hook = nullptr;
}

namespace {

int
compare_reversed(DB *, const DBT *a, const DBT *b)
{
	size_t n = std::min(a->size, b->size);
	int c = memcmp(b->data, a->data, n);
	return c != 0 ? c : (int)b->size - (int)a->size;
}

} // namespace

// The argument checks of DB->get on a free-threaded handle, for each word
// of DBT flags, with the default key comparison and with one of the
// application's: every word a check refuses is still refused with its
// message, and every word it takes finds the record.
TEST(BtreeOptGet, ArgumentChecksHoldForEveryDbtFlagWord)
{
	const uint32_t U = DB_DBT_USERMEM, M = DB_DBT_MALLOC,
	    R = DB_DBT_REALLOC;
	struct Case {
		const char *what;
		uint32_t key_flags, data_flags;
		int ret_default, ret_custom;
		const char *message;
	} cases[] = {
	    {"user memory", U, U, 0, 0, nullptr},
	    {"malloc key", M, U, 0, 0, nullptr},
	    {"realloc data", U, R, 0, 0, nullptr},
	    {"key without a memory flag", 0, U, 0, EINVAL,
		"DB_THREAD mandates memory allocation flag on key DBT"},
	    {"data without a memory flag", U, 0, EINVAL, EINVAL,
		"DB_THREAD mandates memory allocation flag on data DBT"},
	    {"two memory flags on data", U, U | M, EINVAL, EINVAL,
		"illegal flag combination specified to data"},
	    {"two memory flags on key", U | R, U, EINVAL, EINVAL,
		"illegal flag combination specified to key"},
	    {"internal flag on key", DB_DBT_VALUE_SET | U, U, EINVAL, EINVAL,
		"illegal flag specified to key"},
	    {"undefined flag on data", U, 0x800 | U, EINVAL, EINVAL,
		"illegal flag specified to data"},
	    {"bulk and partial data", U, DB_DBT_BULK | DB_DBT_PARTIAL | U,
		EINVAL, EINVAL, "Bulk and partial operations cannot be "
		"combined on data DBT"},
	    {"partial data", U, DB_DBT_PARTIAL | U, 0, 0, nullptr},
	    {"copied key without a callback", DB_DBT_USERCOPY, U, EINVAL,
		EINVAL, nullptr},
	};
	for (bool custom : {false, true}) {
		SCOPED_TRACE(custom ? "application comparison" : "default");
		ThreadEnv t;
		ASSERT_EQ(t.open_ret, 0);
		DB *dbp = nullptr;
		ASSERT_EQ(db_create(&dbp, t.dbenv.get(), 0), 0);
		if (custom) {
			ASSERT_EQ(dbp->set_bt_compare(dbp, compare_reversed), 0);
		}
		ASSERT_EQ(dbp->open(dbp, NULL, "c.db", NULL, DB_BTREE,
		    DB_CREATE | DB_AUTO_COMMIT | DB_THREAD, 0644), 0);
		DBT pk = dbt_of("key"), pd = dbt_of("value");
		ASSERT_EQ(dbp->put(dbp, NULL, &pk, &pd, 0), 0);
		for (const Case &c : cases) {
			SCOPED_TRACE(c.what);
			t.cap.errors.clear();
			char kbuf[8] = "key", dbuf[16];
			DBT key, data;
			memset(&key, 0, sizeof(key));
			memset(&data, 0, sizeof(data));
			key.flags = c.key_flags;
			if (c.key_flags != DB_DBT_USERCOPY)
				key.data = kbuf;
			key.size = 3;
			key.ulen = sizeof(kbuf);
			data.flags = c.data_flags;
			if (c.data_flags & (U | R)) {
				data.data = c.data_flags & R ? malloc(1) :
				    (void *)dbuf;
				data.ulen = sizeof(dbuf);
			}
			data.dlen = 3;
			int ret = dbp->get(dbp, NULL, &key, &data, 0);
			EXPECT_EQ(ret, custom ? c.ret_custom : c.ret_default);
			if (ret == 0) {
				std::string got((const char *)data.data,
				    data.size);
				EXPECT_EQ(got, (c.data_flags & DB_DBT_PARTIAL) ?
				    "val" : "value");
			} else if (c.message != nullptr) {
				EXPECT_TRUE(t.cap.has_error(c.message)) <<
				    t.cap.all_errors();
			}
			if (c.data_flags & R)
				free(data.data);
			/* A malloc'ed key may come back as a copy of its own. */
			if ((c.key_flags & M) && key.data != kbuf)
				free(key.data);
		}
		EXPECT_EQ(dbp->close(dbp, 0), 0);
	}
}

// One thread's gets, puts and deletes in a random order take and give back
// the same cached cursor: gets the unlatched read serves (found, absent,
// too small a buffer), gets it hands to the cursor path (a partial item,
// an overflow item) and the cursors of puts and deletes.  Every result is
// the model's, whichever kind of operation used the cursor before.
TEST(BtreeOptGet, ACachedCursorServesEveryOperationInAnyOrder)
{
	for (bool thread : {false, true}) {
		SCOPED_TRACE(thread ? "DB_THREAD" : "one thread");
		GetEnv e(0, thread);
		std::map<std::string, std::string> model;
		std::mt19937 rng(23);
		for (int i = 0; i < 200; i += 2) {
			ASSERT_EQ(e.put(key_of(i), value_of(i)), 0);
			model[key_of(i)] = value_of(i);
		}
		std::string big(1500, 'O');
		for (int step = 0; step < 4000; ++step) {
			SCOPED_TRACE(step);
			std::string k = key_of((int)(rng() % 200));
			auto it = model.find(k);
			switch (rng() % 6) {
			case 0: {	// A put, now and then of an overflow item.
				std::string v = rng() % 8 == 0 ? big :
				    value_of(step);
				ASSERT_EQ(e.put(k, v), 0);
				model[k] = v;
				break;
			}
			case 1: {
				DBT key = dbt_of(k);
				ASSERT_EQ(e.dbp->del(e.dbp, NULL, &key, 0),
				    it == model.end() ? DB_NOTFOUND : 0);
				model.erase(k);
				break;
			}
			default: {
				static const Mem mems[] = {Mem::User, Mem::User,
				    Mem::UserShort, Mem::Malloc, Mem::Partial};
				Mem mem = mems[rng() % 5];
				Got g = get_into(e.dbp, k, mem);
				if (it == model.end()) {
					ASSERT_EQ(g.ret, DB_NOTFOUND);
					break;
				}
				const std::string &v = it->second;
				if (mem == Mem::UserShort && v.size() > 3) {
					ASSERT_EQ(g.ret, DB_BUFFER_SMALL);
					ASSERT_EQ(g.size, v.size());
				} else if (mem == Mem::Partial) {
					ASSERT_EQ(g.ret, 0);
					ASSERT_EQ(g.bytes, v.substr(2, 4));
				} else {
					ASSERT_EQ(g.ret, 0);
					ASSERT_EQ(g.bytes, v);
				}
			}
			}
		}
		EXPECT_EQ(btproof::TreeCheck(e.dbp).run(), "");
	}
}

// The slots leaf h's binary search compares in its first depth steps,
// whatever the key: the search over pairs [base, base + lim) compares the
// middle pair, then searches the pairs below it or those above it.
static void
probe_slots(uint32_t base, uint32_t lim, int depth, std::vector<uint32_t> &out)
{
	if (lim == 0 || depth == 0)
		return;
	uint32_t mid = base + (lim / 2) * 2;
	out.push_back(mid);
	probe_slots(base, lim / 2, depth - 1, out);
	probe_slots(mid + 2, (lim - 1) / 2, depth - 1, out);
}

// The lines of leaf h's image past its first three that hold those
// slots and the keys they name (counted from the line holding the
// image's first byte), as a window from the lowest: *line0 and the mask.
static uint64_t
probe_lines(DB *dbp, PAGE *h, uint32_t *line0)
{
	std::vector<uint32_t> slots, lines;
	probe_slots(0, NUM_ENT(h) / 2, BT_OPT_PROBE_DEPTH, slots);
	for (uint32_t k : slots) {
		lines.push_back((uint32_t)(((uintptr_t)h + P_INP(dbp, h)[k]) /
		    64 - (uintptr_t)h / 64));
		lines.push_back((uint32_t)((uintptr_t)&P_INP(dbp, h)[k] / 64 -
		    (uintptr_t)h / 64));
	}
	*line0 = UINT32_MAX;
	for (uint32_t l : lines)
		if (l >= 3)
			*line0 = std::min(*line0, l);
	uint64_t mask = 0;
	for (uint32_t l : lines)
		if (l >= *line0 && l - *line0 < 64)
			mask |= (uint64_t)1 << (l - *line0);
	if (mask == 0)
		*line0 = 3;
	return mask;
}

// The leaf buffers a plain get notes (one slot per page number modulo the
// table's size): each non-empty slot names a buffer holding a leaf whose
// page number has that slot, and the lines past the image's first three
// that its search reads first.
void
expect_hints_name_their_leaves(DB *dbp, int min_named)
{
	BT_OPT_HINTS *table = ((BTREE *)dbp->bt_internal)->bt_opt_hint;
	ASSERT_NE(table, nullptr);
	EXPECT_EQ((uintptr_t)table->slot % 64, 0u);
	int named = 0, with_lines = 0;
	for (uint32_t i = 0; i <= table->mask; ++i) {
		BH *bhp = __memp_opt_hint_buffer(dbp->cache_file,
		    table->slot[i].buffer);
		if (bhp == nullptr)
			continue;
		++named;
		PAGE *h = (PAGE *)BH_BUF(bhp);
		EXPECT_EQ(bhp->pgno & table->mask, i);
		EXPECT_EQ(TYPE(h), P_LBTREE);
		EXPECT_EQ(PGNO(h), bhp->pgno);
		uint32_t line0;
		uint64_t lines = probe_lines(dbp, h, &line0);
		EXPECT_EQ(table->slot[i].lines, lines) << "slot " << i;
		if (lines != 0) {
			EXPECT_EQ(table->slot[i].line0, line0) << "slot " << i;
		}
		with_lines += lines != 0;
	}
	EXPECT_GE(named, min_named);
	// 512-byte pages: most leaves have keys past their first three lines.
	EXPECT_GE(with_lines, named / 2);
}

// A get notes where it found its leaf, and a hint is only ever warmed,
// never read through: with every slot naming another leaf's buffer or
// an address that is no buffer at all, each get still returns its own
// value through a view, and the slots name the right buffers again
// afterwards.
TEST(BtreeOptGet, LeafBufferHintsNameTheirLeavesAndWrongOnesChangeNoAnswer)
{
	GetEnv e;
	const int n = 2000;
	e.load(n);
	// Every hint a get writes names a leaf's buffer (the cache holds the
	// whole file, so buffers stay where they are).
	std::set<uint32_t> buffers;
	std::vector<uint32_t> before;
	for (int i = 0; i < n; ++i) {
		ASSERT_EQ(get_into(e.dbp, key_of(i), Mem::User).bytes,
		    value_of(i));
		BT_OPT_HINTS *t = ((BTREE *)e.dbp->bt_internal)->bt_opt_hint;
		ASSERT_NE(t, nullptr);
		before.resize(t->mask + 1);
		for (uint32_t k = 0; k <= t->mask; ++k)
			if (t->slot[k].buffer != before[k])
				buffers.insert(before[k] = t->slot[k].buffer);
	}
	// 512-byte pages hold a few dozen pairs each.
	EXPECT_GE(buffers.size(), (size_t)n / 40);
	expect_hints_name_their_leaves(e.dbp, 1);

	BT_OPT_HINTS *table = ((BTREE *)e.dbp->bt_internal)->bt_opt_hint;
	BT_OPT_HINT *hints = table->slot;
	std::vector<uint32_t> named;
	for (uint32_t i = 0; i <= table->mask; ++i)
		if (hints[i].buffer != 0)
			named.push_back(i);
	std::vector<uint32_t> all(buffers.begin(), buffers.end());
	// Wrong buffers, windows from the page's first line to far past any
	// page, and any lines.
	for (uint32_t i = 0; i <= table->mask; ++i) {
		hints[i].buffer = i % 3 == 0 ? UINT32_MAX - i : i % 3 == 1 ? 1 :
		    all[(i * 7 + 1) % all.size()];
		hints[i].line0 = i % 4 == 0 ? 0 : i % 4 == 1 ? UINT32_MAX - i :
		    i * 37;
		hints[i].lines = i % 2 == 0 ? ~(uint64_t)0 :
		    (uint64_t)i * 0x9e3779b97f4a7c15u;
		// Never the version noted: a right buffer at its version
		// would be trusted for its lines.
		hints[i].version = (uint16_t)~hints[i].version;
	}

	leaf_views = 0;
	__bam_opt_hook = count_leaves;
	for (int i = n - 1; i >= 0; --i) {
		Got g = get_into(e.dbp, key_of(i), Mem::User);
		ASSERT_EQ(g.ret, 0);
		ASSERT_EQ(g.bytes, value_of(i));
	}
	__bam_opt_hook = nullptr;
	EXPECT_GE(leaf_views.load(), n);
	// Every leaf was read again, so each slot a leaf maps to names one of
	// its leaves' buffers and that leaf's key lines again.
	for (uint32_t i : named) {
		ASSERT_TRUE(buffers.count(hints[i].buffer)) << "slot " << i;
		BH *bhp = __memp_opt_hint_buffer(e.dbp->cache_file,
		    hints[i].buffer);
		EXPECT_EQ(bhp->pgno & table->mask, i);
		uint32_t line0;
		uint64_t lines = probe_lines(e.dbp, (PAGE *)BH_BUF(bhp),
		    &line0);
		EXPECT_EQ(hints[i].lines, lines) << "slot " << i;
		if (lines != 0) {
			EXPECT_EQ(hints[i].line0, line0) << "slot " << i;
		}
	}
}

// Leaves of every page size note the lines their searches compare first:
// the searches of 4 KB and 8 KB leaves take a step or two past those a
// hint covers, and a 64 KB leaf holds hundreds of pairs, its keys over
// more lines than a hint's window.  Pairs as a store of 16-byte keys
// and 100-byte values holds them, put in random order so that leaves are
// partly full; every get returns its value, and every hint names its
// leaf's buffer and that leaf's lines.  Then puts of as many pairs again
// move the keys of every leaf (and split most), and gets of them all
// note each changed leaf's new lines.
TEST(BtreeOptGet, LeafHintsOfEveryPageSizeNoteTheLinesTheSearchReadsFirst)
{
	for (uint32_t psize : {4096u, 8192u, 65536u}) {
		SCOPED_TRACE(psize);
		kvtest::ScratchEnv env;
		kvtest::ScratchOptions o = page_env_options(DB_THREAD);
		o.bytes = 32 << 20;
		ASSERT_EQ(env.open(o), 0);
		ASSERT_EQ(env->set_flags(env.get(), DB_TXN_NOSYNC, 1), 0);
		DB *dbp = nullptr;
		ASSERT_EQ(db_create(&dbp, env.get(), 0), 0);
		ASSERT_EQ(dbp->set_pagesize(dbp, psize), 0);
		ASSERT_EQ(dbp->open(dbp, NULL, "h.db", NULL, DB_BTREE,
		    DB_CREATE | DB_AUTO_COMMIT | DB_THREAD, 0644), 0);
		const int n = 6000;
		std::mt19937 rng(psize);
		auto key = [](int i) { return key_of(i) + "-sixteen-"; };
		auto value = [](int i) {
			std::string v = value_of(i);
			v.resize(100, '.');
			return v;
		};
		std::vector<int> order;
		for (int from : {0, 1}) {
			// The even keys, then the odd ones between them.
			std::vector<int> puts;
			for (int i = from; i < 2 * n; i += 2)
				puts.push_back(i);
			std::shuffle(puts.begin(), puts.end(), rng);
			for (int i : puts) {
				std::string ks = key(i), vs = value(i);
				DBT k = dbt_of(ks), d = dbt_of(vs);
				ASSERT_EQ(dbp->put(dbp, NULL, &k, &d, 0), 0);
			}
			order.insert(order.end(), puts.begin(), puts.end());
			std::shuffle(order.begin(), order.end(), rng);
			for (int i : order)
				ASSERT_EQ(get_into(dbp, key(i),
				    Mem::User).bytes, value(i));
			// 6000 pairs of about 124 bytes fill 12 or more 64 KB
			// leaves.
			expect_hints_name_their_leaves(dbp, 12);
		}
		__bam_opt_hook = nullptr;
		ASSERT_EQ(dbp->close(dbp, 0), 0);
	}
}
