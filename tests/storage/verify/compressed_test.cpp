// DB->verify and its salvage on prefix-compressed B-tree files: clean
// files of every shape a compressed tree takes (runs on leaf pages, runs
// in overflow chains, long sorted duplicate sets spanning runs and moved
// to off-page duplicate trees) verify clean with a handle given no
// compression settings, and salvage to the pairs of their dump under a
// header saying "compressed=1"; damaged ones end with a report and keep
// the pairs of the pages left intact.
#include <gtest/gtest.h>

#include "kestrel48d.h"
#include "../support/storage_support.h"
#include "verify_test_util.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace vrfytest;

typedef std::multiset<std::pair<std::string, std::string>> Pairs;

// An item line of bytes, as the bytevalue format writes it.
std::string
hex_line(const uint8_t *p, size_t n)
{
	static const char h[] = "0123456789abcdef";
	std::string o = " ";
	for (size_t i = 0; i < n; ++i) {
		o += h[p[i] >> 4];
		o += h[p[i] & 15];
	}
	return o;
}

// The shapes of file the tests build.
enum Shape {
	PLAIN,		// Keys sharing long prefixes, runs on the leaves.
	BIG_ITEMS,	// Some runs too big for a leaf: overflow chains.
	DUP_SETS,	// Sorted duplicates, sets long enough to span runs
			// and leave the leaf for off-page duplicate trees.
};

const struct Case {
	Shape shape;
	bool compress;
	const char *name;
} kCases[] = {
	{ PLAIN, true, "plain" },
	{ BIG_ITEMS, true, "big items" },
	{ DUP_SETS, true, "duplicate sets" },
	// Off-page duplicate trees without compression: each has a leaf
	// chain of its own, apart from the database's.
	{ DUP_SETS, false, "duplicate sets, not compressed" },
};

const int kPairs = 300;

class Compressed : public ::testing::Test {
protected:
	kvtest::TempDir tmp;
	std::string path;

	void SetUp() override {
		path = tmp.file("c.db");
		g_errors.clear();
	}

	void make(const Case &c) {
		(void)remove(path.c_str());
		DB *dbp;
		ASSERT_EQ(db_create(&dbp, NULL, 0), 0);
		ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
		if (c.shape == DUP_SETS) {
			ASSERT_EQ(dbp->set_flags(dbp, DB_DUPSORT), 0);
		}
		if (c.compress) {
			ASSERT_EQ(dbp->set_bt_compress(dbp, NULL, NULL), 0);
		}
		ASSERT_EQ(dbp->open(dbp, NULL, path.c_str(), NULL, DB_BTREE,
		    DB_CREATE, 0600), 0);
		for (int i = 0; i < kPairs; ++i) {
			char k[64], d[64];
			snprintf(k, sizeof(k), "shared/prefix/of/key%06d",
			    c.shape == DUP_SETS ? i / 60 : i);
			snprintf(d, sizeof(d), "value/%06d", i);
			std::string data = d;
			if (c.shape == BIG_ITEMS && i % 50 == 7)
				data += std::string(900 + i, 'v');
			put_pair(dbp, k, data);
		}
		ASSERT_EQ(dbp->close(dbp, 0), 0);
	}
	int verify(uint32_t flags = 0, FILE *out = NULL) {
		DB *dbp;
		EXPECT_EQ(db_create(&dbp, NULL, 0), 0);
		dbp->set_errcall(dbp, collect_err);
		return (dbp->verify(dbp, path.c_str(), NULL, out, flags));
	}
	std::string salvage(int *retp, uint32_t flags = DB_SALVAGE) {
		return salvage_text([this](uint32_t f, FILE *fp) {
			return verify(f, fp);
		}, flags, retp);
	}
	// Opened without compression settings: the file's own are used.
	std::string dump() { return dump_file(path, DB_BTREE); }
};

TEST_F(Compressed, CleanFilesVerifyAndSalvageToTheirDump)
{
	for (const Case &c : kCases) {
		SCOPED_TRACE(c.name);
		make(c);
		g_errors.clear();
		EXPECT_EQ(verify(), 0) << g_errors;
		std::string d = dump();
		EXPECT_EQ(d.find("\ncompressed=1\n") != std::string::npos,
		    c.compress) << d.substr(0, 200);
		int ret;
		std::string s = salvage(&ret);
		EXPECT_EQ(ret, 0) << g_errors;
		EXPECT_EQ(s.find("\ncompressed=1\nHEADER=END\n") !=
		    std::string::npos, c.compress) << s.substr(0, 200);
		EXPECT_EQ(pairs_of(s), pairs_of(d));
		EXPECT_EQ(pairs_of(d).size(), (size_t)kPairs);
	}
}

// The first key of the B-tree leaf at page p of a 512-byte-page file, as
// an item line; empty when it is no on-page key.
std::string
first_key(const std::vector<uint8_t> &b, uint32_t p)
{
	const uint8_t *pg = &b[p * 512];
	uint16_t n, off, len;
	memcpy(&n, pg + 20, 2);
	memcpy(&off, pg + 26, 2);
	if (n == 0 || off + 3 > 512 || pg[off + 2] != 1)
		return "";
	memcpy(&len, pg + off, 2);
	return off + 3 + len <= 512 ? hex_line(pg + off + 3, len) : "";
}

