// DB->verify and its salvage on hash and queue files made by the tests,
// with damage written into the pages the library wrote; the order-only
// check and the salvage sections of sub-databases; a page's keys against
// its parent's separators; a file name resolved in the environment.
#include <gtest/gtest.h>

#include "kestrel48d.h"
#include "../support/scratch_env.h"
#include "verify_test_util.h"

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace vrfytest;

uint32_t
other_hash(DB *, const void *p, uint32_t n)
{
	uint32_t h = 7;
	for (uint32_t i = 0; i < n; ++i)
		h = h * 31 + ((const uint8_t *)p)[i];
	return h;
}

using kvtest::dbt_of;

// Appends rec to the queue dbp.
int
append_rec(DB *dbp, const std::string &rec)
{
	DBT key, data = dbt_of(rec);
	db_recno_t recno;
	memset(&key, 0, sizeof(key));
	key.data = &recno;
	key.ulen = sizeof(recno);
	key.flags = DB_DBT_USERMEM;
	return dbp->put(dbp, NULL, &key, &data, DB_APPEND);
}

uint32_t
get32(const std::vector<uint8_t> &b, size_t off)
{
	uint32_t v;
	memcpy(&v, &b[off], 4);
	return v;
}

void
put32(std::vector<uint8_t> &b, size_t off, uint32_t v)
{
	memcpy(&b[off], &v, 4);
}

uint16_t
get16(const std::vector<uint8_t> &b, size_t off)
{
	uint16_t v;
	memcpy(&v, &b[off], 2);
	return v;
}

std::string
hex(const std::string &s)
{
	static const char h[] = "0123456789abcdef";
	std::string o = " ";
	for (unsigned char c : s) {
		o += h[c >> 4];
		o += h[c & 15];
	}
	return o;
}

class Files : public ::testing::Test {
protected:
	kvtest::TempDir tmp;
	std::string path;

	void SetUp() override {
		path = tmp.file("t.db");
		g_errors.clear();
	}

	DB *create(DBTYPE type, uint32_t flags = 0, uint32_t re_len = 0,
	    const char *sub = NULL) {
		DB *dbp;
		EXPECT_EQ(db_create(&dbp, NULL, 0), 0);
		EXPECT_EQ(dbp->set_pagesize(dbp, 512), 0);
		if (flags != 0) {
			EXPECT_EQ(dbp->set_flags(dbp, flags), 0);
		}
		if (re_len != 0) {
			EXPECT_EQ(dbp->set_re_len(dbp, re_len), 0);
		}
		EXPECT_EQ(dbp->open(dbp, NULL, path.c_str(), sub, type,
		    DB_CREATE, 0600), 0);
		return dbp;
	}
	static void put(DB *dbp, const std::string &k, const std::string &d) {
		put_pair(dbp, k, d);
	}
	// A hash file of n pairs, one of them big enough for overflow pages.
	void make_hash(int n, uint32_t flags = 0) {
		DB *dbp = create(DB_HASH, flags);
		for (int i = 0; i < n; ++i) {
			char k[32];
			snprintf(k, sizeof(k), "key%06d", i);
			put(dbp, k, std::string("data") + k);
		}
		put(dbp, "big", std::string(1500, 'b'));
		ASSERT_EQ(dbp->close(dbp, 0), 0);
	}
	// A hash file whose pair "key" holds the on-page duplicates d1, d2
	// and d3: the library writes a pair whose data is as long as the
	// set, and the test turns that item into the set.
	void make_hash_dupset(int others = 0) {
		static const uint8_t set[] = { 2, 0, 'd', '1', 2, 0,
		    2, 0, 'd', '2', 2, 0, 2, 0, 'd', '3', 2, 0 };
		DB *dbp = create(DB_HASH);
		put(dbp, "key", std::string(sizeof(set), 'x'));
		for (int i = 0; i < others; ++i)
			put(dbp, "other" + std::to_string(i), "o");
		ASSERT_EQ(dbp->close(dbp, 0), 0);
		std::vector<uint8_t> b = read_file();
		bool done = false;
		for (uint32_t p : pages(b, 13)) {
			uint8_t *pg = &b[p * 512];
			uint16_t n, k, d, kend;
			memcpy(&n, pg + 20, 2);
			for (uint16_t i = 0; i + 1 < n && !done; i += 2) {
				memcpy(&k, pg + 26 + 2 * i, 2);
				memcpy(&d, pg + 26 + 2 * (i + 1), 2);
				kend = i == 0 ? 512 : 0;
				if (i != 0)
					memcpy(&kend, pg + 26 + 2 * (i - 1), 2);
				if (kend - k != 4 || memcmp(pg + k + 1, "key", 3))
					continue;
				ASSERT_EQ(k - d, (int)sizeof(set) + 1);
				pg[d] = 2;
				memcpy(pg + d + 1, set, sizeof(set));
				done = true;
			}
		}
		ASSERT_TRUE(done);
		put32(b, 48, get32(b, 48) | 0x1);
		write_file(b);
	}
	// A queue of n records of 20 bytes.
	void make_queue(int n) {
		DB *dbp = create(DB_QUEUE, 0, 20);
		for (int i = 0; i < n; ++i) {
			char d[32];
			snprintf(d, sizeof(d), "record%06d", i);
			ASSERT_EQ(append_rec(dbp, d), 0);
		}
		ASSERT_EQ(dbp->close(dbp, 0), 0);
	}

