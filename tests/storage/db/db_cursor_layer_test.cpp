// The generic cursor layer over a tiny access method of the test (see
// db_cursor_fake_am.h): the handle operations' bodies, cursor life and
// position, bulk buffers, secondary indexes, foreign databases, partial
// items, and the argument checks of the DB and DBcursor operations.
#include "db_cursor_fake_am.h"

#include <functional>

using dbtest::PageEnv;
using fakeam::Item;
using fakeam::stores;

namespace {

// The raw pointer is borrowed from dbenv, which keeps ownership, so handles created on it have to
// be closed before the LayerEnv goes out of scope.
struct LayerEnv : PageEnv {
	DB_ENV *e() { return dbenv.get(); }
};

int
put(DB *dbp, const std::string &k, const std::string &d, uint32_t f = 0)
{
	// The DBTs point straight into the strings of these two locals, which live until the put has
	// returned. An empty string becomes a null data pointer with size 0.
	Item key(k), data(d);
	return dbp->put(dbp, nullptr, &key.d, &data.d, f);
}

// DB->get of k: the data, or "#<error>".
std::string
get(DB *dbp, const std::string &k)
{
	// The data DBT carries no memory flags, so the returned bytes sit in memory the caller does
	// not own; data.str() copies them before another call can reuse it. An error comes back as its
	// number after a "#", which tests compare with "#" + std::to_string(DB_NOTFOUND).
	Item key(k), data;
	int ret = dbp->get(dbp, nullptr, &key.d, &data.d, 0);
	return ret == 0 ? data.str() : "#" + std::to_string(ret);
}

std::vector<std::pair<std::string, std::string>>
items(DB *dbp)
{
	// Reads the store behind the cursor layer's back. Deleted entries are still in the vector and
	// live() filters them out, so indexes into this result need not match cursor positions.
	return stores()[dbp].live();
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

}  // namespace

TEST(CursorLayer, HandlePutGetDelWorkThroughAnInternalCursor)
{
	LayerEnv e;
	DB *dbp = fakeam::open_fake(e.e());
	EXPECT_EQ(put(dbp, "b", "2"), 0);
	EXPECT_EQ(put(dbp, "a", "1"), 0);
	EXPECT_EQ(get(dbp, "a"), "1");
	EXPECT_EQ(put(dbp, "a", "9", DB_NOOVERWRITE), DB_KEYEXIST);
	EXPECT_EQ(get(dbp, "a"), "1");
	Item key("b");
	EXPECT_EQ(dbp->del(dbp, nullptr, &key.d, 0), 0);
	// The first delete marked the entry dead but left it in the vector. The DB_SET search skips
	// dead entries, so the second delete finds no "b".
	EXPECT_EQ(dbp->del(dbp, nullptr, &key.d, 0), DB_NOTFOUND);
	EXPECT_EQ(get(dbp, "b"), "#" + std::to_string(DB_NOTFOUND));
	EXPECT_EQ(dbp->exists(dbp, nullptr, &key.d, 0), DB_NOTFOUND);
	Item a("a");
	EXPECT_EQ(dbp->exists(dbp, nullptr, &a.d, 0), 0);
	// Internal cursors went back to the free queue: none is open.
	EXPECT_EQ(dbp->active_queue.tqh_first, nullptr);
	fakeam::close_fake(dbp);
}

// The handle's delete has to walk on from the first match through the rest of its duplicates. The
// "z" item after them shows that the walk stops where the key changes.
TEST(CursorLayer, DeleteOfAKeyRemovesEveryDuplicate)
{
	LayerEnv e;
	DB *dbp = fakeam::open_fake(e.e(), DB_DUP);
	for (const char *d : {"1", "2", "3"})
		EXPECT_EQ(put(dbp, "k", d), 0);
	EXPECT_EQ(put(dbp, "z", "last"), 0);
	Item key("k");
	EXPECT_EQ(dbp->del(dbp, nullptr, &key.d, 0), 0);
	EXPECT_EQ(items(dbp), (Pairs{{"z", "last"}}));
	// am_del counts one per entry it marks, so 3 shows that no duplicate was missed and that none
	// was deleted twice.
	EXPECT_EQ(stores()[dbp].dels, 3);
	fakeam::close_fake(dbp);
}

TEST(CursorLayer, AFailedGetLeavesTheCursorWhereItWas)
{
	LayerEnv e;
	DB *dbp = fakeam::open_fake(e.e());
	EXPECT_EQ(put(dbp, "a", "1"), 0);
	EXPECT_EQ(put(dbp, "b", "2"), 0);
	DBC *dbc = nullptr;
	ASSERT_EQ(dbp->cursor(dbp, nullptr, &dbc, 0), 0);
	Item k, d;
	// A new cursor has no position, so DB_CURRENT is refused with EINVAL and a message. That
	// differs from the DB_KEYEMPTY which am_get gives for a deleted current item.
	EXPECT_EQ(dbc->get(dbc, &k.d, &d.d, DB_CURRENT), EINVAL);
	EXPECT_TRUE(e.cap.has_error(
	    "Cursor position must be set before performing this operation"));
	ASSERT_EQ(dbc->get(dbc, &k.d, &d.d, DB_FIRST), 0);
	EXPECT_EQ(k.str() + d.str(), "a1");
	ASSERT_EQ(dbc->get(dbc, &k.d, &d.d, DB_NEXT), 0);
	EXPECT_EQ(k.str() + d.str(), "b2");
	// The cursor is at index 1 of two items, so the search reaches index 2 and am_get returns
	// DB_NOTFOUND before position() stores anything. The DB_CURRENT below must therefore still see
	// "b".
	EXPECT_EQ(dbc->get(dbc, &k.d, &d.d, DB_NEXT), DB_NOTFOUND);
	ASSERT_EQ(dbc->get(dbc, &k.d, &d.d, DB_CURRENT), 0);
	EXPECT_EQ(k.str() + d.str(), "b2");

	// Duplicates: with the position, and without it (not positioned).
	DBC *same = nullptr, *fresh = nullptr;
	ASSERT_EQ(dbc->dup(dbc, &same, DB_POSITION), 0);
	ASSERT_EQ(dbc->dup(dbc, &fresh, 0), 0);
	// Starts at a value that neither comparison below expects, so a cmp that returned 0 without
	// writing its result would be noticed.
	int cmp = -1;
	EXPECT_EQ(dbc->cmp(dbc, same, &cmp, 0), 0);
	EXPECT_EQ(cmp, 0);
	EXPECT_EQ(fresh->get(fresh, &k.d, &d.d, DB_CURRENT), EINVAL);
	// Moves just the copy, to index 0, while dbc stays at index 1. The comparison after it
	// therefore gives 1, which also shows that the two cursors do not share a position.
	ASSERT_EQ(same->get(same, &k.d, &d.d, DB_PREV), 0);
	EXPECT_EQ(dbc->cmp(dbc, same, &cmp, 0), 0);
	EXPECT_EQ(cmp, 1);
	db_recno_t count = 0;
	// Counting duplicates needs a current item, so the copy made without a position is refused
	// here as it was for DB_CURRENT.
	EXPECT_EQ(fresh->count(fresh, &count, 0), EINVAL);

	EXPECT_EQ(same->close(same), 0);
	EXPECT_EQ(fresh->close(fresh), 0);
	EXPECT_EQ(dbc->close(dbc), 0);
	// Closing puts a cursor on its handle's free queue and does not free it, so the second close
	// can still recognise the cursor and report the mistake.
	EXPECT_EQ(dbc->close(dbc), EINVAL);
	EXPECT_TRUE(e.cap.has_error("Closing already-closed cursor"));
	// A closed cursor is reused for the next cursor of its type.
	DBC *again = nullptr;
	ASSERT_EQ(dbp->cursor(dbp, nullptr, &again, 0), 0);
	// A reused cursor must not inherit the position of its former user. The fake access method
	// takes a nonzero pgno to mean "positioned", so a stale one would make DB_NEXT start in the
	// middle.
	EXPECT_EQ(again->internal->pgno, PGNO_INVALID);
	EXPECT_EQ(again->close(again), 0);
	fakeam::close_fake(dbp);
}

TEST(CursorLayer, ClosingAHandleClosesItsOpenCursors)
{
	LayerEnv e;
	DB *dbp = fakeam::open_fake(e.e());
	EXPECT_EQ(put(dbp, "a", "1"), 0);
	DBC *c1 = nullptr, *c2 = nullptr;
	ASSERT_EQ(dbp->cursor(dbp, nullptr, &c1, 0), 0);
	ASSERT_EQ(dbp->cursor(dbp, nullptr, &c2, 0), 0);
	Item k, d;
	// One cursor is positioned and the other is not, so the handle's close meets both states.
	// Neither pointer may be used after that close.
	ASSERT_EQ(c1->get(c1, &k.d, &d.d, DB_FIRST), 0);
	// The handle's close takes both cursors down (ASan checks the rest).
	fakeam::close_fake(dbp);
}

namespace {

// Bulk buffers written as the cursor layer reads them.
struct BulkBuffer {
	// Offset and length of each item in the order added, with offsets counted from the start of
	// the buffer. done() appends the terminator.
	std::vector<uint32_t> words;
	std::string bytes;
	std::vector<uint8_t> buf;
	DBT d;

