// DB->verify on B-tree files made by the tests: a clean file with its
// feedback, damaged page 0, the argument checks, and structural damage
// written into the pages of a valid file.
#include <gtest/gtest.h>

#include "kestrel48d.h"
#include "../support/storage_support.h"
#include "verify_test_util.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <set>
#include <utility>
#include <vector>

namespace {

using namespace vrfytest;

std::vector<int> g_feedback;

void
feedback(DB *, int op, int pct)
{
	if (op == DB_FEEDBACK_VERIFY)
		g_feedback.push_back(pct);
}

class Verify : public ::testing::Test {
protected:
	kvtest::TempDir home;
	std::string dir, path;

	void SetUp() override {
		dir = home.path();
		path = dir + "/t.db";
		g_errors.clear();
		g_feedback.clear();
	}

	// A 512-byte-page B-tree with n pairs; big puts an overflow item.
	void make(int n, size_t bigsize = 0) {
		DB *dbp;
		ASSERT_EQ(db_create(&dbp, NULL, 0), 0);
		ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
		ASSERT_EQ(dbp->open(dbp, NULL, path.c_str(), NULL, DB_BTREE,
		    DB_CREATE, 0600), 0);
		for (int i = 0; i < n; ++i) {
			char k[32], d[32];
			snprintf(k, sizeof(k), "key%06d", i);
			snprintf(d, sizeof(d), "data%06d", i);
			DBT key, data;
			memset(&key, 0, sizeof(key));
			memset(&data, 0, sizeof(data));
			key.data = k;
			key.size = (uint32_t)strlen(k);
			data.data = d;
			data.size = (uint32_t)strlen(d);
			ASSERT_EQ(dbp->put(dbp, NULL, &key, &data, 0), 0);
		}
		if (bigsize != 0) {
			std::string big(bigsize, 'b');
			DBT key, data;
			memset(&key, 0, sizeof(key));
			memset(&data, 0, sizeof(data));
			key.data = (void *)"big";
			key.size = 3;
			data.data = (void *)big.data();
			data.size = (uint32_t)big.size();
			ASSERT_EQ(dbp->put(dbp, NULL, &key, &data, 0), 0);
		}
		ASSERT_EQ(dbp->close(dbp, 0), 0);
	}

	int verify(uint32_t flags = 0, FILE *out = NULL,
	    void (*fb)(DB *, int, int) = NULL) {
		DB *dbp;
		EXPECT_EQ(db_create(&dbp, NULL, 0), 0);
		dbp->set_errcall(dbp, collect_err);
		if (fb != NULL)
			dbp->set_feedback(dbp, fb);
		return (dbp->verify(dbp, path.c_str(), NULL, out, flags));
	}