	int verify(uint32_t flags = 0, FILE *out = NULL,
	    const char *sub = NULL,
	    uint32_t (*hfn)(DB *, const void *, uint32_t) = NULL) {
		DB *dbp;
		EXPECT_EQ(db_create(&dbp, NULL, 0), 0);
		dbp->set_errcall(dbp, collect_err);
		if (hfn != NULL) {
			EXPECT_EQ(dbp->set_h_hash(dbp, hfn), 0);
		}
		return dbp->verify(dbp, path.c_str(), sub, out, flags);
	}
	std::string salvage(int *retp, uint32_t flags = DB_SALVAGE) {
		return salvage_text([this](uint32_t f, FILE *fp) {
			return verify(f, fp);
		}, flags, retp);
	}
	std::string dump(DBTYPE type, const char *sub = NULL) {
		return dump_file(path, type, sub);
	}

	std::vector<uint8_t> read_file() { return read_bytes(path); }
	void write_file(const std::vector<uint8_t> &b) {
		write_bytes(path, b);
	}
	// Pages of the type, in page-number order.
	static std::vector<uint32_t> pages(const std::vector<uint8_t> &b,
	    uint8_t type) {
		std::vector<uint32_t> v;
		for (uint32_t p = 1; (p + 1) * 512 <= b.size(); ++p)
			if (b[p * 512 + 25] == type)
				v.push_back(p);
		return v;
	}
	bool reported(const std::string &text) {
		return g_errors.find(text) != std::string::npos;
	}
};

// ---------------------------------------------------------------------
// Hash.

TEST_F(Files, CleanHashFilesVerify)
{
	make_hash(600);
	EXPECT_EQ(verify(), 0) << g_errors;
	EXPECT_EQ(g_errors, "");

	// On-page duplicates in a database that allows them.
	make_hash_dupset(50);
	g_errors.clear();
	EXPECT_EQ(verify(), 0) << g_errors;
	// ... and in one that does not.
	std::vector<uint8_t> b = read_file();
	put32(b, 48, get32(b, 48) & ~1U);
	write_file(b);
	EXPECT_EQ(verify(), DB_VERIFY_BAD);
	EXPECT_TRUE(reported("duplicates present in non-duplicate database"))
	    << g_errors;
}

TEST_F(Files, HashMetaPageChecks)
{
	// A table of 5 to 8 buckets, so that high_mask must be 7.
	uint32_t max_bucket = 0;
	for (int n = 40; n < 200 && (max_bucket < 4 || max_bucket > 7);
	    n += 10) {
		remove(path.c_str());
		make_hash(n);
		max_bucket = get32(read_file(), 72);
	}
	ASSERT_GE(max_bucket, 4u);
	ASSERT_LE(max_bucket, 7u);
	const std::vector<uint8_t> clean = read_file();

	struct Case {
		const char *what;
		size_t off;
		uint32_t value;
		const char *message;
	} cases[] = {
		{ "high_mask", 76, 3, "incorrect high_mask 3, should be 7" },
		{ "low_mask", 80, 1, "incorrect low_mask 1, should be 3" },
		{ "nelem", 88, 0x80000001,
		    "suspiciously high nelem of 2147483649" },
		{ "max_bucket", 72, 100000, "Impossible max_bucket 100000" },
		{ "spares[3]", 96 + 4 * 3, 1000000,
		    "spares array entry 3 is invalid" },
	};
	for (const Case &c : cases) {
		std::vector<uint8_t> b = clean;
		put32(b, c.off, c.value);
		write_file(b);
		g_errors.clear();
		EXPECT_EQ(verify(), DB_VERIFY_BAD) << c.what;
		EXPECT_TRUE(reported(c.message)) << c.what << ": " << g_errors;
	}
	// nelem of exactly 2^31 is still sensible.
	std::vector<uint8_t> b = clean;
	put32(b, 88, 0x80000000);
	write_file(b);
	g_errors.clear();
	EXPECT_EQ(verify(), 0) << g_errors;
}

