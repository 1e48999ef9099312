// DB->upgrade through the public call.  The old files are built here byte
// by byte from the old layouts: B-tree files of versions 6 and 7 whose
// duplicates live on chains of duplicate pages (converted, then opened and
// read by the current code), queue and hash metadata of the old versions,
// a current file left byte-identical, the refusals, and the rerun of an
// upgrade that stopped in the middle of its page pass.
#include "db_test_util.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

using namespace dbtest;

namespace {

const uint32_t PGSIZE = 512;

using kvtest::read_file;

uint32_t
u32(const std::string &f, size_t off)
{
	uint32_t v;
	memcpy(&v, f.data() + off, 4);
	return v;
}

void
put32(std::string &f, size_t off, uint32_t v)
{
	memcpy(&f[off], &v, 4);
}

// A page of the file image: header fields and items placed downward from
// the page end with their index slots after the 26-byte header.
struct PageImage {
	std::string bytes = std::string(PGSIZE, '\0');
	uint16_t hoff = PGSIZE, n = 0;

	PageImage(uint32_t pgno, uint8_t type, uint32_t prev = 0,
	    uint32_t next = 0, uint8_t level = 1)
	{
		put32(bytes, 8, pgno);
		put32(bytes, 12, prev);
		put32(bytes, 16, next);
		bytes[24] = (char)level;
		bytes[25] = (char)type;
		sync();
	}
	void sync()
	{
		memcpy(&bytes[20], &n, 2);
		memcpy(&bytes[22], &hoff, 2);
	}
	void add(const std::string &item)
	{
		hoff = (uint16_t)(hoff - ((item.size() + 3) & ~3u));
		memcpy(&bytes[hoff], item.data(), item.size());
		memcpy(&bytes[26 + 2 * n], &hoff, 2);
		++n;
		sync();
	}
};

// A B-tree leaf item: u16 length, type, bytes.
std::string
bleaf(const std::string &data, uint8_t type = B_ONPAGE)
{
	std::string s(3, '\0');
	uint16_t len = (uint16_t)data.size();
	memcpy(&s[0], &len, 2);
	s[2] = (char)type;
	return s + data;
}

// A reference to an old chain of duplicate pages.
std::string
dupref(uint32_t pgno)
{
	std::string s(12, '\0');
	s[2] = (char)B_DUPREF;
	put32(s, 4, pgno);
	return s;
}

std::string
dupname(int i)
{
	char b[16];
	snprintf(b, sizeof(b), "d%02d", i);
	return b;
}

// The metadata of a version 6 or 7 B-tree of 512-byte pages with
// duplicates: minkey 2, re_len 0, re_pad 0x20, flags BTREE_META_DUP, and
// in version 6 a non-zero obsolete word.
std::string
old_btree_meta(uint32_t version)
{
	std::string m(PGSIZE, '\0');
	put32(m, 12, DB_BTREEMAGIC);
	put32(m, 16, version);
	put32(m, 20, PGSIZE);
	if (version == 6) {
		put32(m, 24, 0x01010101);	/* the obsolete word */
		put32(m, 28, 2);	/* minkey */
		put32(m, 32, 0);	/* free */
		put32(m, 36, BTREE_META_DUP);
		put32(m, 40, 0);	/* re_len */
		put32(m, 44, 0x20);	/* re_pad */
	} else {
		m[25] = (char)P_BTREE_META;
		put32(m, 28, 0);	/* free */
		put32(m, 32, BTREE_META_DUP);
		memset(&m[36], 0x5a, DB_FILE_ID_SIZE);
		put32(m, 60, 2);	/* minkey */
		put32(m, 64, 0);
		put32(m, 68, 0x20);
		put32(m, 72, 1);	/* root */
	}
	return m;
}

// An old B-tree file: the root leaf (page 1) holds "a" -> "x" and "b"
// with ndups duplicates on a chain of pages from page 2, ten a page.
std::string
old_btree_file(uint32_t version, int ndups)
{
	std::string f = old_btree_meta(version);
	PageImage leaf(1, P_LBTREE);
	leaf.add(bleaf("a"));
	leaf.add(bleaf("x"));
	leaf.add(bleaf("b"));
	leaf.add(dupref(2));
	f += leaf.bytes;
	int pages = (ndups + 9) / 10;
	for (int p = 0; p < pages; ++p) {
		uint32_t pgno = 2 + (uint32_t)p;
		PageImage dup(pgno, P_OLD_DUPLICATE, p == 0 ? 0 : pgno - 1,
		    p + 1 == pages ? 0 : pgno + 1);
		for (int i = p * 10; i < ndups && i < (p + 1) * 10; ++i)
			dup.add(bleaf(dupname(i)));
		f += dup.bytes;
	}
	return f;
}

struct UpgradeEnv {
	PageEnv e;
	std::vector<int> feedback;