	std::vector<uint8_t> read_file() { return read_bytes(path); }
	void write_file(const std::vector<uint8_t> &b) {
		write_bytes(path, b);
	}
	// The first page of the type, or 0.
	static uint32_t find(const std::vector<uint8_t> &b, uint8_t type,
	    uint32_t after = 0) {
		for (uint32_t p = after + 1; (p + 1) * 512 <= b.size(); ++p)
			if (b[p * 512 + 25] == type)
				return (p);
		return (0);
	}
};

TEST_F(Verify, CleanTreeVerifiesWithFeedback)
{
	// Enough pages that the last structure steps round to 99.
	make(3000, 1200);
	ASSERT_EQ(verify(0, NULL, feedback), 0) << g_errors;
	EXPECT_EQ(g_errors, "");
	ASSERT_GE(g_feedback.size(), 3u);
	EXPECT_EQ(g_feedback.front(), 0);
	EXPECT_EQ(g_feedback.back(), 100);
	bool saw50 = false, saw99 = false;
	for (size_t i = 0; i + 1 < g_feedback.size(); ++i) {
		EXPECT_LE(g_feedback[i], g_feedback[i + 1]);
		EXPECT_LT(g_feedback[i], 100);
		saw50 |= g_feedback[i] == 50;
		saw99 |= g_feedback[i] == 99;
	}
	EXPECT_TRUE(saw50);
	EXPECT_TRUE(saw99);
}

TEST_F(Verify, ShortFileIsIncompleteMetadata)
{
	write_file(std::vector<uint8_t>(511, 0));
	EXPECT_EQ(verify(), DB_VERIFY_BAD);
	EXPECT_NE(g_errors.find("Page 0: Incomplete metadata page"),
	    std::string::npos) << g_errors;
	EXPECT_NE(g_errors.find(path + ": DB_VERIFY_BAD: Database verification failed"),
	    std::string::npos) << g_errors;
}

// A checksummed file verifies clean; a byte changed on its meta page or
// in a leaf's stored checksum fails that page's checksum, the rest of the
// file is still checked, and salvage still reads every pair.
TEST_F(Verify, PageChecksumsAreChecked)
{
	// Both byte orders verify clean; the host's is damaged below.
	for (int lorder : { 4321, 1234 }) {
		(void)remove(path.c_str());
		DB *dbp;
		ASSERT_EQ(db_create(&dbp, NULL, 0), 0);
		ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
		ASSERT_EQ(dbp->set_lorder(dbp, lorder), 0);
		ASSERT_EQ(dbp->set_flags(dbp, DB_CHKSUM), 0);
		ASSERT_EQ(dbp->open(dbp, NULL, path.c_str(), NULL, DB_BTREE,
		    DB_CREATE, 0600), 0);
		for (int i = 0; i < 100; ++i)
			put_same(dbp, "key" + std::to_string(1000 + i));
		ASSERT_EQ(dbp->close(dbp, 0), 0);
		g_errors.clear();
		EXPECT_EQ(verify(), 0) << lorder << ": " << g_errors;
	}
	std::vector<uint8_t> b = read_file();
	b[300] ^= 0x40;		// Unused bytes of the B-tree meta page.
	uint32_t leaf = find(b, 5);
	ASSERT_NE(leaf, 0u);
	b[leaf * 512 + 28] ^= 0x01;	// The leaf's stored checksum.
	write_file(b);
	g_errors.clear();
	EXPECT_EQ(verify(), DB_VERIFY_BAD);
	EXPECT_NE(g_errors.find("Page 0: metadata page corrupted\n"),
	    std::string::npos) << g_errors;
	EXPECT_EQ(g_errors.find("could not check metadata page"),
	    std::string::npos) << g_errors;
	EXPECT_NE(g_errors.find("Page " + std::to_string(leaf) +
	    ": checksum incorrect\n"), std::string::npos) << g_errors;
	EXPECT_EQ(g_errors.find("checksum incorrect"),
	    g_errors.rfind("checksum incorrect")) << g_errors;
	int ret;
	std::string s = salvage_text([this](uint32_t f, FILE *fp) {
		return verify(f, fp);
	}, DB_SALVAGE, &ret);
	EXPECT_EQ(ret, DB_VERIFY_BAD);
	EXPECT_EQ(pairs_of(s).size(), 100u);
}

// An encrypted file is read through the environment's key: it verifies
// clean and salvages whole; without the key it cannot be checked.
TEST_F(Verify, EncryptedFileIsReadThroughTheKey)
{
	DB_ENV *env;
	ASSERT_EQ(db_env_create(&env, 0), 0);
	ASSERT_EQ(env->set_encrypt(env, "a test key", DB_ENCRYPT_AES), 0);
	ASSERT_EQ(env->open(env, dir.c_str(), DB_CREATE | DB_INIT_MPOOL,
	    0600), 0);
	DB *dbp;
	ASSERT_EQ(db_create(&dbp, env, 0), 0);
	ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
	ASSERT_EQ(dbp->set_flags(dbp, DB_ENCRYPT), 0);
	ASSERT_EQ(dbp->open(dbp, NULL, "e.db", NULL, DB_BTREE, DB_CREATE,
	    0600), 0);
	for (int i = 0; i < 100; ++i)
		put_same(dbp, "key" + std::to_string(1000 + i));
	ASSERT_EQ(dbp->close(dbp, 0), 0);
	const std::string file = dir + "/e.db";
	auto run = [&](DB_ENV *e, uint32_t flags, FILE *fp) {
		DB *v;
		EXPECT_EQ(db_create(&v, e, 0), 0);
		v->set_errcall(v, collect_err);
		return (v->verify(v, file.c_str(), NULL, fp, flags));
	};
	EXPECT_EQ(run(env, 0, NULL), 0) << g_errors;
	int ret;
	std::string s = salvage_text([&](uint32_t f, FILE *fp) {
		return run(env, f, fp);
	}, DB_SALVAGE, &ret);
	EXPECT_EQ(ret, 0) << g_errors;
	EXPECT_EQ(pairs_of(s).size(), 100u);
	EXPECT_NE(s.find("\n 6b657931303030\n"), std::string::npos);
	ASSERT_EQ(env->close(env, 0), 0);

	// An environment without the key.
	const std::string other = dir + "/other";
	ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
	ASSERT_EQ(db_env_create(&env, 0), 0);
	ASSERT_EQ(env->open(env, other.c_str(), DB_CREATE | DB_INIT_MPOOL,
	    0600), 0);
	g_errors.clear();
	EXPECT_EQ(run(env, 0, NULL), DB_VERIFY_BAD);
	EXPECT_NE(g_errors.find("Page 0: could not check metadata page"),
	    std::string::npos) << g_errors;
	ASSERT_EQ(env->close(env, 0), 0);
}

TEST_F(Verify, FileNameIsNotAFormat)
{
	path = dir + "/%s%n%s.db";
	write_file(std::vector<uint8_t>(100, 0));
	EXPECT_EQ(verify(), DB_VERIFY_BAD);
	EXPECT_NE(g_errors.find("%s%n%s.db: DB_VERIFY_BAD"), std::string::npos)
	    << g_errors;
}

TEST_F(Verify, ArgumentChecks)
{
	make(1);
	struct { uint32_t flags; const char *msg; } cases[] = {
		{ DB_SALVAGE, "DB_SALVAGE requires a an output handle" },
		{ DB_SALVAGE_DEEP, "illegal flag combination specified to DB->verify" },
		{ DB_SALVAGE_TEXT, "illegal flag combination specified to DB->verify" },
		{ DB_ORDERCHKONLY | DB_NOORDERCHK,
		    "illegal flag combination specified to DB->verify" },
		{ DB_ORDERCHKONLY, "DB_ORDERCHKONLY requires a database name" },
		{ 0x100, "illegal flag specified to DB->verify" },
	};
	for (const auto &c : cases) {
		g_errors.clear();
		EXPECT_EQ(verify(c.flags), EINVAL) << c.flags;
		EXPECT_NE(g_errors.find(c.msg), std::string::npos)
		    << c.flags << ": " << g_errors;
	}

	DB *dbp;
	ASSERT_EQ(db_create(&dbp, NULL, 0), 0);
	dbp->set_errcall(dbp, collect_err);
	ASSERT_EQ(dbp->open(dbp, NULL, path.c_str(), NULL, DB_BTREE, 0, 0), 0);
	g_errors.clear();
	EXPECT_EQ(dbp->verify(dbp, path.c_str(), NULL, NULL, 0), EINVAL);
	EXPECT_NE(g_errors.find("method not permitted after handle's open method"),
	    std::string::npos) << g_errors;
	EXPECT_EQ(dbp->close(dbp, 0), 0);
}

TEST_F(Verify, ByteSwappedFileVerifiesClean)
{
	make(10);	// One leaf: the root.
	std::vector<uint8_t> b = read_file();
	// Reverse every 32-bit header word and every 16-bit field this small
	// tree uses: rebuild the file through the swap of each page.
	for (size_t p = 0; p * 512 < b.size(); ++p) {
		uint8_t *pg = &b[p * 512];
		auto sw32 = [](uint8_t *x) { std::swap(x[0], x[3]);
		    std::swap(x[1], x[2]); };
		auto sw16 = [](uint8_t *x) { std::swap(x[0], x[1]); };
		uint8_t type = pg[25];
		if (p == 0) {
			for (int off : { 0, 4, 8, 12, 16, 20, 28, 32, 36, 40, 44,
			    48, 72, 76, 80, 84, 88, 92 })
				sw32(pg + off);
			continue;
		}
		uint16_t n, off;
		memcpy(&n, pg + 20, 2);
		if (type == 5) {
			for (uint16_t i = 0; i < n; ++i) {
				memcpy(&off, pg + 26 + 2 * i, 2);
				sw16(pg + off);
				sw16(pg + 26 + 2 * i);
			}
		}
		for (int o : { 0, 4, 8, 12, 16 })
			sw32(pg + o);
		sw16(pg + 20);
		sw16(pg + 22);
	}
	write_file(b);
	EXPECT_EQ(verify(), 0) << g_errors;
}

// Damage written into a valid file, each giving its message.
TEST_F(Verify, StructuralDamage)
{
	struct Case {
		const char *name;
		void (*damage)(std::vector<uint8_t> &);
		const char *msg;
	};
	static const Case cases[] = {
	    { "overflow total short", [](std::vector<uint8_t> &b) {
		// The reference's total length 1200 becomes 1100.
		for (size_t p = 1; (p + 1) * 512 <= b.size(); ++p) {
			uint8_t *pg = &b[p * 512];
			if (pg[25] != 5)
				continue;
			uint16_t n, off;
			memcpy(&n, pg + 20, 2);
			for (uint16_t i = 0; i < n; ++i) {
				memcpy(&off, pg + 26 + 2 * i, 2);
				if (pg[off + 2] == 3) {
					uint32_t t = 1100;
					memcpy(pg + off + 8, &t, 4);
				}
			}
		}
	    }, "overflow item incomplete" },
	    { "too many entries", [](std::vector<uint8_t> &b) {
		uint32_t p = find(b, 5);
		uint16_t n = 171;
		memcpy(&b[p * 512 + 20], &n, 2);
	    }, "too many entries: 171" },
	    { "keys out of order", [](std::vector<uint8_t> &b) {
		uint32_t p = find(b, 5);
		uint8_t *pg = &b[p * 512];
		uint16_t off;
		memcpy(&off, pg + 26, 2);
		pg[off + 3] = 'z';	// The first key now sorts last.
	    }, "out-of-order key at entry 2" },
	    { "leaf linked twice", [](std::vector<uint8_t> &b) {
		uint32_t p = find(b, 3);
		uint8_t *pg = &b[p * 512];
		uint16_t o0, o1;
		memcpy(&o0, pg + 26, 2);
		memcpy(&o1, pg + 28, 2);
		memcpy(pg + o1 + 4, pg + o0 + 4, 4);
	    }, "linked twice" },
	    { "root points at itself", [](std::vector<uint8_t> &b) {
		uint32_t p = find(b, 3);
		uint8_t *pg = &b[p * 512];
		uint16_t o0;
		memcpy(&o0, pg + 26, 2);
		memcpy(pg + o0 + 4, &p, 4);
	    }, "is its own ancestor" },
	    { "minkey whose double wraps", [](std::vector<uint8_t> &b) {
		uint32_t minkey = 0x80000000U;
		memcpy(&b[76], &minkey, 4);
	    }, "nonsensical bt_minkey value 2147483648 on metadata page" },
	    { "refcount mismatch", [](std::vector<uint8_t> &b) {
		uint32_t p = find(b, 7);
		uint16_t r = 2;
		memcpy(&b[p * 512 + 20], &r, 2);
	    }, "overflow refcount 2, referenced 1 times" },
	};
	for (const Case &c : cases) {
		make(200, 1200);
		std::vector<uint8_t> b = read_file();
		c.damage(b);
		write_file(b);
		g_errors.clear();
		EXPECT_EQ(verify(), DB_VERIFY_BAD) << c.name;
		EXPECT_NE(g_errors.find(c.msg), std::string::npos)
		    << c.name << ": " << g_errors;
		unlink(path.c_str());
	}
}

// Meta flags that cannot go together, each with its message; sorted
// duplicates make duplicates legal with compression.
TEST_F(Verify, IllegalMetaFlagCombinations)
{
	static const struct {
		uint32_t flags;
		const char *msg;
	} cases[] = {
		{ 0x04 | 0x01, "Page 0: Btree metadata page illegally has "
		    "both recnums and dups" },
		{ 0x80 | 0x04, "Page 0: Btree metadata page illegally has "
		    "both recnums and compression" },
		{ 0x80 | 0x01, "Page 0: Btree metadata page illegally has "
		    "both unsorted duplicates and compression" },
		{ 0x80 | 0x01 | 0x40, NULL },
		{ 0x02 | 0x01,
		    "Page 0: recno metadata page specifies duplicates" },
	};
	make(10);
	std::vector<uint8_t> clean = read_file();
	for (const auto &c : cases) {
		std::vector<uint8_t> b = clean;
		memcpy(&b[48], &c.flags, 4);
		write_file(b);
		g_errors.clear();
		int ret = verify();
		if (c.msg == NULL) {
			EXPECT_EQ(g_errors.find("illegally"), std::string::npos)
			    << c.flags << ": " << g_errors;
			continue;
		}
		EXPECT_EQ(ret, DB_VERIFY_BAD) << c.flags;
		EXPECT_NE(g_errors.find(c.msg), std::string::npos)
		    << c.flags << ": " << g_errors;
	}
}

// Flipped bytes anywhere end in a report, never a crash or a hang.
TEST_F(Verify, MutatedFilesEnd)
{
	make(300, 2000);
	std::vector<uint8_t> clean = read_file();
	unsigned seed = 12345;
	for (int round = 0; round < 200; ++round) {
		std::vector<uint8_t> b = clean;
		for (int k = 0; k < 8; ++k) {
			seed = seed * 1103515245 + 12345;
			size_t at = (seed >> 8) % b.size();
			b[at] ^= (uint8_t)(seed >> 3);
		}
		write_file(b);
		int ret = verify();
		EXPECT_TRUE(ret == 0 || ret == DB_VERIFY_BAD) << ret;
	}
}

}  // namespace