TEST_F(Files, CustomHashFunction)
{
	make_hash(100);
	EXPECT_EQ(verify(0, NULL, NULL, other_hash), DB_VERIFY_BAD);
	EXPECT_TRUE(reported("database has custom hash function; reverify "
	    "with DB_NOORDERCHK set")) << g_errors;
	EXPECT_FALSE(reported("high_mask"));
	g_errors.clear();
	EXPECT_EQ(verify(DB_NOORDERCHK, NULL, NULL, other_hash), 0)
	    << g_errors;
}

TEST_F(Files, HashPageDamage)
{
	make_hash(600);
	const std::vector<uint8_t> clean = read_file();
	std::vector<uint32_t> hp = pages(clean, 13);
	ASSERT_GE(hp.size(), 4u);
	uint32_t spares0 = get32(clean, 96), spares1 = get32(clean, 100);
	uint32_t b0 = 0 + spares0, b1 = 1 + spares1;

	// The big item's off-page reference names its own page.
	{
		std::vector<uint8_t> b = clean;
		bool done = false;
		for (uint32_t p : hp) {
			uint16_t n = get16(b, p * 512 + 20);
			for (uint16_t i = 1; i < n && !done; i += 2) {
				uint16_t off = get16(b, p * 512 + 26 + 2 * i);
				if (b[p * 512 + off] == 3) {
					put32(b, p * 512 + off + 4, p);
					done = true;
				}
			}
		}
		ASSERT_TRUE(done);
		write_file(b);
		g_errors.clear();
		EXPECT_EQ(verify(), DB_VERIFY_BAD);
		EXPECT_TRUE(reported("has bad pgno")) << g_errors;
	}
	// Bucket 0's chain runs into bucket 1's first page.
	{
		std::vector<uint8_t> b = clean;
		uint32_t last = b0;
		for (int hops = 0; get32(b, last * 512 + 16) != 0; ++hops) {
			ASSERT_LT(hops, 16) << "bucket 0's chain does not end";
			last = get32(b, last * 512 + 16);
		}
		put32(b, last * 512 + 16, b1);
		write_file(b);
		g_errors.clear();
		EXPECT_EQ(verify(), DB_VERIFY_BAD);
		EXPECT_TRUE(reported("hash page referenced twice")) << g_errors;
		EXPECT_TRUE(reported("hash page has bad prev_pgno")) << g_errors;
	}
	// A key changed so that it hashes to another bucket; the last key of
	// a sorted page stays the page's greatest.
	{
		bool found = false;
		for (int v = 1; v < 40 && !found; ++v) {
			std::vector<uint8_t> b = clean;
			uint32_t p = b0;
			uint16_t n = get16(b, p * 512 + 20);
			ASSERT_GE(n, 2);
			uint16_t off = get16(b, p * 512 + 26 + 2 * (n - 2));
			uint16_t end = get16(b, p * 512 + 26 + 2 * (n - 3));
			ASSERT_EQ(b[p * 512 + off], 1);
			b[p * 512 + end - 1] = (uint8_t)(b[p * 512 + end - 1] + v);
			write_file(b);
			g_errors.clear();
			if (verify() == DB_VERIFY_BAD &&
			    reported("hashes incorrectly"))
				found = true;
		}
		EXPECT_TRUE(found) << g_errors;
	}
	// Entry offsets that do not fall from entry to entry.
	{
		std::vector<uint8_t> b = clean;
		uint32_t p = hp[0];
		memcpy(&b[p * 512 + 26 + 2], &b[p * 512 + 26], 2);
		write_file(b);
		g_errors.clear();
		EXPECT_EQ(verify(), DB_VERIFY_BAD);
		EXPECT_TRUE(reported("is out of order or nonsensical"))
		    << g_errors;
	}
}

