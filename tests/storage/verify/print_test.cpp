// Page printing of an open B-tree through __db_dumptree: the option
// letters, page header lines, item lines with the byte printer's cut at
// 20 bytes, and a refused option.
#include <gtest/gtest.h>

#include "kestrel48d.h"
#include "../support/storage_support.h"
#include "verify_test_util.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int __db_dumptree(DB *dbp, DB_TXN *txn, const char *op,
    const char *name);
int __db_print_page_by_number(DB *dbp, DB_TXN *txn, db_pgno_t pgno);

namespace {

std::string g_msgs;

void
msgs(const DB_ENV *, const char *msg)
{
	g_msgs += msg;
	g_msgs += "\n";
}

class Print : public ::testing::Test {
protected:
	kvtest::TempDir home;
	std::string dir;
	DB *dbp = nullptr;

	void SetUp() override {
		dir = home.path();
		ASSERT_EQ(db_create(&dbp, NULL, 0), 0);
		dbp->set_msgcall(dbp, msgs);
		ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
		ASSERT_EQ(dbp->open(dbp, NULL, (dir + "/p.db").c_str(), NULL,
		    DB_BTREE, DB_CREATE, 0600), 0);
		put("short", "abcdefghijklmnopqrstuvwxyz");
		put("bin", std::string("\x01\x41", 2));
		g_msgs.clear();
	}
	void TearDown() override {
		EXPECT_EQ(dbp->close(dbp, 0), 0);
	}
	void put(const std::string &k, const std::string &d) {
		vrfytest::put_pair(dbp, k, d);
	}
	bool has(const std::string &s) {
		return g_msgs.find(s) != std::string::npos;
	}
};

TEST_F(Print, OptionsChooseWhatIsPrinted)
{
	struct {
		const char *op;
		bool items, lsn_on_meta, free_list;
	} cases[] = {
		{ "", false, true, true },
		{ "h", false, true, true },
		{ "a", true, true, true },
		{ "ar", true, false, false },
	};
	for (const auto &c : cases) {
		g_msgs.clear();
		ASSERT_EQ(__db_dumptree(dbp, NULL, c.op, NULL), 0) << c.op;
		EXPECT_TRUE(has("In-memory DB structure:\nbtree: ")) << g_msgs;
		EXPECT_TRUE(has("\n=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=\n"));
		EXPECT_TRUE(has("page 1: btree leaf: LSN [")) << g_msgs;
		EXPECT_TRUE(has("\tprev:    0 next:    0 entries:    4 offset: "));
		EXPECT_EQ(has("page 0: btree metadata: LSN ["), c.lsn_on_meta)
		    << c.op;
		EXPECT_EQ(has("\tfree list: "), c.free_list) << c.op;
		EXPECT_TRUE(has("\troot: 1\n"));
		EXPECT_EQ(has("\t[000] "), c.items) << c.op;
		if (c.items) {
			EXPECT_TRUE(has("len:  26 data: abcdefghijklmnopqrst...\n"))
			    << g_msgs;
			EXPECT_TRUE(has("len:   2 data: 0x010x41\n")) << g_msgs;
			EXPECT_TRUE(has("len:   3 data: bin\n"));
		}
	}
}

// Hash, queue and recno handles and pages: each meta page shows its own
// settings, hash items (a duplicate set too) and queue records are shown,
// and the handle's own settings come first.
TEST_F(Print, EveryAccessMethodShowsItsOwnFields)
{
	const struct {
		DBTYPE type;
		uint32_t extent;	// Queue pages per extent file.
		std::vector<std::string> lines;
	} cases[] = {
		{ DB_HASH, 0, { "\nmeta_pgno: 0\nh_ffactor: ", "\nh_nelem: ",
		    "\nh_hash: 0x", "page 0: hash metadata: ",
		    "\tmax_bucket: 1\n", "\thigh_mask: 0x1\n",
		    "\tlow_mask:  0\n", "\th_charkey: 0x",
		    "\tspare points: ", "\tuid: ", ": hash: LSN [",
		    " Duplicates:\n\t\tlen:   3 data: abc\n"
		    "\t\tlen:   3 data: xyz\n",
		    " len:   3 data: abc\n" } },
		{ DB_QUEUE, 0, { "\nq_meta: 0\nq_root: 1\nre_pad: 0x20 re_len: 16\n",
		    "\nrec_page: ", "\npage_ext: 0\n",
		    "page 0: queue metadata: ", "\tfirst_recno: 1\n",
		    "\tcur_recno: 3\n", "\tre_len: 0x10 re_pad: 32\n",
		    "\trec_page: ", "\tpage_ext: 0\n",
		    "page 1: queue: LSN [",
		    "\t[001]   28 len:  16 data: abc   ",
		    "\t[002]   48 len:  16 data: abc   " } },
		// A page to each extent file, records 1 and 100: pages 1 and
		// 5 are found through their files, those of pages 2-4 were
		// never made and are passed over.
		{ DB_QUEUE, 1, { "\npage_ext: 1\n", "page 1: queue: LSN [",
		    "\t[001]   28 len:  16 data: abc   ", "page 5: queue: LSN [",
		    "\t[100]   88 len:  16 data: abc   " } },
		{ DB_RECNO, 0, { "\nre_modified: ", " re_eof: ",
		    "page 1: recno leaf: LSN [" } },
	};
	for (const auto &c : cases) {
		DB *db;
		ASSERT_EQ(db_create(&db, NULL, 0), 0);
		db->set_msgcall(db, msgs);
		ASSERT_EQ(db->set_pagesize(db, 512), 0);
		if (c.type == DB_QUEUE) {
			ASSERT_EQ(db->set_re_len(db, 16), 0);
			if (c.extent != 0) {
				ASSERT_EQ(db->set_q_extentsize(db, c.extent),
				    0);
			}
		}
		if (c.type == DB_HASH) {
			ASSERT_EQ(db->set_flags(db, DB_DUP), 0);
		}
		ASSERT_EQ(db->open(db, NULL, (dir + "/m.db").c_str(), NULL,
		    c.type, DB_CREATE, 0600), 0);
		uint32_t recs[] = { 1, c.extent != 0 ? 100U : 2U, 2 };
		const char *datas[] = { "abc", "abc", "xyz" };
		for (int i = 0; i < (c.type == DB_HASH ? 3 : 2); ++i) {
			DBT key, data;
			memset(&key, 0, sizeof(key));
			memset(&data, 0, sizeof(data));
			key.data = &recs[i];
			key.size = sizeof(recs[i]);
			data.data = (void *)datas[i];
			data.size = 3;
			ASSERT_EQ(db->put(db, NULL, &key, &data, 0), 0);
		}
		g_msgs.clear();
		ASSERT_EQ(__db_dumptree(db, NULL, "a", NULL), 0);
		for (const std::string &l : c.lines)
			EXPECT_TRUE(has(l)) << l << " in\n" << g_msgs;
		EXPECT_EQ(db->close(db, 0), 0);
		(void)remove((dir + "/m.db").c_str());
	}
}

// One page by its number, always with its items; a page past the file's
// end is an error and prints nothing.
TEST_F(Print, OnePageByNumber)
{
	ASSERT_EQ(__db_print_page_by_number(dbp, NULL, 1), 0);
	EXPECT_TRUE(has("page 1: btree leaf: LSN [")) << g_msgs;
	EXPECT_TRUE(has("len:   3 data: bin\n")) << g_msgs;
	EXPECT_FALSE(has("page 0:")) << g_msgs;
	g_msgs.clear();
	EXPECT_NE(__db_print_page_by_number(dbp, NULL, 500), 0);
	EXPECT_EQ(g_msgs, "");
}

TEST_F(Print, BadOptionPrintsNothing)
{
	EXPECT_EQ(__db_dumptree(dbp, NULL, "ax", NULL), EINVAL);
	EXPECT_EQ(g_msgs, "");
}

TEST_F(Print, ToAFile)
{
	// The file stands in for the message file; a message callback would
	// still take the lines, so none is installed here.
	dbp->set_msgcall(dbp, NULL);
	std::string out = dir + "/out.txt";
	ASSERT_EQ(__db_dumptree(dbp, NULL, "a", out.c_str()), 0);
	EXPECT_EQ(g_msgs, "");
	FILE *fp = fopen(out.c_str(), "r");
	ASSERT_NE(fp, nullptr);
	std::string text;
	int ch;
	while ((ch = fgetc(fp)) != EOF)
		text += (char)ch;
	fclose(fp);
	EXPECT_NE(text.find("page 1: btree leaf:"), std::string::npos) << text;
}

}  // namespace