class Salvage : public Verify {
protected:
	std::string salvage(int *retp, uint32_t flags = DB_SALVAGE) {
		return salvage_text([this](uint32_t f, FILE *fp) {
			return verify(f, fp);
		}, flags, retp);
	}
	std::string dump() { return dump_file(path, DB_BTREE); }
};

TEST_F(Salvage, CleanFileGivesTheDumpPairs)
{
	make(500, 1500);
	std::string d = dump();
	int ret;
	std::string s = salvage(&ret);
	EXPECT_EQ(ret, 0) << g_errors;
	EXPECT_EQ(s.rfind("VERSION=3\nformat=bytevalue\ntype=btree\n", 0), 0u)
	    << s.substr(0, 200);
	EXPECT_EQ(s.find("__OTHER__"), std::string::npos);
	EXPECT_EQ(s.substr(s.size() - 9), "DATA=END\n");
	EXPECT_EQ(pairs_of(s), pairs_of(d));
	EXPECT_EQ(pairs_of(d).size(), 501u);

	// Through an output callback: the same text.
	DB *dbp;
	ASSERT_EQ(db_create(&dbp, NULL, 0), 0);
	std::string cb;
	EXPECT_EQ(__db_verify_internal(dbp, path.c_str(), NULL, &cb,
	    collect_text, DB_SALVAGE), 0);
	EXPECT_EQ(cb, s);
}