TEST_F(Files, HashSalvageGivesTheDumpPairs)
{
	make_hash(600);
	std::string d = dump(DB_HASH);
	int ret;
	std::string s = salvage(&ret);
	EXPECT_EQ(ret, 0) << g_errors;
	EXPECT_EQ(s.rfind("VERSION=3\nformat=bytevalue\ntype=hash\n", 0), 0u)
	    << s.substr(0, 200);
	EXPECT_EQ(s.substr(s.size() - 9), "DATA=END\n");
	EXPECT_EQ(pairs_of(s), pairs_of(d));
	EXPECT_EQ(pairs_of(d).size(), 601u);

	// A data item of no known type is written as "UNKNOWN": the pairs
	// after it on its page keep their keys, and the run reports damage.
	std::vector<uint8_t> b = read_file();
	uint32_t p = pages(b, 13)[0];
	uint16_t off = get16(b, p * 512 + 26 + 2);
	b[p * 512 + off] = 9;
	write_file(b);
	s = salvage(&ret);
	EXPECT_EQ(ret, DB_VERIFY_BAD);
	auto got = pairs_of(s), all = pairs_of(d);
	EXPECT_EQ(got.size(), all.size());
	size_t lost = 0;
	for (const auto &pr : got)
		if (pr.second == hex("UNKNOWN"))
			++lost;
		else
			EXPECT_EQ(all.count(pr), 1u) << pr.first;
	EXPECT_EQ(lost, 1u);
}

TEST_F(Files, HashDuplicateSetSalvagesKeyBeforeEachDuplicate)
{
	make_hash_dupset();
	int ret;
	std::string s = salvage(&ret);
	EXPECT_EQ(ret, 0) << g_errors;
	std::vector<std::string> want = { hex("key"), hex("d1"), hex("key"),
	    hex("d2"), hex("key"), hex("d3") };
	EXPECT_EQ(items_of(s), want) << s;
}

// ---------------------------------------------------------------------
// Queue.

TEST_F(Files, CleanQueueVerifies)
{
	make_queue(100);
	EXPECT_EQ(verify(), 0) << g_errors;
	EXPECT_EQ(g_errors, "");
}

TEST_F(Files, QueueSlotFlags)
{
	make_queue(30);
	const std::vector<uint8_t> clean = read_file();
	uint32_t re_len = get32(clean, 80);
	size_t slot1 = 512 + 28 + ((re_len + 4) & ~3U);
	for (uint8_t f : { 0x0, 0x1, 0x2, 0x3, 0x4, 0x81 }) {
		std::vector<uint8_t> b = clean;
		b[slot1] = f;
		write_file(b);
		g_errors.clear();
		int ret = verify();
		if (f <= 3) {
			EXPECT_EQ(ret, 0) << (int)f << ": " << g_errors;
			continue;
		}
		EXPECT_EQ(ret, DB_VERIFY_BAD);
		char want[80];
		snprintf(want, sizeof(want),
		    "Page 1: queue record 1 has bad flags (%#x)", f);
		EXPECT_TRUE(reported(want)) << g_errors;
	}
}

TEST_F(Files, QueueGeometryAndPageTypes)
{
	make_queue(30);
	const std::vector<uint8_t> clean = read_file();
	// 100-byte records, 5 a page: 5 * 104 + 28 > 512.
	std::vector<uint8_t> b = clean;
	put32(b, 80, 100);
	put32(b, 88, 5);
	write_file(b);
	EXPECT_EQ(verify(), DB_VERIFY_BAD);
	EXPECT_TRUE(reported("queue record length 100 too high for page size "
	    "and recs/page")) << g_errors;
	// A record count that overflows 32 bits in the geometry.
	b = clean;
	put32(b, 80, 0xfffffffd);
	put32(b, 88, 0x40000001);
	write_file(b);
	g_errors.clear();
	EXPECT_EQ(verify(), DB_VERIFY_BAD);
	EXPECT_TRUE(reported("too high for page size")) << g_errors;
	int ret;
	(void)salvage(&ret);
	EXPECT_EQ(ret, DB_VERIFY_BAD);

	// A main-file page of another type; a zeroed page inside the meta
	// page's window, which is a hole of never-stored records.
	ASSERT_GE(clean.size(), 3u * 512);
	b = clean;
	// An empty B-tree leaf, sound by itself.
	b[2 * 512 + 25] = 5;
	b[2 * 512 + 24] = 1;
	memset(&b[2 * 512 + 12], 0, 10);
	b[2 * 512 + 22] = 0;
	b[2 * 512 + 23] = 2;	/* HOFFSET 512 */
	write_file(b);
	g_errors.clear();
	EXPECT_EQ(verify(), DB_VERIFY_BAD);
	EXPECT_TRUE(reported("Page 2: queue database page of incorrect type 5"))
	    << g_errors;
	b = clean;
	memset(&b[2 * 512], 0, 512);
	write_file(b);
	g_errors.clear();
	EXPECT_EQ(verify(), 0) << g_errors;
}