	std::string path(const char *name) const
	{
		return e.home.path() + "/" + name;
	}
	int upgrade(const char *name, uint32_t flags)
	{
		DB *dbp = nullptr;
		EXPECT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
		dbp->app_private = this;
		EXPECT_EQ(dbp->set_feedback(dbp, [](DB *d, int op, int pct) {
			EXPECT_EQ(op, DB_FEEDBACK_UPGRADE);
			static_cast<UpgradeEnv *>(d->app_private)
			    ->feedback.push_back(pct);
		}), 0);
		int ret = dbp->upgrade(dbp, name, flags);
		EXPECT_EQ(dbp->close(dbp, 0), 0);
		return ret;
	}
	// Every key and its data items, read by the current code.
	std::multimap<std::string, std::string> read_all(const char *name)
	{
		std::multimap<std::string, std::string> out;
		DB *dbp = nullptr;
		EXPECT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
		EXPECT_EQ(dbp->open(dbp, nullptr, name, nullptr, DB_UNKNOWN,
		    DB_AUTO_COMMIT, 0), 0) << e.cap.all_errors();
		kvtest::walk_pairs(dbp, DB_NEXT, [&](DBC *, const DBT &k,
		    const DBT &d) {
			out.emplace(kvtest::item_bytes(k), kvtest::item_bytes(d));
			return true;
		}, &e.cap);
		EXPECT_EQ(dbp->close(dbp, 0), 0);
		return out;
	}
};

std::multimap<std::string, std::string>
expected_items(int ndups)
{
	std::multimap<std::string, std::string> m{ { "a", "x" } };
	for (int i = 0; i < ndups; ++i)
		m.emplace("b", dupname(i));
	return m;
}

} // namespace

