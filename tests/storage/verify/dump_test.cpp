// DB->dump: the header, the item encodings and a pair larger than the
// first buffer, written through a callback that collects the text.
#include <gtest/gtest.h>

#include "kestrel48d.h"
#include "../support/storage_support.h"
#include "verify_test_util.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

using namespace vrfytest;

// Refuses the first write it is given, so a dump through it can only end with this code.
int
fail_writes(void *, const void *)
{
	return EIO;
}

// Tests share one handle, dbp. Null means there is nothing for TearDown to close, so a test that
// closes dbp itself must set it back to null or it is closed twice.
class Dump : public ::testing::Test {
protected:
	kvtest::TempDir home;
	std::string dir, path;
	DB *dbp = nullptr;

	void SetUp() override {
		dir = home.path();
		path = dir + "/t.db";
	}
	void TearDown() override {
		if (dbp != nullptr)
			(void)dbp->close(dbp, 0);
	}
	// A pagesize of 0 leaves the choice to the library, and the dump then has no db_pagesize line.
	void open(uint32_t pagesize = 0) {
		ASSERT_EQ(db_create(&dbp, NULL, 0), 0);
		if (pagesize != 0) {
			ASSERT_EQ(dbp->set_pagesize(dbp, pagesize), 0);
		}
		ASSERT_EQ(dbp->open(dbp, NULL, path.c_str(), NULL, DB_BTREE,
		    DB_CREATE, 0600), 0);
	}
	void put(const std::string &k, const std::string &d) {
		put_pair(dbp, k, d);
	}
	// Uses EXPECT because gtest's ASSERT macros need a function returning void; after a failure
	// the text collected so far is still returned.
	std::string dump(int pflag, int keyflag = 0) {
		std::string out;
		EXPECT_EQ(dbp->dump(dbp, NULL, collect_text, &out, pflag, keyflag), 0);
		return out;
	}
};

TEST_F(Dump, HeaderAndEncodings)
{
	open(4096);
	put(std::string("a\\b"), std::string("x\ny"));
	put("k", "");
	// In print form a backslash is doubled and a newline (byte 0x0a) becomes \0a. Each item
	// follows one space, so the empty data of "k" is a line holding just that space.
	EXPECT_EQ(dump(1),
	    "VERSION=3\nformat=print\ntype=btree\ndb_pagesize=4096\n"
	    "HEADER=END\n a\\\\b\n x\\0ay\n k\n \nDATA=END\n");
	// In byte form every byte is two hex digits: a, backslash, b gives 615c62. The keyflag of 1
	// adds the keys=1 line.
	EXPECT_EQ(dump(0, 1),
	    "VERSION=3\nformat=bytevalue\ntype=btree\ndb_pagesize=4096\n"
	    "keys=1\nHEADER=END\n 615c62\n 780a79\n 6b\n \nDATA=END\n");
}

// A handle partitioned by range keys writes its partition count and the
// boundary keys in the chosen encoding; the pairs follow from every part.
TEST_F(Dump, RangePartitionsWriteTheirBoundaries)
{
	// The fixture's open() does not fit here, since the partitions have to be set between create
	// and open.
	ASSERT_EQ(db_create(&dbp, NULL, 0), 0);
	DBT bounds[2];
	memset(bounds, 0, sizeof(bounds));
	bounds[0].data = (void *)"g";
	bounds[0].size = 1;
	bounds[1].data = (void *)"p\n";
	bounds[1].size = 2;
	// Three partitions take two boundaries: "a" sorts below "g" and "z" above "p\n", so the middle
	// part stays empty.
	ASSERT_EQ(dbp->set_partition(dbp, 3, bounds, NULL), 0);
	ASSERT_EQ(dbp->open(dbp, NULL, path.c_str(), NULL, DB_BTREE,
	    DB_CREATE, 0600), 0);
	put("a", "1");
	put("z", "2");
	EXPECT_EQ(dump(1), "VERSION=3\nformat=print\ntype=btree\n"
	    "nparts=3\n g\n p\\0a\nHEADER=END\n a\n 1\n z\n 2\nDATA=END\n");
	EXPECT_EQ(dump(0), "VERSION=3\nformat=bytevalue\ntype=btree\n"
	    "nparts=3\n 67\n 700a\nHEADER=END\n 61\n 31\n 7a\n 32\nDATA=END\n");
}