TEST_F(Files, QueueExtraExtentFiles)
{
	make_queue(30);
	std::vector<uint8_t> b = read_file();
	uint32_t rec_page = get32(b, 88);
	// Two pages an extent, the record range in extents 2 to 4.
	put32(b, 92, 2);
	put32(b, 72, 4 * rec_page + 1);
	put32(b, 76, 9 * rec_page + 1);
	write_file(b);
	for (int ext : { 3, 7 }) {
		FILE *fp = fopen(tmp.file("__dbq.t.db." + std::to_string(ext))
		    .c_str(), "wb");
		ASSERT_NE(fp, nullptr);
		fclose(fp);
	}
	(void)verify();
	EXPECT_TRUE(reported("Warning: 1 extra extent files found"))
	    << g_errors;
	// The warning is given while salvaging too.
	g_errors.clear();
	int ret;
	(void)salvage(&ret);
	EXPECT_TRUE(reported("Warning: 1 extra extent files found"))
	    << g_errors;

	// A range inside one extent has none.
	put32(b, 72, 4 * rec_page + 1);
	put32(b, 76, 5 * rec_page);
	write_file(b);
	remove(tmp.file("__dbq.t.db.7").c_str());
	g_errors.clear();
	(void)verify();
	EXPECT_FALSE(reported("extra extent")) << g_errors;
}

TEST_F(Files, QueueSalvage)
{
	make_queue(100);
	std::vector<uint8_t> b = read_file();
	uint32_t re_len = get32(b, 80), rec_page = get32(b, 88);
	ASSERT_GE(100u, 2 * rec_page + 1) << "page 3 holds records";
	int ret;
	std::string s = salvage(&ret);
	EXPECT_EQ(ret, 0) << g_errors;
	EXPECT_EQ(s.rfind("VERSION=3\nformat=bytevalue\ntype=queue\n", 0), 0u)
	    << s.substr(0, 200);
	auto v = items_of(s);
	ASSERT_EQ(v.size(), 200u);
	// Record numbers are decimal text; page 3's first is 2 * rec_page + 1.
	std::string rn = std::to_string(2 * rec_page + 1);
	auto pos = std::find(v.begin(), v.end(), hex(rn));
	ASSERT_NE(pos, v.end());
	char d[32];
	snprintf(d, sizeof(d), "record%06u", 2 * rec_page);
	std::string want(d);
	want.resize(re_len, ' ');
	EXPECT_EQ(*(pos + 1), hex(want));

	// A deleted record (set, not valid) only with DB_SALVAGE_DEEP; a
	// slot with no flags never.
	b[512 + 28] = 0x2;
	b[512 + 28 + ((re_len + 4) & ~3U)] = 0x0;
	write_file(b);
	s = salvage(&ret);
	EXPECT_EQ(items_of(s).size(), 196u);
	s = salvage(&ret, DB_SALVAGE | DB_SALVAGE_DEEP);
	EXPECT_EQ(items_of(s).size(), 198u);
}