// Versions 6 and 7 end at version 8 with the fields moved, last_pgno the
// last page, the duplicate chains rebuilt as trees (sorted with
// DB_DUPSORT, unsorted without), and the current code reads every item
// of the sorted trees.
TEST(DbUpgrade, OldBtreeConvertedAndRead)
{
	const struct {
		uint32_t version;
		uint32_t flags;
		int ndups;
	} cases[] = {
		{ 6, 0, 25 }, { 6, DB_DUPSORT, 25 }, { 7, 0, 7 },
		{ 7, DB_DUPSORT, 7 }, { 7, DB_DUPSORT, 400 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << "version " << c.version
		    << " flags " << c.flags << " dups " << c.ndups);
		UpgradeEnv u;
		std::string before = old_btree_file(c.version, c.ndups);
		envtest::write_file(u.path("old.db"), before);
		ASSERT_EQ(u.upgrade("old.db", c.flags), 0)
		    << u.e.cap.all_errors();
		std::string f = read_file(u.path("old.db"));
		uint32_t pages = (uint32_t)(f.size() / PGSIZE);
		EXPECT_EQ(f.size() % PGSIZE, 0u);
		EXPECT_EQ(u32(f, 16), 8u);
		EXPECT_EQ((uint8_t)f[25], P_BTREE_META);
		EXPECT_EQ(u32(f, 76), 2u);		/* minkey */
		EXPECT_EQ(u32(f, 80), 0u);		/* re_len */
		EXPECT_EQ(u32(f, 84), 0x20u);		/* re_pad */
		EXPECT_EQ(u32(f, 88), 1u);		/* root */
		EXPECT_EQ(u32(f, 48), BTREE_META_DUP |
		    ((c.flags & DB_DUPSORT) ? BTREE_META_DUPSORT : 0));
		EXPECT_EQ(u32(f, 32), pages - 1);	/* last_pgno */
		EXPECT_EQ(f.substr(36, 12), std::string(12, '\0'));
		EXPECT_NE(f.substr(52, DB_FILE_ID_SIZE),
		    std::string(DB_FILE_ID_SIZE, '\0'));
		// The obsolete word moves along; bytes 24, 26 and 27, which the
		// current format reads as cipher and flags, are cleared.
		if (c.version == 6) {
			EXPECT_EQ(u32(f, 72), 0x01010101u);
		}
		EXPECT_EQ(f[24], 0);
		EXPECT_EQ(f[26], 0);
		EXPECT_EQ(f[27], 0);

		// The leaf's reference names the tree's root.
		uint16_t off;
		memcpy(&off, &f[PGSIZE + 26 + 2 * 3], 2);
		uint32_t root = u32(f, PGSIZE + off + 4);
		int chain = (c.ndups + 9) / 10;
		uint8_t leaf_type = (c.flags & DB_DUPSORT) ? P_DUP_LEAF : P_RECNO_LEAF;
		uint8_t root_type = chain == 1 ? leaf_type :
		    (c.flags & DB_DUPSORT) ? P_IBTREE : P_RECNO_INTERNAL;
		EXPECT_EQ(chain == 1, root == 2u);
		EXPECT_EQ((uint8_t)f[root * PGSIZE + 25], root_type);
		EXPECT_EQ((uint8_t)f[2 * PGSIZE + 25], leaf_type);
		if (chain > 1) {
			EXPECT_EQ(u32(f, root * PGSIZE + 12),
			    (uint32_t)c.ndups);	/* records under the root */

		// Unsorted duplicate trees are read by the recno cursor, which
		// the cursor layer does not serve yet.
		if (c.flags & DB_DUPSORT) {
			EXPECT_EQ(u.read_all("old.db"),
			    expected_items(c.ndups));
		}
		EXPECT_EQ(u.feedback.front(), 0);
		}
		EXPECT_EQ(u.feedback.back(), 100);
	}
}

// A version 7 file without DB_DUPSORT keeps its flags; a current file is
// left byte for byte as it was, with the feedback at 0 and 100.
TEST(DbUpgrade, CurrentFileUnchanged)
{
	UpgradeEnv u;
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, u.e.dbenv.get(), 0), 0);
	ASSERT_EQ(dbp->open(dbp, nullptr, "new.db", nullptr, DB_BTREE,
	    DB_CREATE | DB_AUTO_COMMIT, 0644), 0);
	for (int i = 0; i < 50; ++i) {
		std::string k = "k" + std::to_string(i);
		DBT key = dbt_of(k), data = dbt_of(k);
		ASSERT_EQ(dbp->put(dbp, nullptr, &key, &data, DB_AUTO_COMMIT),
		    0);
	}
	ASSERT_EQ(dbp->close(dbp, 0), 0);
	std::string before = read_file(u.path("new.db"));
	ASSERT_EQ(u.upgrade("new.db", DB_DUPSORT), 0) << u.e.cap.all_errors();
	EXPECT_EQ(read_file(u.path("new.db")), before);
	EXPECT_EQ(u.feedback, (std::vector<int>{ 0, 100 }));
}