TEST_F(Salvage, LostParentsGiveOrphans)
{
	// The root is overwritten: every leaf and the overflow chain are
	// still salvaged, the leaves in the page pass.
	make(300, 1500);
	std::string d = dump();
	std::vector<uint8_t> b = read_file();
	uint32_t root = find(b, 3);
	ASSERT_NE(root, 0u);
	memset(&b[root * 512 + 26], 0xff, 512 - 26);
	write_file(b);
	int ret;
	std::string s = salvage(&ret);
	EXPECT_EQ(ret, DB_VERIFY_BAD);
	EXPECT_EQ(pairs_of(s), pairs_of(d));
}

TEST_F(Salvage, OrphanOverflowChainIsWrittenLast)
{
	// The leaf holding the big item's reference is zeroed: its chain is
	// an orphan, written once as a data item after the pages.
	make(0, 1500);
	std::vector<uint8_t> b = read_file();
	uint32_t leaf = find(b, 5);
	ASSERT_NE(leaf, 0u);
	memset(&b[leaf * 512], 0, 512);
	write_file(b);
	int ret;
	std::string s = salvage(&ret);
	std::string hexb;
	for (int i = 0; i < 1500; ++i)
		hexb += "62";
	EXPECT_NE(s.find(" " + hexb + "\nDATA=END\n"), std::string::npos)
	    << s.substr(0, 300);
}