// A queue with two pages an extent keeps its records in extent files:
// verify checks their pages and salvage writes their records.  Page k of
// extent n is queue page 2n + k + 1 (extent 1's first page is page 3).
TEST_F(Files, QueueExtentFilesVerifiedAndSalvaged)
{
	DB *dbp;
	ASSERT_EQ(db_create(&dbp, NULL, 0), 0);
	ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
	ASSERT_EQ(dbp->set_re_len(dbp, 20), 0);
	ASSERT_EQ(dbp->set_q_extentsize(dbp, 2), 0);
	ASSERT_EQ(dbp->open(dbp, NULL, path.c_str(), NULL, DB_QUEUE,
	    DB_CREATE, 0600), 0);
	for (int i = 0; i < 100; ++i) {
		ASSERT_EQ(append_rec(dbp, "record" + std::to_string(i)), 0);
	}
	ASSERT_EQ(dbp->close(dbp, 0), 0);
	const std::string ext1 = tmp.file("__dbq.t.db.1");
	FILE *fp = fopen(ext1.c_str(), "rb");
	ASSERT_NE(fp, nullptr) << "extent 1 holds pages 3 and 4";
	std::vector<uint8_t> clean(1024);
	ASSERT_EQ(fread(clean.data(), 1, clean.size(), fp), clean.size());
	fclose(fp);

	EXPECT_EQ(verify(), 0) << g_errors;
	int ret;
	std::string s = salvage(&ret);
	EXPECT_EQ(ret, 0) << g_errors;
	EXPECT_EQ(items_of(s).size(), 200u) << s.substr(0, 300);
	EXPECT_NE(s.find(hex("record99")), std::string::npos);

	const struct {
		size_t off;
		uint8_t value;
		const char *message;
	} damage[] = {
	    {28 + 24, 0x4, "Page 3: queue record 1 has bad flags (0x4)"},
	    {512 + 25, 5, "Page 4: queue database page of incorrect type 5"},
	    {8, 9, "Page 3: bad page number 9"},
	};
	for (const auto &d : damage) {
		SCOPED_TRACE(d.message);
		std::vector<uint8_t> b = clean;
		b[d.off] = d.value;
		fp = fopen(ext1.c_str(), "r+b");
		ASSERT_NE(fp, nullptr);
		fwrite(b.data(), 1, b.size(), fp);
		fclose(fp);
		g_errors.clear();
		EXPECT_EQ(verify(), DB_VERIFY_BAD);
		EXPECT_TRUE(reported(d.message)) << g_errors;
	}

	// An extent file outside the record range (extent 7: pages 15 and
	// 16, 20 records each) is only warned about by verify; salvage takes
	// its records too.
	fp = fopen(ext1.c_str(), "wb");
	ASSERT_NE(fp, nullptr);
	fwrite(clean.data(), 1, clean.size(), fp);
	fclose(fp);
	std::vector<uint8_t> b = clean;
	put32(b, 8, 15);
	put32(b, 512 + 8, 16);
	fp = fopen(tmp.file("__dbq.t.db.7").c_str(), "wb");
	ASSERT_NE(fp, nullptr);
	fwrite(b.data(), 1, b.size(), fp);
	fclose(fp);
	g_errors.clear();
	EXPECT_EQ(verify(), 0) << g_errors;
	EXPECT_TRUE(reported("Warning: 1 extra extent files found"));
	s = salvage(&ret);
	EXPECT_EQ(items_of(s).size(), 280u);
	EXPECT_NE(s.find(hex("301")), std::string::npos);	/* page 16 */
}

// ---------------------------------------------------------------------
// Mutations: every walk ends with a report on damaged hash and queue
// files, and salvage keeps the pairs of the pages left intact.

TEST_F(Files, MutatedHashAndQueueFilesEnd)
{
	for (int kind = 0; kind < 2; ++kind) {
		remove(path.c_str());
		if (kind == 0)
			make_hash(400);
		else
			make_queue(150);
		std::vector<uint8_t> clean = read_file();
		unsigned seed = 4242 + kind;
		for (int round = 0; round < 120; ++round) {
			std::vector<uint8_t> b = clean;
			seed = seed * 1103515245 + 12345;
			uint32_t npages = (uint32_t)(b.size() / 512);
			uint32_t victim = (seed >> 8) % npages;
			switch (round % 4) {
			case 0:
				if (victim != 0)
					memset(&b[victim * 512], 0, 512);
				break;
			case 1:
				for (int k = 0; k < 8; ++k) {
					seed = seed * 1103515245 + 12345;
					b[victim * 512 + (seed >> 8) % 512] ^=
					    (uint8_t)(seed >> 3);
				}
				break;
			case 2:	// Links back at the page or page 1.
				put32(b, victim * 512 + 16,
				    round % 8 == 2 ? victim : 1);
				put32(b, victim * 512 + 12, victim);
				break;
			default: // Meta fields.
				seed = seed * 1103515245 + 12345;
				put32(b, 72 + 4 * ((seed >> 8) % 38),
				    seed ^ (seed << 7));
				break;
			}
			write_file(b);
			g_errors.clear();
			std::string s = every_mode_ends(
			    [this](uint32_t f, FILE *fp) {
				return verify(f, fp);
			    });
			// A zeroed data page loses its own pairs only.
			if (round % 4 == 0 && victim != 0 && kind == 0) {
				uint16_t n = get16(clean, victim * 512 + 20);
				EXPECT_GE(pairs_of(s).size() + n / 2 + 2,
				    401u) << round;
			}
		}
	}
}