// Files the upgrade refuses, each left untouched.
TEST(DbUpgrade, Refusals)
{
	std::string v10 = old_btree_meta(7);
	put32(v10, 16, 10);
	std::string swapped = old_btree_file(7, 3);
	put32(swapped, 12, __builtin_bswap32(DB_BTREEMAGIC));
	std::string ragged = old_btree_file(7, 3);
	ragged += std::string(100, '\0');
	std::string junk(PGSIZE, 'j');
	std::string hash3(PGSIZE, '\0');
	put32(hash3, 12, DB_HASHMAGIC);
	put32(hash3, 16, 3);
	std::string queue5(PGSIZE, '\0');
	put32(queue5, 12, DB_QAMMAGIC);
	put32(queue5, 16, 5);
	const struct {
		const char *what;
		std::string file;
		uint32_t flags;
		int ret;
		const char *msg;
	} cases[] = {
		{ "version 10", v10, 0, DB_OLDVERSION,
		  "f.db: unsupported btree version: 10" },
		{ "swapped magic", swapped, 0, EINVAL,
		  "f.db: DB->upgrade only supported on native byte-order "
		  "systems" },
		{ "ragged size", ragged, 0, EINVAL,
		  "f.db: file size not a multiple of the pagesize" },
		{ "not a database", junk, 0, EINVAL,
		  "f.db: unrecognized file type" },
		{ "hash version 3", hash3, 0, DB_OLDVERSION,
		  "f.db: unsupported hash version: 3" },
		{ "queue version 5", queue5, 0, DB_OLDVERSION,
		  "f.db: unsupported queue version: 5" },
		{ "flag", v10, DB_CREATE, EINVAL,
		  "illegal flag specified to DB->upgrade" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		UpgradeEnv u;
		envtest::write_file(u.path("f.db"), c.file);
		EXPECT_EQ(u.upgrade("f.db", c.flags), c.ret);
		EXPECT_TRUE(u.e.cap.has_error(c.msg)) << u.e.cap.all_errors();
		EXPECT_EQ(read_file(u.path("f.db")), c.file);
	}
	UpgradeEnv u;
	EXPECT_EQ(u.upgrade("missing.db", 0), ENOENT);
	EXPECT_TRUE(u.e.cap.has_error("missing.db"));
}

// A pass that fails on a damaged page leaves the metadata at its old
// version; once the page is mended, a second run finishes the upgrade.
TEST(DbUpgrade, FailedPassRunsAgain)
{
	UpgradeEnv u;
	std::string f = old_btree_file(7, 25);
	// A second leaf (page 5) whose duplicate reference runs off the end
	// of the file: the pass stops there, after page 1 was converted.
	PageImage bad(5, P_LBTREE);
	bad.add(bleaf("c"));
	bad.add(dupref(99));
	f += bad.bytes;
	envtest::write_file(u.path("f.db"), f);
	EXPECT_NE(u.upgrade("f.db", DB_DUPSORT), 0);
	std::string mid = read_file(u.path("f.db"));
	EXPECT_EQ(u32(mid, 16), 7u);
	EXPECT_EQ((uint8_t)mid[2 * PGSIZE + 25], P_DUP_LEAF);

	// Mend page 5: its reference becomes a plain item.
	PageImage good(5, P_LBTREE);
	good.add(bleaf("c"));
	good.add(bleaf("y"));
	memcpy(&mid[5 * PGSIZE], good.bytes.data(), PGSIZE);
	envtest::write_file(u.path("f.db"), mid);
	ASSERT_EQ(u.upgrade("f.db", DB_DUPSORT), 0) << u.e.cap.all_errors();
	std::string done = read_file(u.path("f.db"));
	EXPECT_EQ(u32(done, 16), 8u);
	// The rebuilt tree of the first run is kept, not rebuilt again.
	uint16_t off;
	memcpy(&off, &done[PGSIZE + 26 + 2 * 3], 2);
	uint32_t root = u32(done, PGSIZE + off + 4);
	EXPECT_EQ((uint8_t)done[root * PGSIZE + 25], P_IBTREE);
	EXPECT_EQ(u32(done, root * PGSIZE + 12), 25u);
}

// Queue metadata of versions 1 and 2 ends at version 3.
TEST(DbUpgrade, QueueMetadata)
{
	const struct {
		uint32_t version;
		uint32_t first, cur_source;
		uint32_t want_first, want_cur;
	} cases[] = { { 2, 0, 7, 1, 8 }, { 2, 5, 9, 5, 10 }, { 1, 3, 4, 3, 5 } };
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << "version " << c.version);
		UpgradeEnv u;
		std::string m(PGSIZE, '\0');
		put32(m, 12, DB_QAMMAGIC);
		put32(m, 16, c.version);
		put32(m, 20, PGSIZE);
		m[24] = 0x11;		/* left alone */
		// The queue words: dropped, first, cur source, re_len, re_pad,
		// rec_page; the generic header 56 bytes long in version 1.
		uint32_t base = c.version == 1 ? 56 : 72;
		if (c.version == 1) {
			put32(m, 28, 0);	/* free */
			put32(m, 32, 0x3);	/* flags */
			memset(&m[36], 0x77, DB_FILE_ID_SIZE);
		} else {
			put32(m, 48, 0x3);
			memset(&m[52], 0x77, DB_FILE_ID_SIZE);
		}
		put32(m, base + 0, 0xdead);
		put32(m, base + 4, c.first);
		put32(m, base + 8, c.cur_source);
		put32(m, base + 12, 16);
		put32(m, base + 16, ' ');
		put32(m, base + 20, 30);
		envtest::write_file(u.path("q.db"), m);
		ASSERT_EQ(u.upgrade("q.db", 0), 0) << u.e.cap.all_errors();
		std::string f = read_file(u.path("q.db"));
		EXPECT_EQ(u32(f, 16), 3u);
		EXPECT_EQ(f[24], 0x11);
		EXPECT_EQ(u32(f, 32), 0u);
		EXPECT_EQ(u32(f, 48), 0x3u);
		EXPECT_EQ(f.substr(52, DB_FILE_ID_SIZE),
		    std::string(DB_FILE_ID_SIZE, 0x77));
		EXPECT_EQ(u32(f, 72), c.want_first);
		EXPECT_EQ(u32(f, 76), c.want_cur);
		EXPECT_EQ(u32(f, 80), 16u);
		EXPECT_EQ(u32(f, 84), (uint32_t)' ');
		EXPECT_EQ(u32(f, 88), 30u);
		EXPECT_EQ(u32(f, 92), 0u);
	}
}