// Bytes flipped, pages zeroed, links pointed back at the page itself and
// children pointed at an ancestor: verify and salvage end with a report,
// and salvage never loses a pair that lies outside a zeroed leaf's range
// of keys.
TEST_F(Compressed, MutatedFilesEndWithTheIntactPairs)
{
	for (const Case &c : kCases) {
		SCOPED_TRACE(c.name);
		make(c);
		std::vector<uint8_t> clean = read_bytes(path);
		Pairs all = pairs_of(dump());
		uint32_t npages = (uint32_t)(clean.size() / 512);
		unsigned seed = 2026;
		for (int round = 0; round < 120; ++round) {
			std::vector<uint8_t> b = clean;
			seed = seed * 1103515245 + 12345;
			uint32_t victim = 1 + (seed >> 8) % (npages - 1);
			uint8_t *pg = &b[victim * 512];
			switch (round % 4) {
			case 0:
				memset(pg, 0, 512);
				break;
			case 1:
				for (int k = 0; k < 8; ++k) {
					seed = seed * 1103515245 + 12345;
					pg[26 + (seed >> 8) % (512 - 26)] ^=
					    (uint8_t)(seed >> 3) | 1;
				}
				break;
			case 2:	// The page's own links point at itself.
				memcpy(pg + 12, &victim, 4);
				memcpy(pg + 16, &victim, 4);
				break;
			default: { // An internal page's child is its root.
				uint32_t root;
				memcpy(&root, &clean[88], 4);
				uint16_t n, off;
				memcpy(&n, pg + 20, 2);
				if (pg[25] != 3 || n == 0)
					break;
				memcpy(&off, pg + 26 + 2 * (round / 4 % n), 2);
				if (off + 8 <= 512)
					memcpy(pg + off + 4, &root, 4);
				break;
			}
			}
			write_bytes(path, b);
			g_errors.clear();
			std::string s = every_mode_ends(
			    [this](uint32_t f, FILE *fp) {
				return verify(f, fp);
			    });
			if (round % 4 != 0 || clean[victim * 512 + 25] != 5)
				continue;
			// A zeroed leaf loses only pairs of its own key range:
			// from its first key to the next leaf's first key.
			uint32_t next;
			memcpy(&next, &clean[victim * 512 + 16], 4);
			std::string lo = first_key(clean, victim);
			std::string hi = next == 0 ? "" : first_key(clean, next);
			Pairs got = pairs_of(s);
			for (const auto &pr : all) {
				if (got.count(pr) != 0)
					continue;
				EXPECT_TRUE(!lo.empty() && pr.first >= lo &&
				    (next == 0 || pr.first <= hi))
				    << round << ": lost" << pr.first
				    << " outside page " << victim;
			}
		}
	}
}

}  // namespace