// ---------------------------------------------------------------------
// Sub-databases, order-only mode, separators, the environment's home.

class SubDbs : public Files {
protected:
	void make_two() {
		for (const char *name : { "one", "two" }) {
			DB *dbp = create(DB_BTREE, 0, 0, name);
			for (int i = 0; i < 100; ++i) {
				std::string k = std::string(name) +
				    std::to_string(1000 + i);
				put(dbp, k, k);
			}
			if (std::string(name) == "two")
				put(dbp, "two-big", std::string(1200, 'z'));
			ASSERT_EQ(dbp->close(dbp, 0), 0);
		}
	}
};

TEST_F(SubDbs, SalvageWritesASectionPerSubDatabase)
{
	make_two();
	std::string one = dump(DB_BTREE, "one"), two = dump(DB_BTREE, "two");
	int ret;
	std::string s = salvage(&ret);
	EXPECT_EQ(ret, 0) << g_errors;
	size_t p1 = s.find("database=one\n"), p2 = s.find("database=two\n");
	ASSERT_NE(p1, std::string::npos) << s.substr(0, 300);
	ASSERT_NE(p2, std::string::npos);
	ASSERT_LT(p1, p2);
	EXPECT_EQ(s.find("__OTHER__"), std::string::npos);
	EXPECT_EQ(pairs_of(s.substr(0, p2)), pairs_of(one));
	EXPECT_EQ(pairs_of(s.substr(p2)), pairs_of(two));

	// The leaf holding the big item loses its parent's link to it: its
	// pairs and the overflow chain are orphans, under "__OTHER__" last.
	std::vector<uint8_t> b = read_file();
	uint32_t leaf = 0;
	for (uint32_t p : pages(b, 5))
		for (uint32_t i = 0; i + 1 < get16(b, p * 512 + 20); i += 2) {
			uint16_t off = get16(b, p * 512 + 26 + 2 * (i + 1));
			if ((b[p * 512 + off + 2] & 0x7f) == 3)
				leaf = p;
		}
	ASSERT_NE(leaf, 0u);
	memset(&b[leaf * 512], 0, 512);
	write_file(b);
	s = salvage(&ret);
	size_t po = s.find("database=__OTHER__\n");
	ASSERT_NE(po, std::string::npos) << s;
	EXPECT_GT(po, s.find("database=two\n"));
	std::string zz;
	for (int i = 0; i < 1200; ++i)
		zz += "7a";
	EXPECT_NE(s.find(" " + zz + "\n", po), std::string::npos);
	EXPECT_EQ(s.substr(s.size() - 9), "DATA=END\n");
}

TEST_F(SubDbs, OrderCheckOnly)
{
	make_two();
	EXPECT_EQ(verify(DB_ORDERCHKONLY, NULL, "one"), 0) << g_errors;
	g_errors.clear();
	EXPECT_EQ(verify(DB_ORDERCHKONLY, NULL, "three"), ENOENT);

	// Two keys of "one" swapped on their leaf.
	std::vector<uint8_t> b = read_file();
	bool done = false;
	for (uint32_t p : pages(b, 5)) {
		uint16_t n = get16(b, p * 512 + 20);
		if (n < 4)
			continue;
		uint16_t o0 = get16(b, p * 512 + 26), o2 = get16(b, p * 512 + 30);
		if (get16(b, p * 512 + o0) != 7 ||
		    memcmp(&b[p * 512 + o0 + 3], "one", 3) != 0)
			continue;
		std::swap(b[p * 512 + o0 + 3 + 5], b[p * 512 + o2 + 3 + 5]);
		std::swap(b[p * 512 + o0 + 3 + 6], b[p * 512 + o2 + 3 + 6]);
		done = true;
		break;
	}
	ASSERT_TRUE(done);
	write_file(b);
	g_errors.clear();
	EXPECT_EQ(verify(DB_ORDERCHKONLY, NULL, "one"), DB_VERIFY_BAD);
	EXPECT_TRUE(reported("out-of-order key")) << g_errors;
	g_errors.clear();
	EXPECT_EQ(verify(DB_ORDERCHKONLY, NULL, "two"), 0) << g_errors;

	// A recno sub-database has no key order: its pages are not read.
	DB *dbp = create(DB_RECNO, 0, 0, "rec");
	ASSERT_EQ(dbp->close(dbp, 0), 0);
	b = read_file();
	ASSERT_FALSE(pages(b, 6).empty());
	for (uint32_t p : pages(b, 6))
		memset(&b[p * 512 + 20], 0xee, 512 - 20);
	write_file(b);
	g_errors.clear();
	EXPECT_EQ(verify(DB_ORDERCHKONLY, NULL, "rec"), 0) << g_errors;
}