namespace {

// A hash bucket page of the old format: pairs of on-page items (type
// byte, bytes) placed without alignment.
std::string
hash_page(uint32_t pgno, const std::vector<std::string> &items)
{
	PageImage p(pgno, P_HASH_UNSORTED, 0, 0, 0);
	for (const auto &it : items) {
		std::string item = std::string(1, (char)H_ONPAGE) + it;
		p.hoff = (uint16_t)(p.hoff - item.size());
		memcpy(&p.bytes[p.hoff], item.data(), item.size());
		memcpy(&p.bytes[26 + 2 * p.n], &p.hoff, 2);
		++p.n;
		p.sync();
	}
	return p.bytes;
}

// The keys of a hash page in slot order.
std::vector<std::string>
hash_keys(const std::string &f, uint32_t pgno)
{
	const char *pg = f.data() + pgno * PGSIZE;
	uint16_t n;
	memcpy(&n, pg + 20, 2);
	std::vector<std::string> keys;
	for (uint16_t i = 0; i < n; i += 2) {
		uint16_t off, end = PGSIZE;
		memcpy(&off, pg + 26 + 2 * i, 2);
		if (i > 0)
			memcpy(&end, pg + 26 + 2 * (i - 1), 2);
		keys.push_back(std::string(pg + off + 1, end - off - 1));
	}
	return keys;
}

} // namespace