TEST_F(Salvage, MutatedFilesEndWithTheIntactPairs)
{
	make(300, 2000);
	std::vector<uint8_t> clean = read_file();
	unsigned seed = 777;
	for (int round = 0; round < 150; ++round) {
		std::vector<uint8_t> b = clean;
		seed = seed * 1103515245 + 12345;
		uint32_t npages = (uint32_t)(b.size() / 512);
		uint32_t victim = 1 + (seed >> 8) % (npages - 1);
		switch (round % 3) {
		case 0:	// Zero a page.
			memset(&b[victim * 512], 0, 512);
			break;
		case 1:	// Flip bytes.
			for (int k = 0; k < 6; ++k) {
				seed = seed * 1103515245 + 12345;
				b[victim * 512 + (seed >> 8) % 512] ^= 0x5a;
			}
			break;
		default: // Point the next link back at the page itself.
			memcpy(&b[victim * 512 + 16], &victim, 4);
			break;
		}
		write_file(b);
		int ret;
		std::string s = salvage(&ret);
		EXPECT_TRUE(ret == 0 || ret == DB_VERIFY_BAD) << ret;
		ret = verify();
		EXPECT_TRUE(ret == 0 || ret == DB_VERIFY_BAD) << ret;
		// A zeroed leaf loses its own pairs only.
		if (round % 3 == 0 && clean[victim * 512 + 25] == 5) {
			auto got = pairs_of(s);
			uint16_t n;
			memcpy(&n, &clean[victim * 512 + 20], 2);
			write_file(clean);
			auto all = pairs_of(dump());
			EXPECT_GE(got.size() + n / 2, all.size() - 1);
		}
	}
}