namespace {

// The item pairs of each section of a salvage text, by database name.
std::map<std::string, Pairs>
sections_of(const std::string &s)
{
	std::map<std::string, Pairs> out;
	size_t pos = 0;
	while ((pos = s.find("database=", pos)) != std::string::npos) {
		size_t nl = s.find('\n', pos);
		size_t end = s.find("DATA=END\n", nl);
		std::string name = s.substr(pos + 9, nl - pos - 9);
		out[name] = pairs_of(s.substr(pos, end + 9 - pos));
		pos = end;
	}
	return out;
}

// Sub-databases of a file, each compressed or not, B-tree or hash; all
// with sorted duplicates, so that the duplicate order of each is checked.
const struct Section {
	const char *name;
	DBTYPE type;
	bool compress;
} kSections[] = {
	{ "plain1", DB_BTREE, false },
	{ "packed", DB_BTREE, true },
	{ "hashed", DB_HASH, false },
	{ "plain2", DB_BTREE, false },
};

class MixedSections : public Compressed {
protected:
	void SetUp() override {
		Compressed::SetUp();
		make_mixed();
	}
	void make_mixed();
};

// Each section's settings belong to it alone: a plain or hash database
// after a compressed one verifies and salvages as plain, and the
// compressed one decodes its runs.
TEST_F(MixedSections, EachKeepsItsOwnSettings)
{
	g_errors.clear();
	EXPECT_EQ(verify(), 0) << g_errors;
	int ret;
	std::string s = salvage(&ret);
	EXPECT_EQ(ret, 0) << g_errors;
	std::map<std::string, Pairs> got = sections_of(s);
	for (const Section &sec : kSections) {
		SCOPED_TRACE(sec.name);
		std::string d = dump_file(path, sec.type, sec.name);
		EXPECT_EQ(pairs_of(d).size(), 400u);
		EXPECT_TRUE(got[sec.name] == pairs_of(d))
		    << got[sec.name].size() << " pairs salvaged";
		size_t at = s.find(std::string("database=") + sec.name + "\n");
		ASSERT_NE(at, std::string::npos);
		EXPECT_EQ(s.substr(at, s.find("HEADER=END", at) - at).find(
		    "compressed=1") != std::string::npos, sec.compress);
	}
	EXPECT_EQ(got.count("__OTHER__"), 0u) << s.substr(0, 400);
}

// The duplicate order of such a file is checked tree by tree, under each
// tree's settings: two entries swapped on any duplicate page are found.
TEST_F(MixedSections, DuplicateOrderIsStillChecked)
{
	std::vector<uint8_t> b = read_bytes(path);
	std::vector<size_t> swapped;
	for (size_t p = 1; p < b.size() / 512; ++p) {
		uint8_t *pg = &b[p * 512];
		uint16_t n;
		memcpy(&n, pg + 20, 2);
		if (pg[25] != 12 || n < 2)
			continue;
		uint8_t t[2];
		memcpy(t, pg + 26, 2);
		memcpy(pg + 26, pg + 28, 2);
		memcpy(pg + 28, t, 2);
		swapped.push_back(p);
	}
	ASSERT_GT(swapped.size(), 1u);
	write_bytes(path, b);
	g_errors.clear();
	EXPECT_EQ(verify(), DB_VERIFY_BAD);
	for (size_t p : swapped)
		EXPECT_NE(g_errors.find("Page " + std::to_string(p) +
		    ": out-of-order key at entry 1\n"), std::string::npos)
		    << p << ":\n" << g_errors;
}

void
MixedSections::make_mixed()
{
	// Two rounds of puts, so that the sections' pages interleave.
	for (int round = 0; round < 2; ++round)
		for (const Section &sec : kSections) {
			DB *dbp;
			ASSERT_EQ(db_create(&dbp, NULL, 0), 0);
			ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
			ASSERT_EQ(dbp->set_flags(dbp, DB_DUPSORT), 0);
			if (sec.compress) {
				ASSERT_EQ(dbp->set_bt_compress(dbp, NULL,
				    NULL), 0);
			}
			ASSERT_EQ(dbp->open(dbp, NULL, path.c_str(), sec.name,
			    sec.type, DB_CREATE, 0600), 0);
			for (int i = round * 200; i < round * 200 + 200; ++i) {
				char k[64], d[64];
				// Long duplicate sets move to off-page trees.
				snprintf(k, sizeof(k), "shared/prefix/key%04d",
				    i % 7 == 0 ? 0 : i / 3);
				// A first byte that reads as a length of 1:
				// read as runs, many of a set's items compare
				// equal.
				snprintf(d, sizeof(d), "\x01%c/value/%06d",
				    'a' + i % 3, i);
				put_pair(dbp, k, d);
			}
			ASSERT_EQ(dbp->close(dbp, 0), 0);
		}
}

}  // namespace

namespace {

// The references to off-page duplicate trees pointed past the file's
// end: the trees they named are orphans, salvaged under "UNKNOWN" with
// their runs decoded, so the pairs of the lost sets keep their data.
TEST_F(Compressed, AnOrphanDuplicateTreeDecodesItsData)
{
	make({ DUP_SETS, true, "duplicate sets" });
	Pairs all = pairs_of(dump());
	std::vector<uint8_t> b = read_bytes(path);
	int zeroed = 0;
	for (size_t p = 1; p < b.size() / 512; ++p) {
		uint8_t *pg = &b[p * 512];
		uint16_t n, off;
		memcpy(&n, pg + 20, 2);
		if (pg[25] != 5)
			continue;
		for (uint16_t i = 1; i < n; i += 2) {
			memcpy(&off, pg + 26 + 2 * i, 2);
			if (off + 12 <= 512 && (pg[off + 2] & 0x7f) == 2) {
				memset(pg + off + 4, 0xee, 4);
				++zeroed;
			}
		}
	}
	ASSERT_GT(zeroed, 0);
	write_bytes(path, b);
	int ret;
	std::string s = salvage(&ret);
	EXPECT_EQ(ret, DB_VERIFY_BAD);
	const std::string unknown = hex_line((const uint8_t *)"UNKNOWN", 7);
	std::multiset<std::string> datas, orphans;
	for (const auto &pr : all)
		datas.insert(pr.second);
	Pairs got = pairs_of(s);
	for (const auto &pr : got)
		if (pr.first == unknown)
			orphans.insert(pr.second);
	// Each pair salvaged under its key or, lost, under "UNKNOWN".
	size_t lost = 0;
	for (const auto &pr : all)
		if (got.count(pr) == 0)
			++lost;
	EXPECT_GT(lost, 0u);
	// A run may go on with the next key's pairs, whose key bytes are
	// stored after the lost key's: those are dropped, and reported.
	EXPECT_GT(orphans.size(), lost * 3 / 4);
	EXPECT_LE(orphans.size(), lost);
	for (const std::string &d : orphans)
		EXPECT_EQ(datas.count(d), 1u) << "not a data item:" << d;
}

}  // namespace