	void add(const std::string &item)
	{
		words.push_back((uint32_t)bytes.size());
		words.push_back((uint32_t)item.size());
		bytes += item;
	}
	// Item bytes go to the front of the buffer and the words run backwards from its end. With ulen
	// 1024 and the single item "x", offset 0 is at byte 1020, length 1 at 1016 and the terminator
	// at 1012. The bytes and four times the number of words must fit in ulen together. Call it
	// once per buffer, since it adds a terminator each time.
	DBT *done(uint32_t ulen = 1024)
	{
		words.push_back(UINT32_MAX);
		buf.assign(ulen, 0);
		memcpy(buf.data(), bytes.data(), bytes.size());
		for (size_t i = 0; i < words.size(); i++)
			memcpy(buf.data() + ulen - 4 * (i + 1), &words[i], 4);
		memset(&d, 0, sizeof(d));
		// The DBT points into buf, so the BulkBuffer has to outlive every use of the returned
		// pointer.
		d.data = buf.data();
		d.ulen = d.size = ulen;
		d.flags = DB_DBT_BULK | DB_DBT_USERMEM;
		return &d;
	}
};

}  // namespace

TEST(CursorLayer, BulkPutStopsAtTheShorterListAndCounts)
{
	LayerEnv e;
	DB *dbp = fakeam::open_fake(e.e());
	BulkBuffer keys, data;
	for (const char *k : {"k1", "k2", "k3"})
		keys.add(k);
	for (const char *d : {"d1", "d2"})
		data.add(d);
	// The pointer is kept because the put reports the number of items it handled in doff of the
	// key DBT. Three keys against two data items give 2, and "k3" is not stored.
	DBT *kd = keys.done();
	ASSERT_EQ(dbp->put(dbp, nullptr, kd, data.done(), DB_MULTIPLE), 0);
	EXPECT_EQ(kd->doff, 2u);
	EXPECT_EQ(items(dbp), (Pairs{{"k1", "d1"}, {"k2", "d2"}}));

	// Keys and data alternate in one list here, so the data argument of the put is null. The four
	// strings make two pairs, which is why doff is 2 and not 4.
	BulkBuffer pairs;
	for (const char *s : {"p1", "v1", "p2", "v2"})
		pairs.add(s);
	// A key/data list is (key off, key len, data off, data len) groups.
	DBT *pd = pairs.done();
	ASSERT_EQ(dbp->put(dbp, nullptr, pd, nullptr, DB_MULTIPLE_KEY), 0);
	EXPECT_EQ(pd->doff, 2u);
	EXPECT_EQ(get(dbp, "p2"), "v2");

	BulkBuffer dels;
	dels.add("k1");
	dels.add("p1");
	DBT *dd = dels.done();
	ASSERT_EQ(dbp->del(dbp, nullptr, dd, DB_MULTIPLE), 0);
	EXPECT_EQ(dd->doff, 2u);
	EXPECT_EQ(items(dbp), (Pairs{{"k2", "d2"}, {"p2", "v2"}}));

	// A list whose terminator is missing is refused, not read past.
	BulkBuffer bad;
	bad.add("x");
	DBT *bd = bad.done(1024);
	// Wipes the valid list that done() built; the last two words are then set by hand.
	memset(bd->data, 0xff, 1024);
	Item one("d");
	BulkBuffer onedata;
	onedata.add("d");
	// Words are read from the end down, so the second element, 10, is the offset and the first,
	// 5000, is the length. The item would end at 5010, well past the 1024 bytes of the buffer.
	uint32_t huge[2] = {5000, 10};
	memcpy((uint8_t *)bd->data + 1024 - 8, huge, 8);
	EXPECT_EQ(dbp->put(dbp, nullptr, bd, onedata.done(), DB_MULTIPLE),
	    EINVAL);
	EXPECT_TRUE(e.cap.has_error("bulk buffer item lies outside the buffer"));
	fakeam::close_fake(dbp);
}

// Calls the merge helper directly, without a stored item. A partial item replaces dlen bytes at
// doff of the old data with its own size bytes.
TEST(CursorLayer, PartialItemsMergeIntoTheOldOne)
{
	LayerEnv e;
	DB *dbp = fakeam::open_fake(e.e());
	DBT old, part, merged;
	memset(&old, 0, sizeof(old));
	memset(&part, 0, sizeof(part));
	old.data = (void *)"abcde";
	old.size = 5;
	part.data = (void *)"XYZ";
	part.size = 3;
	part.doff = 10;
	part.flags = DB_DBT_PARTIAL;
	ASSERT_EQ(__dbc_merge_partial(dbp, &old, &part, &merged), 0);
	// Writing 3 bytes at offset 10 of a 5-byte item gives 13 bytes, with bytes 5 to 9 filled with
	// zeros. The length is passed explicitly because a plain C string would end at the first of
	// those zeros.
	EXPECT_EQ(std::string((char *)merged.data, merged.size),
	    std::string("abcde\0\0\0\0\0XYZ", 13));
	// The merge allocates the result and the caller frees it, here before merged is filled again.
	__os_free(e.env(), merged.data);
	// Replacing 2 bytes at offset 1 by 3 keeps the tail after them.
	part.doff = 1;
	part.dlen = 2;
	// 5 old bytes, less the 2 replaced, plus the 3 new ones, make 6: "a", "XYZ" and "de".
	EXPECT_EQ(__dbc_partial_size(5, &part), 6u);
	ASSERT_EQ(__dbc_merge_partial(dbp, &old, &part, &merged), 0);
	EXPECT_EQ(std::string((char *)merged.data, merged.size), "aXYZde");
	__os_free(e.env(), merged.data);
	fakeam::close_fake(dbp);
}

namespace {

// Secondary key: the first byte of the data; data starting with '-'
// yields no key.
int
first_byte(DB *, const DBT *, const DBT *data, DBT *skey)
{
	// Empty data is tested first, so the first byte is not read when there is none.
	if (data->size == 0 || ((const char *)data->data)[0] == '-')
		return DB_DONOTINDEX;
	memset(skey, 0, sizeof(*skey));
	// The key points into the primary's data and is not a copy. The flags stay zero, so the layer
	// is not told to free it.
	skey->data = data->data;
	skey->size = 1;
	return 0;
}

// Secondary keys: every byte of the data, as a key array the callback
// allocates (so the layer frees it).
int
every_byte(DB *, const DBT *, const DBT *data, DBT *skey)
{
	// calloc leaves the flags of the elements zero. They point into the record's data, so the
	// array itself is the one thing to free.
	DBT *keys = (DBT *)calloc(data->size, sizeof(DBT));
	for (uint32_t i = 0; i < data->size; i++) {
		keys[i].data = (uint8_t *)data->data + i;
		keys[i].size = 1;
	}
	memset(skey, 0, sizeof(*skey));
	skey->data = keys;
	// For a key array, size is the number of DBTs and not a number of bytes: data "ab" gives 2.
	skey->size = data->size;
	skey->flags = DB_DBT_KEY_ARRAY | DB_DBT_APP_ALLOCATED;
	return 0;
}

// A primary and a secondary already associated, sharing one environment. Without DB_DUP in sflags,
// the secondary accepts one primary record per secondary key.
struct Indexed {
	// Declared first, so it is destroyed last, after the destructor body has closed both handles.
	LayerEnv e;
	DB *p;
	DB *s;
	Indexed(uint32_t sflags = 0,
	    int (*cb)(DB *, const DBT *, const DBT *, DBT *) = first_byte)
	{
		p = fakeam::open_fake(e.e());
		// The secondary is opened without cursors and seeded after associate, so its cursors are
		// made on a handle that is already a secondary.
		s = fakeam::open_fake(e.e(), sflags, false);
		EXPECT_EQ(p->associate(p, nullptr, s, cb, 0), 0);
		fakeam::seed(s);
	}
	~Indexed()
	{
		// The secondary goes first. Closing a primary under a secondary that has open cursors
		// returns EINVAL, as ClosingAPrimaryDetachesItsSecondaries shows.
		fakeam::close_fake(s);
		fakeam::close_fake(p);
	}
};

}  // namespace

TEST(CursorLayer, SecondaryKeysFollowThePrimaryRecord)
{
	Indexed x;
	EXPECT_EQ(put(x.p, "p1", "xa"), 0);
	EXPECT_EQ(items(x.s), (Pairs{{"x", "p1"}}));
	// The counters, unlike the items, also reveal a delete followed by an identical put, which
	// would leave the contents looking untouched.
	int puts = stores()[x.s].puts, dels = stores()[x.s].dels;
	// The same secondary key: nothing is written to the secondary.
	EXPECT_EQ(put(x.p, "p1", "xb"), 0);
	EXPECT_EQ(stores()[x.s].puts, puts);
	EXPECT_EQ(stores()[x.s].dels, dels);
	// A new key replaces the old one.
	EXPECT_EQ(put(x.p, "p1", "yb"), 0);
	EXPECT_EQ(items(x.s), (Pairs{{"y", "p1"}}));
	// DB_NOOVERWRITE on an existing key touches no secondary.
	puts = stores()[x.s].puts;
	EXPECT_EQ(put(x.p, "p1", "zz", DB_NOOVERWRITE), DB_KEYEXIST);
	EXPECT_EQ(stores()[x.s].puts, puts);
	// A get through the secondary returns the primary's data.
	EXPECT_EQ(get(x.s, "y"), "yb");
	Item sk("y"), pk, d;
	// pget returns all three parts: secondary key "y" leads to primary key "p1", and that to the
	// data "yb".
	ASSERT_EQ(x.s->pget(x.s, nullptr, &sk.d, &pk.d, &d.d, 0), 0);
	EXPECT_EQ(pk.str() + "=" + d.str(), "p1=yb");
	// No key for the new data: the old entry goes, none is written.
	EXPECT_EQ(put(x.p, "p1", "-none"), 0);
	EXPECT_TRUE(items(x.s).empty());
	// A second record with an existing key of a secondary without
	// duplicates is refused.
	EXPECT_EQ(put(x.p, "p1", "qa"), 0);
	// "qa" and "qb" both yield the key "q", but for different primary keys, and this secondary was
	// opened without DB_DUP.
	EXPECT_EQ(put(x.p, "p2", "qb"), EINVAL);
	EXPECT_TRUE(x.e.cap.has_error("Put results in a non-unique secondary "
	    "key in an index not configured to support duplicates"));
	// Puts on the secondary itself are refused.
	EXPECT_EQ(put(x.s, "q", "p1"), EINVAL);
	EXPECT_TRUE(x.e.cap.has_error("DB->put forbidden on secondary indices"));
}

TEST(CursorLayer, DeletesKeepSecondariesInStep)
{
	// DB_DUP is needed because "xa" and "xb" both index under "x".
	Indexed x(DB_DUP);
	EXPECT_EQ(put(x.p, "p1", "xa"), 0);
	EXPECT_EQ(put(x.p, "p2", "xb"), 0);
	EXPECT_EQ(put(x.p, "p3", "ya"), 0);
	Item k("p3");
	EXPECT_EQ(x.p->del(x.p, nullptr, &k.d, 0), 0);
	EXPECT_EQ(items(x.s), (Pairs{{"x", "p1"}, {"x", "p2"}}));
	// A delete through a secondary cursor deletes the primary record.
	DBC *sc = nullptr;
	ASSERT_EQ(x.s->cursor(x.s, nullptr, &sc, 0), 0);
	Item sk("x"), d;
	ASSERT_EQ(sc->get(sc, &sk.d, &d.d, DB_SET), 0);
	// A secondary stores primary keys, yet the get hands back the primary's data. Duplicates keep
	// insertion order, so the cursor is on the entry for "p1".
	EXPECT_EQ(d.str(), "xa");
	EXPECT_EQ(sc->del(sc, 0), 0);
	EXPECT_EQ(sc->close(sc), 0);
	EXPECT_EQ(items(x.p), (Pairs{{"p2", "xb"}}));
	EXPECT_EQ(items(x.s), (Pairs{{"x", "p2"}}));
	// A secondary entry whose primary record is missing is reported.
	stores()[x.s].items.push_back({"z", "gone", false});
	// The entry was pushed straight into the store, so no primary record "gone" exists. "z" sorts
	// after the remaining keys, which keeps the vector in order.
	EXPECT_EQ(get(x.s, "z"), "#" + std::to_string(DB_SECONDARY_BAD));
	EXPECT_TRUE(x.e.cap.has_error("unnamed"));
}

TEST(CursorLayer, MultiKeySecondariesWriteEachKeyAndRefuseRepeats)
{
	Indexed x(DB_DUP, every_byte);
	EXPECT_EQ(put(x.p, "p1", "ab"), 0);
	EXPECT_EQ(items(x.s), (Pairs{{"a", "p1"}, {"b", "p1"}}));
	// One pair exists already; the other key is still written.
	EXPECT_EQ(put(x.p, "p1", "bc"), 0);
	// The old keys are a and b, the new ones b and c: a is removed, b stays and c is added.
	EXPECT_EQ(items(x.s), (Pairs{{"b", "p1"}, {"c", "p1"}}));
	// Keys that repeat within one result fail the write, not the process.
	EXPECT_EQ(put(x.p, "p2", "dd"), EINVAL);
	EXPECT_TRUE(x.e.cap.has_error("Secondary key callback returned a key "
	    "array that holds the same key twice"));
	// The failed put must not leave the primary record behind without its secondary entries.
	EXPECT_EQ(get(x.p, "p2"), "#" + std::to_string(DB_NOTFOUND));
	Item k("p1");
	EXPECT_EQ(x.p->del(x.p, nullptr, &k.d, 0), 0);
	EXPECT_TRUE(items(x.s).empty());
}

namespace {

// Nullify: data "xN" becomes "-N" (no secondary key any more).
int
nullify(DB *, const DBT *, DBT *data, const DBT *, int *changed)
{
	((char *)data->data)[0] = '-';
	*changed = 1;
	// The data was edited in place and *changed tells the layer to write it back. "x1" becomes
	// "-1", for which first_byte yields no key, so its secondary entry goes as well.
	return 0;
}

int
nullify_nothing(DB *, const DBT *, DBT *, const DBT *, int *changed)
{
	*changed = 0;
	// With *changed at 0 the record is left as it was, still holding the key that is being deleted
	// from the foreign database.
	return 0;
}

// Adds a foreign database whose keys restrict what the secondary may hold. Records p1 and p2 refer
// to "x" and p3 to "y"; action says what deleting a foreign key does to its referrers.
struct Foreign : Indexed {
	DB *f;
	explicit Foreign(uint32_t action,
	    int (*cb)(DB *, const DBT *, DBT *, const DBT *, int *) = nullptr)
	    : Indexed(DB_DUP)
	{
		f = fakeam::open_fake(e.e());
		// The foreign keys have to be there before the primary puts below, since a put whose
		// secondary key is absent from f is refused.
		EXPECT_EQ(put(f, "x", "fx"), 0);
		EXPECT_EQ(put(f, "y", "fy"), 0);
		EXPECT_EQ(f->associate_foreign(f, s, cb, action), 0);
		EXPECT_EQ(put(p, "p1", "x1"), 0);
		EXPECT_EQ(put(p, "p2", "x2"), 0);
		EXPECT_EQ(put(p, "p3", "y3"), 0);
	}
	// Runs before the base destructor, so the order of closing is f, s, p and then the
	// environment.
	~Foreign() { fakeam::close_fake(f); }
	int del_foreign(const char *key)
	{
		Item k(key);
		return f->del(f, nullptr, &k.d, 0);
	}
};

}  // namespace

TEST(CursorLayer, ForeignKeysMustExistAndAbortRefusesTheDelete)
{
	Foreign x(DB_FOREIGN_ABORT);
	// "zq" yields the secondary key "z", which f does not hold. The get after it checks that the
	// primary was not written either.
	EXPECT_EQ(put(x.p, "p4", "zq"), DB_FOREIGN_CONFLICT);
	EXPECT_EQ(get(x.p, "p4"), "#" + std::to_string(DB_NOTFOUND));
	EXPECT_EQ(x.del_foreign("x"), DB_FOREIGN_CONFLICT);
	EXPECT_EQ(get(x.f, "x"), "fx");
	EXPECT_EQ(items(x.p).size(), 3u);
}

TEST(CursorLayer, ForeignCascadeDeletesEveryReferrer)
{
	Foreign x(DB_FOREIGN_CASCADE);
	// The delete travels from f through the secondary to p1 and p2 in the primary, and their
	// entries leave the secondary too. p3 refers to "y" and is untouched.
	EXPECT_EQ(x.del_foreign("x"), 0);
	EXPECT_EQ(items(x.p), (Pairs{{"p3", "y3"}}));
	EXPECT_EQ(items(x.s), (Pairs{{"y", "p3"}}));
	EXPECT_EQ(get(x.f, "x"), "#" + std::to_string(DB_NOTFOUND));
}

TEST(CursorLayer, ForeignNullifyRewritesTheReferrers)
{
	{
		// The inner blocks close one set of databases and its environment before the next is
		// built.
		Foreign x(DB_FOREIGN_NULLIFY, nullify);
		EXPECT_EQ(x.del_foreign("x"), 0);
		EXPECT_EQ(items(x.p),
		    (Pairs{{"p1", "-1"}, {"p2", "-2"}, {"p3", "y3"}}));
		EXPECT_EQ(items(x.s), (Pairs{{"y", "p3"}}));
	}
	{
		Foreign x(DB_FOREIGN_NULLIFY, nullify_nothing);
		// The foreign delete succeeds even though the callback changed no referrer.
		EXPECT_EQ(x.del_foreign("x"), 0);
		EXPECT_EQ(items(x.p),
		    (Pairs{{"p1", "x1"}, {"p2", "x2"}, {"p3", "y3"}}));
	}
}

namespace {

struct MessageCase {
	const char *what;
	// Receives the primary, its secondary and an open, unpositioned cursor on the primary.
	// std::function is needed because some of the lambdas capture handles of the test.
	std::function<int(DB *, DB *, DBC *)> call;
	int ret;
	const char *message;
};

}  // namespace

TEST(CursorLayer, EntryPointsRefuseBadArgumentsWithTheirMessages)
{
	Indexed x;
	DB *p = x.p;
	DB *unopened = nullptr;
	ASSERT_EQ(db_create(&unopened, x.e.e(), 0), 0);
	DB *dupsort = fakeam::open_fake(x.e.e(), DB_DUP | DB_DUPSORT);
	DB *other = fakeam::open_fake(x.e.e());
	DBC *dbc = nullptr;
	// Shared by the cases and never positioned by them; the DB_CURRENT case depends on that.
	ASSERT_EQ(p->cursor(p, nullptr, &dbc, 0), 0);
	// Static storage lets the lambdas without captures name the buffer.
	static uint8_t buf[2048];

	const MessageCase cases[] = {
	    {"get before open", [&](DB *, DB *, DBC *) {
		    Item k("a"), d;
		    return unopened->get(unopened, nullptr, &k.d, &d.d, 0);
	    }, EINVAL, "DB->get: method not permitted before handle's open "
		"method"},
	    {"bulk put with a put code", [](DB *pp, DB *, DBC *) {
		    BulkBuffer kb, db;
		    kb.add("a");
		    db.add("b");
		    return pp->put(pp, nullptr, kb.done(), db.done(),
			DB_MULTIPLE | DB_NOOVERWRITE);
	    }, EINVAL, "DB->put: DB_MULTIPLE(_KEY) can only be combined with "
		"DB_OVERWRITE_DUP"},
	    {"bulk put without a bulk key", [](DB *pp, DB *, DBC *) {
		    Item k("a"), d("b");
		    return pp->put(pp, nullptr, &k.d, &d.d, DB_MULTIPLE_KEY);
	    }, EINVAL, "DB->put with DB_MULTIPLE(_KEY) requires a bulk key "
		"buffer"},
	    {"two memory flags", [](DB *pp, DB *, DBC *) {
		    Item k("a", DB_DBT_MALLOC | DB_DBT_USERMEM), d("b");
		    return pp->put(pp, nullptr, &k.d, &d.d, 0);
	    }, EINVAL, "illegal flag combination specified to key"},
	    {"bulk and partial", [](DB *pp, DB *, DBC *) {
		    Item k("a", DB_DBT_BULK | DB_DBT_PARTIAL), d("b");
		    return pp->put(pp, nullptr, &k.d, &d.d, 0);
	    }, EINVAL, "Bulk and partial operations cannot be combined on key "
		"DBT"},
	    {"read-only put", [](DB *pp, DB *, DBC *) {
		    // The flag is cleared again before returning, because later cases and the put after
		    // the loop use the same handle.
		    F_SET(pp, DB_AM_RDONLY);
		    int ret = put(pp, "a", "b");
		    F_CLR(pp, DB_AM_RDONLY);
		    return ret;
	    }, EACCES, "DB->put: attempt to modify a read-only database"},
	    {"bulk get buffer not aligned", [](DB *pp, DB *, DBC *) {
		    // Lowered from 4096 so that 1536 is large enough and fails just for not being a
		    // multiple of 1024. It is not restored: the 2048-byte bulk get at the end of the test
		    // needs the small page size.
		    pp->page_size = 1024;
		    Item k("a"), d;
		    d.d.data = buf;
		    d.d.ulen = 1536;
		    d.d.flags = DB_DBT_USERMEM;
		    return pp->get(pp, nullptr, &k.d, &d.d, DB_MULTIPLE);
	    }, EINVAL, "DB_MULTIPLE buffers must be aligned, at least page size "
		"and multiples of 1KB"},
	    {"consume with read-uncommitted", [](DB *pp, DB *, DBC *) {
		    Item k("a"), d;
		    return pp->get(pp, nullptr, &k.d, &d.d,
			DB_CONSUME | DB_READ_UNCOMMITTED);
	    }, EINVAL, "DB_READ_UNCOMMITTED is not supported with DB_CONSUME or "
		"DB_CONSUME_WAIT"},
	    {"consume with read-committed", [](DB *pp, DB *, DBC *) {
		    Item k("a"), d;
		    return pp->get(pp, nullptr, &k.d, &d.d,
			DB_CONSUME | DB_READ_COMMITTED);
	    }, EINVAL, "DB_READ_COMMITTED is not supported with DB_CONSUME or "
		"DB_CONSUME_WAIT"},
	    {"bulk delete without bulk key", [](DB *pp, DB *, DBC *) {
		    Item k("a");
		    return pp->del(pp, nullptr, &k.d, DB_MULTIPLE);
	    }, EINVAL, "DB->del with DB_MULTIPLE(_KEY) requires multiple key "
		"records"},
	    {"pget on a primary", [](DB *pp, DB *, DBC *) {
		    Item k("a"), pk, d;
		    return pp->pget(pp, nullptr, &k.d, &pk.d, &d.d, 0);
	    }, EINVAL, "DB->pget may only be used on secondary indices"},
	    {"primary with duplicates", [&](DB *, DB *, DBC *) {
		    DB *sec = fakeam::open_fake(x.e.e(), 0, false);
		    int ret = dupsort->associate(dupsort, nullptr, sec,
			first_byte, 0);
		    fakeam::close_fake(sec);
		    return ret;
	    }, EINVAL, "Primary databases may not be configured with "
		"duplicates"},
	    {"re-associated secondary", [](DB *pp, DB *ss, DBC *) {
		    return pp->associate(pp, nullptr, ss, first_byte, 0);
	    }, EINVAL, "Secondary index handles may not be re-associated"},
	    {"nullify without callback", [&](DB *, DB *ss, DBC *) {
		    return other->associate_foreign(other, ss, nullptr,
			DB_FOREIGN_NULLIFY);
	    }, EINVAL, "When specifying a delete action of nullify, a callback "
		"function needs to be configured"},
	    {"cursor write lock outside CDS", [](DB *pp, DB *, DBC *) {
		    DBC *c = nullptr;
		    return pp->cursor(pp, nullptr, &c, DB_WRITECURSOR);
	    }, EINVAL, "illegal flag specified to DB->cursor"},
	    {"cursor put current unpositioned", [](DB *, DB *, DBC *c) {
		    Item k, d("v");
		    return c->put(c, &k.d, &d.d, DB_CURRENT);
	    }, EINVAL, "Cursor position must be set before performing this "
		"operation"},
	    {"cursor put after on sorted duplicates", [&](DB *, DB *, DBC *) {
		    DBC *c = nullptr;
		    EXPECT_EQ(dupsort->cursor(dupsort, nullptr, &c, 0), 0);
		    Item k("a"), d("v");
		    // Sorted duplicates fix where an item belongs, so placing one after the cursor is
		    // refused. The cursor has no position either, but the expected message is the one
		    // about the flag.
		    int ret = c->put(c, &k.d, &d.d, DB_AFTER);
		    EXPECT_EQ(c->close(c), 0);
		    return ret;
	    }, EINVAL, "illegal flag specified to DBcursor->put"},
	    {"cursor delete consume on a B-tree", [](DB *, DB *, DBC *c) {
		    return c->del(c, DB_CONSUME);
	    }, EINVAL, "illegal flag specified to DBC->del"},
	    {"cursor bulk get backwards", [](DB *, DB *, DBC *c) {
		    Item k, d;
		    d.d.data = buf;
		    // 2048 bytes suit the page size of 1024 set by an earlier case, so the direction of
		    // the read is what gets refused.
		    d.d.ulen = sizeof(buf);
		    d.d.flags = DB_DBT_USERMEM;
		    return c->get(c, &k.d, &d.d, DB_PREV | DB_MULTIPLE);
	    }, EINVAL, "illegal flag combination specified to DBcursor->get"},
	    {"cursor pget on a primary", [](DB *, DB *, DBC *c) {
		    Item k, pk, d;
		    return c->pget(c, &k.d, &pk.d, &d.d, DB_FIRST);
	    }, EINVAL, "DBcursor->pget may only be used on secondary indices"},
	    {"secondary pget range without a primary key",
	     [](DB *, DB *ss, DBC *) {
		    DBC *c = nullptr;
		    EXPECT_EQ(ss->cursor(ss, nullptr, &c, 0), 0);
		    Item k("a"), d;
		    int ret = c->pget(c, &k.d, nullptr, &d.d,
			DB_GET_BOTH_RANGE);
		    EXPECT_EQ(c->close(c), 0);
		    return ret;
	    }, EINVAL, "DB_GET_BOTH_RANGE requires both a secondary and a "
		"primary key"},
	    {"cursor put on a secondary", [](DB *, DB *ss, DBC *) {
		    DBC *c = nullptr;
		    EXPECT_EQ(ss->cursor(ss, nullptr, &c, 0), 0);
		    Item k("a"), d("v");
		    int ret = c->put(c, &k.d, &d.d, DB_KEYLAST);
		    EXPECT_EQ(c->close(c), 0);
		    return ret;
	    }, EINVAL, "DBcursor->put forbidden on secondary indices"},
	    {"cmp of two handles", [&](DB *, DB *, DBC *c) {
		    DBC *o = nullptr;
		    EXPECT_EQ(other->cursor(other, nullptr, &o, 0), 0);
		    int r = 0;
		    int ret = c->cmp(c, o, &r, 0);
		    EXPECT_EQ(o->close(o), 0);
		    return ret;
	    }, EINVAL, "DBcursor->cmp both cursors must refer to the same "
		"database."},
	    {"dup with a bad flag", [](DB *, DB *, DBC *c) {
		    DBC *n = nullptr;
		    return c->dup(c, &n, DB_FIRST);
	    }, EINVAL, "illegal flag specified to DBcursor->dup"},
	};
	for (const MessageCase &c : cases) {
		SCOPED_TRACE(c.what);
		// Without this, a message left by an earlier case could satisfy the check of a later one.
		x.e.cap.errors.clear();
		EXPECT_EQ(c.call(p, x.s, dbc), c.ret);
		EXPECT_TRUE(x.e.cap.has_error(c.message)) <<
		    x.e.cap.all_errors();
	}
	// The refused calls changed nothing: a put at the end still works.
	Item k("a"), d("v");
	// Key "a" is new here: the earlier puts of it were refused, including the one on the read-only
	// handle.
	EXPECT_EQ(dbc->put(dbc, &k.d, &d.d, DB_KEYLAST), 0);
	EXPECT_EQ(dbc->close(dbc), 0);
	// A bulk get with a page-size multiple passes its checks.
	Item gk("a"), gd;
	gd.d.data = buf;
	gd.d.ulen = 2048;
	gd.d.flags = DB_DBT_USERMEM;
	EXPECT_EQ(p->get(p, nullptr, &gk.d, &gd.d, DB_MULTIPLE), 0);
	fakeam::close_fake(other);
	fakeam::close_fake(dupsort);
	// This handle was never opened but still has to be closed, and before x goes out of scope,
	// since x owns the environment.
	EXPECT_EQ(unopened->close(unopened, 0), 0);
}

TEST(CursorLayer, ClosingAPrimaryDetachesItsSecondaries)
{
	LayerEnv e;
	DB *p = fakeam::open_fake(e.e());
	DB *s = fakeam::open_fake(e.e(), 0, false);
	// Taken before associate, so that the check further down can show the secondary has its own
	// close function back after being detached.
	int (*own_close)(DB *, uint32_t) = s->close;
	ASSERT_EQ(p->associate(p, nullptr, s, first_byte, 0), 0);
	fakeam::seed(s);
	EXPECT_EQ(put(p, "p1", "xa"), 0);
	DBC *sc = nullptr;
	ASSERT_EQ(s->cursor(s, nullptr, &sc, 0), 0);
	// The primary still closes; the secondary with an open cursor is
	// detached, and the close reports the unsafe order.
	stores().erase(p);
	// Called directly because close_fake expects 0; for the same reason the store entry is erased
	// by hand. The handle is gone despite the error and must not be used again.
	EXPECT_EQ(p->close(p, 0), EINVAL);
	EXPECT_TRUE(e.cap.has_error("Closing a primary DB while a secondary "
	    "DB has active cursors is unsafe"));
	EXPECT_FALSE(F_ISSET(s, DB_AM_SECONDARY));
	EXPECT_EQ(s->close, own_close);
	EXPECT_EQ(s->primary, nullptr);
	// The cursor outlives the primary and can still be closed normally. With it gone, the detached
	// secondary closes with 0 like any plain handle.
	EXPECT_EQ(sc->close(sc), 0);
	fakeam::close_fake(s);
}