TEST_F(Dump, DefaultPageSizeIsNotWritten)
{
	open();
	put("a", "b");
	EXPECT_EQ(dump(1), "VERSION=3\nformat=print\ntype=btree\nHEADER=END\n"
	    " a\n b\nDATA=END\n");
}

// The settings lines of hash and queue databases, written only where
// they differ from what a load would assume.
TEST_F(Dump, HashAndQueueSettings)
{
	// A zero field means its setter is not called. The pad ' ' is set explicitly yet expects no
	// re_pad line, while '#' is written as 0x23.
	static const struct {
		DBTYPE type;
		uint32_t ffactor, nelem, re_len, extentsize;
		int re_pad;
		const char *header;
	} cases[] = {
		{ DB_HASH, 0, 0, 0, 0, 0, "type=hash\n" },
		{ DB_HASH, 40, 1, 0, 0, 0, "type=hash\nh_ffactor=40\n" },
		{ DB_HASH, 0, 500, 0, 0, 0, "type=hash\nh_nelem=500\n" },
		{ DB_QUEUE, 0, 0, 20, 0, ' ', "type=queue\nre_len=20\n" },
		{ DB_QUEUE, 0, 0, 8, 4, '#',
		    "type=queue\nre_len=8\nre_pad=0x23\nextentsize=4\n" },
	};
	// Each row starts without the previous row's file, whose type and settings would otherwise
	// meet the new open.
	for (const auto &c : cases) {
		SCOPED_TRACE(c.header);
		(void)unlink(path.c_str());
		ASSERT_EQ(db_create(&dbp, NULL, 0), 0);
		EXPECT_EQ(c.ffactor == 0 ? 0 :
		    dbp->set_h_ffactor(dbp, c.ffactor), 0);
		EXPECT_EQ(c.nelem == 0 ? 0 : dbp->set_h_nelem(dbp, c.nelem), 0);
		EXPECT_EQ(c.re_len == 0 ? 0 : dbp->set_re_len(dbp, c.re_len), 0);
		EXPECT_EQ(c.re_pad == 0 ? 0 : dbp->set_re_pad(dbp, c.re_pad), 0);
		EXPECT_EQ(c.extentsize == 0 ? 0 :
		    dbp->set_q_extentsize(dbp, c.extentsize), 0);
		ASSERT_EQ(dbp->open(dbp, NULL, path.c_str(), NULL, c.type,
		    DB_CREATE, 0600), 0);
		EXPECT_EQ(dump(0), std::string("VERSION=3\nformat=bytevalue\n") +
		    c.header + "HEADER=END\nDATA=END\n");
		EXPECT_EQ(dbp->close(dbp, 0), 0);
		dbp = nullptr;
	}
}

TEST_F(Dump, PairOverOneMebibyteIsWhole)
{
	open();
	// 1,500,000 bytes exceeds 1,048,576; the small pairs on both sides show that nothing around
	// the big one is lost or reordered.
	std::string big(1500000, 'q');
	put("a", "1");
	put("b", big);
	put("c", "3");
	EXPECT_EQ(dump(1), "VERSION=3\nformat=print\ntype=btree\nHEADER=END\n"
	    " a\n 1\n b\n " + big + "\n c\n 3\nDATA=END\n");
}

TEST_F(Dump, ErrorsStopTheDump)
{
	// Never opened, so the dump must fail before the callback receives any text. It is kept apart
	// from dbp and closed here.
	DB *fresh;
	ASSERT_EQ(db_create(&fresh, NULL, 0), 0);
	std::string out;
	EXPECT_EQ(fresh->dump(fresh, NULL, collect_text, &out, 1, 0), EINVAL);
	EXPECT_EQ(out, "");
	EXPECT_EQ(fresh->close(fresh, 0), 0);

	open();
	put("a", "b");
	EXPECT_EQ(dbp->dump(dbp, NULL, fail_writes, NULL, 1, 0), EIO);
}

}  // namespace