namespace {

std::string
hash_v5_file()
{
	std::string m(PGSIZE, '\0');
	put32(m, 12, DB_HASHMAGIC);
	put32(m, 16, 5);
	put32(m, 20, PGSIZE);
	put32(m, 28, 0);			/* free */
	put32(m, 32, 1);			/* max_bucket */
	put32(m, 36, 1);			/* high_mask */
	put32(m, 40, 0);			/* low_mask */
	put32(m, 44, 10);			/* ffactor */
	put32(m, 48, 3);			/* nelem */
	put32(m, 52, __ham_charkey(nullptr, __ham_func5));
	put32(m, 56, 0);			/* flags */
	put32(m, 60, 0);			/* old spares[0] */
	return m + hash_page(1, { "zz", "1", "aa", "2", "mm", "3" }) +
	    hash_page(2, { "kk", "4" });
}

} // namespace

// A version 5 hash file goes through every step to version 9: the
// metadata fields in their current places, the spares rebuilt, the
// bucket pages sorted, and the current code reads every pair.
TEST(DbUpgrade, HashVersion5ToCurrent)
{
	for (uint32_t flags : { 0u, (uint32_t)DB_DUPSORT }) {
		SCOPED_TRACE(flags);
		UpgradeEnv u;
		envtest::write_file(u.path("h.db"), hash_v5_file());
		ASSERT_EQ(u.upgrade("h.db", flags), 0) << u.e.cap.all_errors();

		std::string g = read_file(u.path("h.db"));
		EXPECT_EQ(g.size(), 3 * PGSIZE);
		EXPECT_EQ(u32(g, 16), 9u);
		EXPECT_EQ((uint8_t)g[25], P_HASH_META);
		EXPECT_EQ(u32(g, 32), 2u);		/* last_pgno */
		EXPECT_EQ(u32(g, 48), (flags & DB_DUPSORT) ?
		    (uint32_t)HASH_META_DUPSORT : 0u);
		EXPECT_NE(g.substr(52, DB_FILE_ID_SIZE),
		    std::string(DB_FILE_ID_SIZE, '\0'));
		EXPECT_EQ(u32(g, 72), 1u);		/* max_bucket */
		EXPECT_EQ(u32(g, 76), 1u);		/* high_mask */
		EXPECT_EQ(u32(g, 84), 10u);		/* ffactor */
		EXPECT_EQ(u32(g, 88), 3u);		/* nelem kept */
		EXPECT_EQ(u32(g, 96), 1u);		/* spares[0] */
		EXPECT_EQ(u32(g, 100), 1u);		/* spares[1] */
		EXPECT_EQ(u32(g, 104), 0u);
		EXPECT_EQ((uint8_t)g[PGSIZE + 25], P_HASH);
		EXPECT_EQ(hash_keys(g, 1),
		    (std::vector<std::string>{ "aa", "mm", "zz" }));
		EXPECT_EQ(u.read_all("h.db"),
		    (std::multimap<std::string, std::string>{ { "aa", "2" },
		    { "kk", "4" }, { "mm", "3" }, { "zz", "1" } }));
	}
}