TEST_F(Files, LeafKeysLieBetweenTheParentsSeparators)
{
	DB *dbp = create(DB_BTREE);
	for (int i = 0; i < 300; ++i) {
		char k[32];
		snprintf(k, sizeof(k), "key%06d", i);
		put(dbp, k, "d");
	}
	ASSERT_EQ(dbp->close(dbp, 0), 0);
	ASSERT_EQ(verify(), 0) << g_errors;

	// A leaf's first key made smaller than the separator above it, its
	// page still in order.
	const std::vector<uint8_t> clean = read_file();
	std::vector<uint8_t> b = clean;
	uint32_t leaf = 0;
	for (uint32_t p : pages(b, 5))
		if (get32(b, p * 512 + 12) != 0 &&
		    get32(b, p * 512 + 16) != 0 && leaf == 0)
			leaf = p;
	ASSERT_NE(leaf, 0u) << "a leaf with both neighbours";
	uint16_t off = get16(b, leaf * 512 + 26);
	ASSERT_EQ(get16(b, leaf * 512 + off), 9);
	memcpy(&b[leaf * 512 + off + 3], "key000000", 9);
	write_file(b);
	g_errors.clear();
	EXPECT_EQ(verify(), DB_VERIFY_BAD);
	EXPECT_TRUE(reported("first item on page sorted greater than parent "
	    "entry")) << g_errors;
	g_errors.clear();
	EXPECT_EQ(verify(DB_NOORDERCHK), 0) << g_errors;

	// The leaf's last key made greater than the next separator.
	b = clean;
	uint16_t n = get16(b, leaf * 512 + 20);
	off = get16(b, leaf * 512 + 26 + 2 * (n - 2));
	memcpy(&b[leaf * 512 + off + 3], "key999999", 9);
	write_file(b);
	g_errors.clear();
	EXPECT_EQ(verify(), DB_VERIFY_BAD);
	EXPECT_TRUE(reported("sorted greater than parent entry")) << g_errors;
}

TEST_F(Files, RelativeNameIsResolvedInTheHome)
{
	DB_ENV *env;
	ASSERT_EQ(db_env_create(&env, 0), 0);
	ASSERT_EQ(env->open(env, tmp.path().c_str(),
	    DB_CREATE | DB_INIT_MPOOL | DB_PRIVATE, 0600), 0);
	DB *dbp;
	ASSERT_EQ(db_create(&dbp, env, 0), 0);
	ASSERT_EQ(dbp->open(dbp, NULL, "rel.db", NULL, DB_HASH, DB_CREATE,
	    0600), 0);
	put(dbp, "a", "b");
	ASSERT_EQ(dbp->close(dbp, 0), 0);
	ASSERT_EQ(db_create(&dbp, env, 0), 0);
	EXPECT_EQ(dbp->verify(dbp, "rel.db", NULL, NULL, 0), 0);
	ASSERT_EQ(env->close(env, 0), 0);
}

} // namespace

// A range-partitioned database made and verified without an environment:
// the partitions are found beside the master and their keys checked.
TEST_F(Files, PartitionedMasterWithoutAnEnvironment)
{
	DB *dbp;
	ASSERT_EQ(db_create(&dbp, NULL, 0), 0);
	const std::string bound = "m";
	DBT keys[1] = {dbt_of(bound)};
	ASSERT_EQ(dbp->set_partition(dbp, 2, keys, NULL), 0);
	ASSERT_EQ(dbp->open(dbp, NULL, path.c_str(), NULL, DB_BTREE,
	    DB_CREATE, 0600), 0);
	put(dbp, "a", "1");
	put(dbp, "z", "2");
	ASSERT_EQ(dbp->close(dbp, 0), 0);
	EXPECT_EQ(verify(), 0) << g_errors;
	int ret;
	std::string s = salvage(&ret);
	EXPECT_EQ(ret, 0) << g_errors;
	EXPECT_EQ(items_of(s).size(), 4u) << s;
}