class SubDatabases : public Verify {
protected:
	void make_two() {
		for (const char *name : { "one", "two" }) {
			DB *dbp;
			ASSERT_EQ(db_create(&dbp, NULL, 0), 0);
			ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
			ASSERT_EQ(dbp->open(dbp, NULL, path.c_str(), name,
			    DB_BTREE, DB_CREATE, 0600), 0);
			for (int i = 0; i < 100; ++i)
				ASSERT_NO_FATAL_FAILURE(put_same(dbp,
				    std::string(name) + std::to_string(i)));
			ASSERT_EQ(dbp->close(dbp, 0), 0);
		}
	}
};

TEST_F(SubDatabases, EachTreeIsChecked)
{
	make_two();
	EXPECT_EQ(verify(), 0) << g_errors;

	// The second entry's meta page number points past the file.
	std::vector<uint8_t> b = read_file();
	uint8_t *pg = &b[512];	// The master database's root leaf.
	ASSERT_EQ(pg[25], 5);
	uint16_t off;
	memcpy(&off, pg + 26 + 2 * 3, 2);
	pg[off + 3] = 0x7f;
	write_file(b);
	g_errors.clear();
	EXPECT_EQ(verify(), DB_VERIFY_BAD);
	EXPECT_NE(g_errors.find("Subdatabase entry references invalid page"),
	    std::string::npos) << g_errors;
}

TEST_F(Salvage, ItemEndingPastThePageIsCut)
{
	// The item nearest the page end claims a length reaching the page
	// end: its bytes past the page are never read.
	make(5);
	std::vector<uint8_t> b = read_file();
	uint32_t leaf = find(b, 5);
	uint8_t *pg = &b[leaf * 512];
	uint16_t n, off, best = 0;
	memcpy(&n, pg + 20, 2);
	for (uint16_t i = 0; i < n; ++i) {
		memcpy(&off, pg + 26 + 2 * i, 2);
		best = off > best ? off : best;
	}
	uint16_t len = (uint16_t)(512 - best);
	memcpy(pg + best, &len, 2);
	write_file(b);
	int ret;
	std::string s = salvage(&ret);
	EXPECT_NE(s.find("DATA=END\n"), std::string::npos);
	EXPECT_EQ(verify(), DB_VERIFY_BAD);
}