// The nelem rule of the version 6 step, with unsigned arithmetic, and
// the growth of a file too short for its last bucket.
TEST(DbUpgrade, HashMetadataSteps)
{
	const struct {
		uint32_t ffactor, max_bucket, nelem, want;
	} cases[] = {
		{ 10, 3, 16, 0 }, { 10, 3, 15, 15 },
		{ 0, 3, 0x8000000, 0x8000000 }, { 0, 3, 0x8000001, 0 },
	};
	for (const auto &c : cases) {
		UpgradeEnv u;
		DB *dbp = nullptr;
		ASSERT_EQ(db_create(&dbp, u.e.dbenv.get(), 0), 0);
		std::string m(256, '\0');
		put32(m, 32, c.max_bucket);
		put32(m, 44, c.ffactor);
		put32(m, 48, c.nelem);
		for (int i = 0; i < 4; ++i)
			put32(m, 60 + 4 * i, 10 * (i + 1));
		envtest::write_file(u.path("x"), "");
		ASSERT_EQ(__ham_upgrade_meta_to_v6(dbp, u.path("x").c_str(),
		    (uint8_t *)&m[0]), 0);
		EXPECT_EQ(u32(m, 72), c.want);
		EXPECT_EQ(u32(m, 80), 1u);
		EXPECT_EQ(u32(m, 84), 11u);		/* max_bucket 3 */
		EXPECT_EQ(u32(m, 88), 21u);
		EXPECT_EQ(u32(m, 92), 0u);
		EXPECT_EQ(dbp->close(dbp, 0), 0);
	}

	// high_mask 3, spares[2] 2: bucket 3 is page 5.
	for (uint32_t pages : { 4u, 5u }) {
		UpgradeEnv u;
		DB *dbp = nullptr;
		ASSERT_EQ(db_create(&dbp, u.e.dbenv.get(), 0), 0);
		std::string m(256, '\0');
		put32(m, 20, PGSIZE);
		put32(m, 60, 3);
		put32(m, 80 + 8, 2);
		envtest::write_file(u.path("h.db"),
		    std::string(pages * PGSIZE, '\0'));
		DB_FH *fhp = nullptr;
		std::string path = u.path("h.db");
		ASSERT_EQ(__os_open(u.e.env(), path.c_str(), 0, 0, 0, &fhp),
		    0);
		EXPECT_EQ(__ham_upgrade_fix_size(dbp, path.c_str(), fhp,
		    (uint8_t *)&m[0]), 0);
		EXPECT_EQ(__os_closehandle(u.e.env(), fhp), 0);
		EXPECT_EQ(read_file(path).size(),
		    (pages == 4 ? 6 : 5) * PGSIZE);
		EXPECT_EQ(dbp->close(dbp, 0), 0);
	}
}

// A handle without an environment upgrades a hash file too: the sorted
// pass opens the handle's own private cache.
TEST(DbUpgrade, HashWithoutEnvironment)
{
	TempDir dir;
	std::string path = dir.path() + "/h.db";
	envtest::write_file(path, hash_v5_file());
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, nullptr, 0), 0);
	EXPECT_EQ(dbp->upgrade(dbp, path.c_str(), 0), 0);
	EXPECT_EQ(dbp->close(dbp, 0), 0);
	std::string g = read_file(path);
	EXPECT_EQ(u32(g, 16), 9u);
	EXPECT_EQ(hash_keys(g, 1),
	    (std::vector<std::string>{ "aa", "mm", "zz" }));
}

namespace {

std::string
binternal(const std::string &key, uint32_t pgno)
{
	std::string s(12, '\0');
	uint16_t len = (uint16_t)key.size();
	memcpy(&s[0], &len, 2);
	s[2] = (char)B_ONPAGE;
	put32(s, 4, pgno);
	return s + key;
}

// A version 7 tree of two leaves under an internal root; every key has
// a chain of two duplicate pages.  Returns the items the tree holds.
std::string
two_leaf_file(std::multimap<std::string, std::string> *items)
{
	const char *keys[2][4] = { { "a", "b", "c", "d" },
	    { "m", "n", "o", "p" } };
	std::string f = old_btree_meta(7);
	PageImage root(1, P_IBTREE, 0, 0, 2);
	root.add(binternal("", 2));
	root.add(binternal("m", 3));
	f += root.bytes;
	uint32_t next = 4;
	std::string chains;
	for (int l = 0; l < 2; ++l) {
		PageImage leaf(2 + (uint32_t)l, P_LBTREE, l == 0 ? 0 : 2,
		    l == 0 ? 3 : 0);
		for (const char *k : keys[l]) {
			leaf.add(bleaf(k));
			leaf.add(dupref(next));
			for (int p = 0; p < 2; ++p, ++next) {
				PageImage dup(next, P_OLD_DUPLICATE,
				    p == 0 ? 0 : next - 1, p == 0 ? next + 1 : 0);
				for (int i = 0; i < 10; ++i) {
					std::string d = dupname(10 * p + i);
					dup.add(bleaf(d));
					items->emplace(k, d);
				}
				chains += dup.bytes;
			}
		}
		f += leaf.bytes;
	}
	return f + chains;
}

} // namespace

// An upgrade killed in the middle of its page pass leaves the file at
// its old version; run again, it finishes, and every item reads back.
TEST(DbUpgrade, KilledUpgradeRunsAgain)
{
	for (int kill_at : { 5, 30, 60, 95 }) {
		SCOPED_TRACE(kill_at);
		UpgradeEnv u;
		std::multimap<std::string, std::string> items;
		envtest::write_file(u.path("t.db"), two_leaf_file(&items));
		std::string path = u.path("t.db");
		pid_t pid = fork();
		ASSERT_GE(pid, 0);
		if (pid == 0) {
			DB *dbp = nullptr;
			if (db_create(&dbp, nullptr, 0) != 0)
				_exit(1);
			dbp->app_private = &kill_at;
			(void)dbp->set_feedback(dbp, [](DB *d, int, int pct) {
				if (pct >= *(int *)d->app_private && pct < 100)
					raise(SIGKILL);
			});
			(void)dbp->upgrade(dbp, path.c_str(), DB_DUPSORT);
			_exit(2);
		}
		int status = 0;
		ASSERT_EQ(waitpid(pid, &status, 0), pid);
		ASSERT_TRUE(WIFSIGNALED(status)) << status;
		EXPECT_EQ(u32(read_file(path), 16), 7u);

		ASSERT_EQ(u.upgrade("t.db", DB_DUPSORT), 0)
		    << u.e.cap.all_errors();
		std::string f = read_file(path);
		EXPECT_EQ(u32(f, 16), 8u);
		EXPECT_EQ(u32(f, 32), (uint32_t)(f.size() / PGSIZE) - 1);
		EXPECT_EQ(u.read_all("t.db"), items);
	}
}

// Files already at a version the open reads: a version 8 B-tree only
// gets its last_pgno set; current hash and queue files (versions 9, 3
// and 4) are left byte for byte.
TEST(DbUpgrade, VersionsThatNeedLittleOrNothing)
{
	UpgradeEnv u;
	std::string v8 = old_btree_file(7, 3);
	put32(v8, 16, 8);
	envtest::write_file(u.path("b8.db"), v8);
	ASSERT_EQ(u.upgrade("b8.db", 0), 0) << u.e.cap.all_errors();
	std::string f = read_file(u.path("b8.db"));
	put32(v8, 32, 2);		/* pages 0 to 2 */
	EXPECT_EQ(f, v8);

	for (DBTYPE type : { DB_HASH, DB_QUEUE }) {
		SCOPED_TRACE(type);
		DB *dbp = nullptr;
		ASSERT_EQ(db_create(&dbp, u.e.dbenv.get(), 0), 0);
		if (type == DB_QUEUE) {
			ASSERT_EQ(dbp->set_re_len(dbp, 8), 0);
		}
		ASSERT_EQ(dbp->open(dbp, nullptr, "cur.db", nullptr, type,
		    DB_CREATE | DB_AUTO_COMMIT, 0644), 0)
		    << u.e.cap.all_errors();
		ASSERT_EQ(dbp->close(dbp, 0), 0);
		std::string before = read_file(u.path("cur.db"));
		ASSERT_EQ(u.upgrade("cur.db", 0), 0) << u.e.cap.all_errors();
		EXPECT_EQ(read_file(u.path("cur.db")), before);
		std::string m = before;
		put32(m, 16, type == DB_HASH ? 9 : 3);
		envtest::write_file(u.path("cur.db"), m);
		ASSERT_EQ(u.upgrade("cur.db", 0), 0) << u.e.cap.all_errors();
		EXPECT_EQ(read_file(u.path("cur.db")), m);
		ASSERT_EQ(u.e.dbenv->dbremove(u.e.dbenv.get(), nullptr,
		    "cur.db", nullptr, DB_AUTO_COMMIT), 0);
	}
}
