// Recno databases: the backing text file (read lazily, written back
// through a new file that replaces the source only when it is complete),
// fixed-length and delimited records, placeholders, renumbering cursors,
// append, the abort of a child transaction's renumbering, and a model test
// against std::vector on 512-byte pages with several cursors on two
// handles.
#include "bt_core_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

using namespace btcore;
using namespace dbtest;

namespace {

using kvtest::read_file;
using kvtest::write_file;

// Files of dir whose names begin with prefix.
std::vector<std::string>
files_with_prefix(const std::string &dir, const std::string &prefix)
{
	std::vector<std::string> out;
	for (const auto &ent : std::filesystem::directory_iterator(dir)) {
		std::string n = ent.path().filename().string();
		if (n.compare(0, prefix.size(), prefix) == 0)
			out.push_back(n);
	}
	return out;
}

DBT
rkey(db_recno_t *r)
{
	DBT k;
	memset(&k, 0, sizeof(k));
	k.data = r;
	k.size = sizeof(*r);
	return k;
}

// A recno handle with access by record number.
struct Recno : Tree {
	Recno(PageEnv &pe, const char *name,
	    std::function<void(DB *)> setup = nullptr)
	    : Tree(pe, name, DB_RECNO, setup, DB_CREATE | DB_AUTO_COMMIT)
	{
	}
	int rput(db_recno_t r, const std::string &s, uint32_t flags = 0,
	    DB_TXN *txn = nullptr)
	{
		DBT k = rkey(&r), d = dbt(s);
		return dbp->put(dbp, txn, &k, &d, flags);
	}
	int rget(db_recno_t r, std::string *out, DB_TXN *txn = nullptr)
	{
		DBT k = rkey(&r), d;
		memset(&d, 0, sizeof(d));
		int ret = dbp->get(dbp, txn, &k, &d, 0);
		if (ret == 0 && out != nullptr)
			*out = str(d);
		return ret;
	}
	int rdel(db_recno_t r, DB_TXN *txn = nullptr)
	{
		DBT k = rkey(&r);
		return dbp->del(dbp, txn, &k, 0);
	}
	int sync() { return dbp->sync(dbp, 0); }
	// Every live record in cursor order as "n=data".
	std::vector<std::string> records(DB_TXN *txn = nullptr)
	{
		std::vector<std::string> out;
		DBC *c = cursor(txn);
		DBT k, d;
		memset(&k, 0, sizeof(k));
		memset(&d, 0, sizeof(d));
		while (c->get(c, &k, &d, DB_NEXT) == 0)
			out.push_back(std::to_string(*(db_recno_t *)k.data) +
			    "=" + str(d));
		EXPECT_EQ(c->close(c), 0);
		return out;
	}
};

// A cursor get that returns the code and "n=data".
int
rcget(DBC *c, uint32_t op, std::string *out, db_recno_t at = 0)
{
	DBT k, d;
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	if (at != 0)
		k = rkey(&at);
	int ret = c->get(c, &k, &d, op);
	if (ret == 0 && out != nullptr)
		*out = std::to_string(*(db_recno_t *)k.data) + "=" + str(d);
	return ret;
}

// A cursor put at the cursor; *newr receives the number it returned.
int
rcput(DBC *c, const std::string &s, uint32_t op, db_recno_t *newr = nullptr)
{
	db_recno_t r = 0;
	DBT k = rkey(&r), d = dbt(s);
	k.flags = DB_DBT_USERMEM;
	k.ulen = sizeof(r);
	int ret = c->put(c, &k, &d, op);
	if (newr != nullptr)
		*newr = r;
	return ret;
}

BT_CURSOR *
btc(DBC *c)
{
	return BT_CURSOR_OF(c);
}

std::vector<std::string>
numbered(const std::vector<std::string> &recs)
{
	std::vector<std::string> out;
	for (size_t i = 0; i < recs.size(); ++i)
		out.push_back(std::to_string(i + 1) + "=" + recs[i]);
	return out;
}

std::string
lines(int n, const char *fmt = "line%d")
{
	std::string s;
	char buf[32];
	for (int i = 1; i <= n; ++i) {
		snprintf(buf, sizeof(buf), fmt, i);
		s += buf;
		s += '\n';
	}
	return s;
}

} // namespace

// The source's records as read, and the bytes a write-back of them gives.
TEST(RecnoSource, RecordsReadAndWrittenBack)
{
	struct Case {
		const char *name;
		uint32_t re_len;	// 0: delimited
		int delim, pad;
		std::string source;
		std::vector<std::string> records;
		std::string written;
	};
	const std::vector<Case> cases = {
	    {"last line without delimiter", 0, '\n', ' ',
		std::string("a\nbb\n\nccc", 9), {"a", "bb", "", "ccc"},
		"a\nbb\n\nccc\n"},
	    {"ends in the delimiter", 0, '\n', ' ', "a\nb\n", {"a", "b"},
		"a\nb\n"},
	    {"own delimiter, empty records", 0, ',', ' ', "x,y,,z\n",
		{"x", "y", "", "z\n"}, "x,y,,z\n,"},
	    {"empty source", 0, '\n', ' ', "", {}, ""},
	    {"fixed, exact multiple", 3, '\n', ' ', "abcdef",
		{"abc", "def"}, "abcdef"},
	    {"fixed, short last record padded", 4, '\n', '.', "abcdefg",
		{"abcd", "efg."}, "abcdefg."},
	    {"fixed, line ends are data", 2, '\n', ' ', "a\nb\n",
		{"a\n", "b\n"}, "a\nb\n"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		PageEnv e;
		std::string src = e.home.file("src.txt");
		write_file(src, c.source);
		Recno t(e, "r.db", [&](DB *d) {
			ASSERT_EQ(d->set_re_source(d, src.c_str()), 0);
			ASSERT_EQ(d->set_re_delim(d, c.delim), 0);
			ASSERT_EQ(d->set_re_pad(d, c.pad), 0);
			if (c.re_len != 0) {
				ASSERT_EQ(d->set_re_len(d, c.re_len), 0);
			}
		});
		ASSERT_EQ(t.open_ret, 0) << e.cap.all_errors();
		EXPECT_EQ(t.records(), numbered(c.records));
		DBC *cur = t.cursor();
		std::string got;
		EXPECT_EQ(rcget(cur, DB_LAST, &got), c.records.empty() ?
		    DB_NOTFOUND : 0);
		if (!c.records.empty()) {
			EXPECT_EQ(got, numbered(c.records).back());
		}
		EXPECT_EQ(cur->close(cur), 0);
		// Reading is no change: a sync leaves the file alone.
		EXPECT_EQ(t.bt()->re_modified, 0);
		t.bt()->re_modified = 1;
		ASSERT_EQ(t.sync(), 0) << e.cap.all_errors();
		EXPECT_EQ(read_file(src), c.written);
		EXPECT_EQ(t.bt()->re_modified, 0);
	}
}

// Records are read only as far as an operation needs, unless the whole
// source is asked for at open; a write-back first reads the rest.
TEST(RecnoSource, ReadLazilyOrWholeAtOpen)
{
	PageEnv e;
	std::string src = e.home.file("src.txt");
	write_file(src, lines(100));
	{
		Recno t(e, "lazy.db", [&](DB *d) {
			ASSERT_EQ(d->set_re_source(d, src.c_str()), 0);
		});
		ASSERT_EQ(t.open_ret, 0) << e.cap.all_errors();
		EXPECT_EQ(t.bt()->re_last, 0u);
		std::string v;
		ASSERT_EQ(t.rget(5, &v), 0);
		EXPECT_EQ(v, "line5");
		EXPECT_EQ(t.bt()->re_last, 5u);
		EXPECT_EQ(t.bt()->re_eof, 0);
		DBC *c = t.cursor();
		ASSERT_EQ(rcget(c, DB_SET_RANGE, &v, 7), 0);
		EXPECT_EQ(v, "7=line7");
		ASSERT_EQ(rcget(c, DB_NEXT, &v), 0);
		EXPECT_EQ(v, "8=line8");
		EXPECT_EQ(t.bt()->re_last, 8u);
		EXPECT_EQ(rcget(c, DB_SET_RANGE, &v, 101), DB_NOTFOUND);
		EXPECT_EQ(c->close(c), 0);
		EXPECT_EQ(t.bt()->re_eof, 1);
		EXPECT_EQ(t.bt()->re_last, 100u);
	}
	{
		Recno t(e, "lazy2.db", [&](DB *d) {
			ASSERT_EQ(d->set_re_source(d, src.c_str()), 0);
		});
		ASSERT_EQ(t.open_ret, 0);
		ASSERT_EQ(t.rput(3, "three"), 0);
		EXPECT_LT(t.bt()->re_last, 100u);
		ASSERT_EQ(t.sync(), 0) << e.cap.all_errors();
		std::string want = lines(100);
		want.replace(want.find("line3\n"), 5, "three");
		EXPECT_EQ(read_file(src), want);
		EXPECT_EQ(t.records().size(), 100u);
	}
	Recno s(e, "snap.db", [&](DB *d) {
		ASSERT_EQ(d->set_re_source(d, src.c_str()), 0);
		ASSERT_EQ(d->set_flags(d, DB_SNAPSHOT), 0);
	});
	ASSERT_EQ(s.open_ret, 0);
	EXPECT_EQ(s.bt()->re_eof, 1);
	EXPECT_EQ(s.bt()->re_last, 100u);
	EXPECT_EQ(s.bt()->re_modified, 0);
}

// A record read from the source that the tree cannot take (the file is
// out of pages) is not lost: the next read starts with it again.
TEST(RecnoSource, ARecordNotStoredIsReadAgain)
{
	PageEnv e;
	std::string src = e.home.file("src.txt");
	write_file(src, lines(400));
	Recno t(e, "r.db", [&](DB *d) {
		ASSERT_EQ(d->set_re_source(d, src.c_str()), 0);
		ASSERT_EQ(d->set_pagesize(d, 512), 0);
	});
	ASSERT_EQ(t.open_ret, 0);
	DB_MPOOLFILE *mpf = t.dbp->get_mpf(t.dbp);
	ASSERT_EQ(mpf->set_maxsize(mpf, 0, 8 * 512), 0);
	std::string v;
	int ret = t.rget(400, &v);
	EXPECT_NE(ret, 0);
	EXPECT_NE(ret, DB_NOTFOUND);
	db_recno_t stored = t.bt()->re_last;
	EXPECT_GT(stored, 10u);
	EXPECT_LT(stored, 400u);
	ASSERT_EQ(mpf->set_maxsize(mpf, 0, 0), 0);
	ASSERT_EQ(t.rget(400, &v), 0) << e.cap.all_errors();
	EXPECT_EQ(v, "line400");
	std::vector<std::string> want;
	for (int i = 1; i <= 400; ++i)
		want.push_back(std::to_string(i) + "=line" + std::to_string(i));
	EXPECT_EQ(t.records(), want);
}

// A put past the end makes placeholders; a delete without renumbering
// leaves one; both read as DB_KEYEMPTY and write back as empty records.
TEST(RecnoRecords, PlaceholdersOfSkippedAndDeletedRecords)
{
	PageEnv e;
	std::string src = e.home.file("v.txt");
	write_file(src, "");
	{
		Recno t(e, "v.db", [&](DB *d) {
			ASSERT_EQ(d->set_re_source(d, src.c_str()), 0);
		});
		ASSERT_EQ(t.open_ret, 0);
		ASSERT_EQ(t.rput(10, "ten"), 0);
		std::string v;
		EXPECT_EQ(t.rget(5, &v), DB_KEYEMPTY);
		EXPECT_EQ(t.rget(11, &v), DB_NOTFOUND);
		EXPECT_EQ(t.rdel(5), DB_KEYEMPTY);
		EXPECT_EQ(t.records(), (std::vector<std::string>{"10=ten"}));
		DBC *c = t.cursor();
		ASSERT_EQ(rcget(c, DB_LAST, &v), 0);
		EXPECT_EQ(v, "10=ten");
		EXPECT_EQ(rcget(c, DB_PREV, &v), DB_NOTFOUND);
		EXPECT_EQ(c->close(c), 0);
		ASSERT_EQ(t.sync(), 0) << e.cap.all_errors();
		EXPECT_EQ(read_file(src), std::string(9, '\n') + "ten\n");
	}
	{
		std::string fsrc = e.home.file("f.txt");
		write_file(fsrc, "");
		Recno t(e, "f.db", [&](DB *d) {
			ASSERT_EQ(d->set_re_source(d, fsrc.c_str()), 0);
			ASSERT_EQ(d->set_re_len(d, 3), 0);
			ASSERT_EQ(d->set_re_pad(d, '-'), 0);
		});
		ASSERT_EQ(t.open_ret, 0);
		ASSERT_EQ(t.rput(3, "ab"), 0);
		std::string v;
		ASSERT_EQ(t.rget(3, &v), 0);
		EXPECT_EQ(v, "ab-");
		ASSERT_EQ(t.sync(), 0);
		EXPECT_EQ(read_file(fsrc), "------ab-");
	}
	// Without renumbering a deleted record keeps its number as a
	// zero-length item of type 0x81.
	Recno t(e, "d.db");
	ASSERT_EQ(t.open_ret, 0);
	for (int i = 1; i <= 5; ++i)
		ASSERT_EQ(t.rput(i, "r" + std::to_string(i)), 0);
	ASSERT_EQ(t.rdel(3), 0);
	std::string v;
	EXPECT_EQ(t.rget(3, &v), DB_KEYEMPTY);
	ASSERT_EQ(t.rget(4, &v), 0);
	EXPECT_EQ(v, "r4");
	EXPECT_EQ(t.rdel(3), DB_KEYEMPTY);
	EXPECT_EQ(t.records(),
	    (std::vector<std::string>{"1=r1", "2=r2", "4=r4", "5=r5"}));
	PAGE *h = t.page(t.bt()->bt_root);
	ASSERT_EQ(TYPE(h), P_RECNO_LEAF);
	ASSERT_EQ(NUM_ENT(h), 5u);
	EXPECT_EQ(GET_BLEAF(t.dbp, h, 2)->type, 0x81);
	EXPECT_EQ(GET_BLEAF(t.dbp, h, 2)->len, 0u);
	t.unpin(h);
	// Without a source a sync only forgets the change.
	EXPECT_EQ(t.bt()->re_modified, 1);
	ASSERT_EQ(t.sync(), 0);
	EXPECT_EQ(t.bt()->re_modified, 0);
	// A put by number fills the placeholder again.
	ASSERT_EQ(t.rput(3, "again"), 0);
	ASSERT_EQ(t.rget(3, &v), 0);
	EXPECT_EQ(v, "again");
	// The key is checked.
	e.cap.errors.clear();
	EXPECT_EQ(t.rget(0, &v), EINVAL);
	EXPECT_TRUE(e.cap.has_error("illegal record number of 0"));
	DBT bad = dbt("12345"), d;
	memset(&d, 0, sizeof(d));
	EXPECT_EQ(t.dbp->get(t.dbp, nullptr, &bad, &d, 0), EINVAL);
	EXPECT_TRUE(e.cap.has_error("illegal record number size"));
	EXPECT_EQ(t.rput(2, "x", DB_NOOVERWRITE), DB_KEYEXIST);
}

// With DB_RENUMBER, deletes and inserts shift the numbers after them and
// every cursor moves with its record.
TEST(RecnoRenumber, CursorsFollowTheirRecords)
{
	PageEnv e;
	Recno t(e, "n.db", [](DB *d) {
		ASSERT_EQ(d->set_flags(d, DB_RENUMBER), 0);
	});
	ASSERT_EQ(t.open_ret, 0);
	std::vector<std::string> model;
	for (int i = 1; i <= 10; ++i) {
		model.push_back("r" + std::to_string(i));
		ASSERT_EQ(t.rput(i, model.back()), 0);
	}
	DB_TXN *txn = e.begin();
	DBC *a = t.cursor(txn), *b = t.cursor(txn), *c = t.cursor(txn);
	std::string v;

	// A deletes record 3: it stands deleted there, and its next record
	// is the old record 4, now number 3.
	ASSERT_EQ(rcget(a, DB_SET, &v, 3), 0);
	ASSERT_EQ(a->del(a, 0), 0);
	model.erase(model.begin() + 2);
	EXPECT_EQ(rcget(a, DB_CURRENT, &v), DB_KEYEMPTY);
	EXPECT_EQ(a->del(a, 0), DB_KEYEMPTY);
	EXPECT_EQ(btc(a)->order, 1u);
	// B, on the new record 3, deletes it too: it ranks after A.
	ASSERT_EQ(rcget(b, DB_SET, &v, 3), 0);
	EXPECT_EQ(v, "3=r4");
	ASSERT_EQ(b->del(b, 0), 0);
	model.erase(model.begin() + 2);
	EXPECT_EQ(btc(a)->order, 1u);
	EXPECT_EQ(btc(b)->order, 2u);
	// C deletes record 2: both move down to 2, after C.
	ASSERT_EQ(rcget(c, DB_SET, &v, 2), 0);
	ASSERT_EQ(c->del(c, 0), 0);
	model.erase(model.begin() + 1);
	EXPECT_EQ(btc(a)->recno, 2u);
	EXPECT_EQ(btc(b)->recno, 2u);
	EXPECT_EQ(btc(c)->order, 1u);
	EXPECT_EQ(btc(a)->order, 2u);
	EXPECT_EQ(btc(b)->order, 3u);
	ASSERT_EQ(rcget(a, DB_NEXT, &v), 0);
	EXPECT_EQ(v, "2=r5");
	EXPECT_EQ(t.records(txn), numbered(model));

	// A put by number replaces and shifts nothing.
	ASSERT_EQ(t.rput(5, "five", 0, txn), 0);
	model[4] = "five";
	EXPECT_EQ(t.records(txn), numbered(model));

	// DB_BEFORE: the new record takes the number, the others move up,
	// and a cursor on a later record stays on it.
	DBC *d = t.cursor(txn);
	ASSERT_EQ(rcget(d, DB_SET, &v, 6), 0);
	std::string dv = v.substr(v.find('=') + 1);
	ASSERT_EQ(rcget(b, DB_SET, &v, 4), 0);
	db_recno_t r = 0;
	ASSERT_EQ(rcput(b, "before", DB_BEFORE, &r), 0);
	EXPECT_EQ(r, 4u);
	model.insert(model.begin() + 3, "before");
	ASSERT_EQ(rcget(d, DB_CURRENT, &v), 0);
	EXPECT_EQ(v, "7=" + dv);
	ASSERT_EQ(rcget(b, DB_CURRENT, &v), 0);
	EXPECT_EQ(v, "4=before");
	// DB_AFTER: the cursor moves to the new record.
	ASSERT_EQ(rcput(b, "after", DB_AFTER, &r), 0);
	EXPECT_EQ(r, 5u);
	model.insert(model.begin() + 4, "after");
	ASSERT_EQ(rcget(b, DB_CURRENT, &v), 0);
	EXPECT_EQ(v, "5=after");
	ASSERT_EQ(rcget(d, DB_CURRENT, &v), 0);
	EXPECT_EQ(v, "8=" + dv);
	// A put at a deleted position fills it in place of the record after.
	ASSERT_EQ(rcget(c, DB_SET, &v, 1), 0);
	ASSERT_EQ(c->del(c, 0), 0);
	model.erase(model.begin());
	ASSERT_EQ(rcput(c, "back", DB_CURRENT), 0);
	model.insert(model.begin(), "back");
	ASSERT_EQ(rcget(c, DB_CURRENT, &v), 0);
	EXPECT_EQ(v, "1=back");
	ASSERT_EQ(rcget(d, DB_CURRENT, &v), 0);
	EXPECT_EQ(v, "8=" + dv);
	EXPECT_EQ(t.records(txn), numbered(model));
	for (DBC *x : {a, b, c, d})
		EXPECT_EQ(x->close(x), 0);
	EXPECT_EQ(txn->commit(txn, 0), 0);
}

// An append takes the number after the last; a failing append callback
// stores nothing.
TEST(RecnoRecords, AppendAndItsCallback)
{
	PageEnv e;
	Recno t(e, "a.db", [](DB *d) {
		ASSERT_EQ(d->set_append_recno(d, [](DB *, DBT *data,
		    db_recno_t r) {
			if (data->size == 4 && memcmp(data->data, "fail", 4) == 0)
				return 99;
			(void)r;
			return 0;
		}), 0);
	});
	ASSERT_EQ(t.open_ret, 0);
	db_recno_t r = 0;
	DBT k = rkey(&r), d = dbt("one");
	k.flags = DB_DBT_USERMEM;
	k.ulen = sizeof(r);
	ASSERT_EQ(t.dbp->put(t.dbp, nullptr, &k, &d, DB_APPEND), 0);
	EXPECT_EQ(r, 1u);
	ASSERT_EQ(t.rput(4, "four"), 0);
	d = dbt("five");
	ASSERT_EQ(t.dbp->put(t.dbp, nullptr, &k, &d, DB_APPEND), 0);
	EXPECT_EQ(r, 5u);
	d = dbt("fail");
	EXPECT_EQ(t.dbp->put(t.dbp, nullptr, &k, &d, DB_APPEND), 99);
	std::string v;
	EXPECT_EQ(t.rget(6, &v), DB_NOTFOUND);
	EXPECT_EQ(t.records(),
	    (std::vector<std::string>{"1=one", "4=four", "5=five"}));
}

// A write-back that fails at its write, its flush or its rename leaves
// the old source whole and no other file behind, and a later sync
// writes; a source that cannot be written fails with its path.
TEST(RecnoSource, FailedWriteBackLeavesTheSource)
{
	struct Case {
		const char *name;
		db_os_fault_t kind;
		const char *message;
	} cases[] = {
	    {"write", DB_OS_FAULT_WRITE, "write failed to backing file"},
	    {"flush", DB_OS_FAULT_FSYNC, nullptr},
	    {"rename", DB_OS_FAULT_RENAME, nullptr},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		PageEnv e;
		std::string src = e.home.file("src.txt");
		const std::string old = lines(2000);
		write_file(src, old);
		Recno t(e, "r.db", [&](DB *d) {
			ASSERT_EQ(d->set_re_source(d, src.c_str()), 0);
		});
		ASSERT_EQ(t.open_ret, 0);
		ASSERT_EQ(t.rput(2, "changed"), 0);
		// The fault meets the write-back itself, not the reading.
		DBC *cur = t.cursor();
		ASSERT_EQ(rcget(cur, DB_LAST, nullptr), 0);
		ASSERT_EQ(cur->close(cur), 0);
		e.cap.errors.clear();
		__os_fault_set(c.kind, 1, 1, ENOSPC);
		int ret = t.sync();
		__os_fault_clear();
		EXPECT_EQ(ret, ENOSPC);
		if (c.message != nullptr) {
			EXPECT_TRUE(e.cap.has_error(c.message))
			    << e.cap.all_errors();
		}
		EXPECT_EQ(read_file(src), old);
		EXPECT_EQ(files_with_prefix(e.home.path(), "src.txt"),
		    (std::vector<std::string>{"src.txt"}));
		EXPECT_EQ(t.bt()->re_modified, 1);
		ASSERT_EQ(t.sync(), 0) << e.cap.all_errors();
		std::string want = old;
		want.replace(want.find("line2\n"), 5, "changed");
		EXPECT_EQ(read_file(src), want);
	}
	if (geteuid() == 0)
		return;		/* Permission bits do not stop root. */
	PageEnv e;
	std::string src = e.home.file("ro.txt");
	write_file(src, "a\nb\n");
	ASSERT_EQ(chmod(src.c_str(), 0444), 0);
	Recno t(e, "ro.db", [&](DB *d) {
		ASSERT_EQ(d->set_re_source(d, src.c_str()), 0);
	});
	ASSERT_EQ(t.open_ret, 0);
	std::string v;
	ASSERT_EQ(t.rget(2, &v), 0);
	ASSERT_EQ(t.rput(1, "x"), 0);
	EXPECT_EQ(t.sync(), EACCES);
	EXPECT_TRUE(e.cap.has_error(src.c_str())) << e.cap.all_errors();
	EXPECT_EQ(read_file(src), "a\nb\n");
}

// Aborting a child transaction that renumbered puts the records and the
// cursors of its parent back where they were.
TEST(RecnoRenumber, ChildAbortRestoresRecordsAndCursors)
{
	PageEnv e;
	Recno t(e, "t.db", [](DB *d) {
		ASSERT_EQ(d->set_flags(d, DB_RENUMBER), 0);
		ASSERT_EQ(d->set_pagesize(d, 512), 0);
	});
	ASSERT_EQ(t.open_ret, 0);
	std::vector<std::string> model;
	for (int i = 1; i <= 60; ++i) {
		model.push_back("record-" + std::to_string(i) +
		    std::string(i % 7 * 5, 'x'));
		ASSERT_EQ(t.rput(i, model.back()), 0);
	}
	DB_TXN *parent = e.begin();
	DBC *p = t.cursor(parent), *q = t.cursor(parent);
	std::string v;
	ASSERT_EQ(rcget(p, DB_SET, &v, 40), 0);
	ASSERT_EQ(rcget(q, DB_SET, &v, 20), 0);
	ASSERT_EQ(q->del(q, 0), 0);		/* q deleted at 20, in parent */
	model.erase(model.begin() + 19);
	const std::string pwant = "39=" + model[38];
	ASSERT_EQ(rcget(p, DB_CURRENT, &v), 0);
	ASSERT_EQ(v, pwant);

	struct Step {
		const char *name;
		std::function<void(DBC *)> run;
	} steps[] = {
	    {"deletes", [&](DBC *c) {
		for (int i = 0; i < 15; ++i) {
			ASSERT_EQ(rcget(c, DB_SET, nullptr, 5), 0);
			ASSERT_EQ(c->del(c, 0), 0);
		}
	    }},
	    {"inserts", [&](DBC *c) {
		ASSERT_EQ(rcget(c, DB_SET, nullptr, 10), 0);
		for (int i = 0; i < 15; ++i) {
			ASSERT_EQ(rcput(c, std::string(40, 'n'), DB_BEFORE),
			    0);
			ASSERT_EQ(rcput(c, "after", DB_AFTER), 0);
		}
	    }},
	    {"insert at the deleted position", [&](DBC *c) {
		ASSERT_EQ(rcget(c, DB_SET, nullptr, 19), 0);
		ASSERT_EQ(c->del(c, 0), 0);
		ASSERT_EQ(rcput(c, "here", DB_CURRENT), 0);
		ASSERT_EQ(c->del(c, 0), 0);
	    }},
	};
	for (const Step &s : steps) {
		SCOPED_TRACE(s.name);
		DB_TXN *child = nullptr;
		ASSERT_EQ(e.dbenv->txn_begin(e.dbenv.get(), parent, &child, 0),
		    0);
		DBC *c = t.cursor(child);
		s.run(c);
		ASSERT_EQ(c->close(c), 0);
		ASSERT_NE(btc(p)->recno, 39u);
		ASSERT_EQ(child->abort(child), 0) << e.cap.all_errors();
		ASSERT_EQ(rcget(p, DB_CURRENT, &v), 0);
		EXPECT_EQ(v, pwant);
		EXPECT_EQ(rcget(q, DB_CURRENT, &v), DB_KEYEMPTY);
		EXPECT_EQ(btc(q)->recno, 20u);
		EXPECT_EQ(t.records(parent), numbered(model));
	}
	// q's deleted position still names the record after the deleted one.
	ASSERT_EQ(rcget(q, DB_NEXT, &v), 0);
	EXPECT_EQ(v, "20=" + model[19]);
	EXPECT_EQ(p->close(p), 0);
	EXPECT_EQ(q->close(q), 0);
	EXPECT_EQ(parent->commit(parent, 0), 0);
	EXPECT_EQ(t.records(), numbered(model));
}

// Random operations on a renumbering database of 512-byte pages (so
// that leaves split and empty), through cursors of two handles, against
// a vector: every cursor stays on its record, or deleted in its place.
TEST(RecnoModel, RenumberingTreeAgainstAVector)
{
	PageEnv e;
	auto setup = [](DB *d) {
		ASSERT_EQ(d->set_flags(d, DB_RENUMBER), 0);
		ASSERT_EQ(d->set_pagesize(d, 512), 0);
	};
	Recno t1(e, "m.db", setup);
	ASSERT_EQ(t1.open_ret, 0);
	Recno t2(e, "m.db", setup);
	ASSERT_EQ(t2.open_ret, 0);
	DB_TXN *txn = e.begin();

	struct MCursor {
		DBC *c;
		size_t pos;	// 0-based; only meaningful when placed
		bool placed, deleted;
	};
	std::vector<MCursor> cs;
	for (int i = 0; i < 6; ++i)
		cs.push_back({(i % 2 ? t2 : t1).cursor(txn), 0, false, false});
	std::vector<std::string> m;
	std::mt19937 rng(1234);
	int serial = 0;
	auto value = [&]() {
		return "v" + std::to_string(++serial) +
		    std::string(rng() % 90, 'a' + (char)(rng() % 26));
	};
	// What a delete at i or an insert does to the model's cursors.
	auto deleted_at = [&](size_t i) {
		for (MCursor &x : cs) {
			if (!x.placed)
				continue;
			if (x.pos > i)
				--x.pos;
			else if (x.pos == i)
				x.deleted = true;
		}
	};
	auto inserted_at = [&](size_t i) {
		for (MCursor &x : cs)
			if (x.placed && (x.pos > i || (x.pos == i &&
			    !x.deleted)))
				++x.pos;
	};

	std::string v;
	for (int step = 0; step < 3000; ++step) {
		SCOPED_TRACE(step);
		MCursor &x = cs[rng() % cs.size()];
		Recno &t = rng() % 2 ? t1 : t2;
		int op = (int)(rng() % 10);
		if (m.size() < 20)
			op = 0;
		else if (m.size() > 300 && op < 3)
			op = 5;
		switch (op) {
		case 0:
		case 1: {	/* a put by number: overwrite or one past */
			size_t i = rng() % (m.size() + 1);
			std::string s = value();
			ASSERT_EQ(t.rput((db_recno_t)i + 1, s, 0, txn), 0);
			if (i == m.size())
				m.push_back(s);
			else
				m[i] = s;
			break;
		}
		case 2: {	/* place the cursor */
			size_t i = rng() % m.size();
			ASSERT_EQ(rcget(x.c, DB_SET, &v, (db_recno_t)i + 1),
			    0);
			x.pos = i;
			x.placed = true;
			x.deleted = false;
			break;
		}
		case 3: {	/* step */
			if (!x.placed)
				break;
			bool next = rng() % 2;
			int ret = rcget(x.c, next ? DB_NEXT : DB_PREV, &v);
			size_t want = next ? (x.deleted ? x.pos : x.pos + 1) :
			    x.pos - 1;
			if ((next && want >= m.size()) ||
			    (!next && x.pos == 0)) {
				ASSERT_EQ(ret, DB_NOTFOUND);
				break;
			}
			ASSERT_EQ(ret, 0);
			x.pos = want;
			x.deleted = false;
			break;
		}
		case 4:
		case 5: {	/* delete through the cursor, or by number */
			if (x.placed && !x.deleted && rng() % 2) {
				ASSERT_EQ(x.c->del(x.c, 0), 0);
				size_t i = x.pos;
				m.erase(m.begin() + (long)i);
				deleted_at(i);
			} else {
				size_t i = rng() % m.size();
				ASSERT_EQ(t.rdel((db_recno_t)i + 1, txn), 0);
				m.erase(m.begin() + (long)i);
				deleted_at(i);
			}
			break;
		}
		case 6:
		case 7: {	/* insert before or after the cursor's record */
			if (!x.placed || x.deleted || x.pos >= m.size())
				break;
			bool before = rng() % 2;
			std::string s = value();
			db_recno_t r = 0;
			ASSERT_EQ(rcput(x.c, s, before ? DB_BEFORE : DB_AFTER,
			    &r), 0);
			size_t i = before ? x.pos : x.pos + 1;
			m.insert(m.begin() + (long)i, s);
			if (before)
				inserted_at(i);
			else
				for (MCursor &y : cs)
					if (y.placed && y.pos >= i)
						++y.pos;
			x.pos = i;
			EXPECT_EQ(r, (db_recno_t)i + 1);
			break;
		}
		case 8: {	/* replace at the cursor */
			if (!x.placed || x.deleted)
				break;
			std::string s = value();
			ASSERT_EQ(rcput(x.c, s, DB_CURRENT), 0);
			m[x.pos] = s;
			break;
		}
		case 9: {	/* append */
			std::string s = value();
			db_recno_t r = 0;
			DBT k = rkey(&r), d = dbt(s);
			k.flags = DB_DBT_USERMEM;
			k.ulen = sizeof(r);
			ASSERT_EQ(t.dbp->put(t.dbp, txn, &k, &d, DB_APPEND),
			    0);
			m.push_back(s);
			EXPECT_EQ(r, m.size());
			break;
		}
		}
		for (size_t ci = 0; ci < cs.size(); ++ci) {
			MCursor &y = cs[ci];
			if (!y.placed)
				continue;
			int ret = rcget(y.c, DB_CURRENT, &v);
			if (y.deleted) {
				ASSERT_EQ(ret, DB_KEYEMPTY) << "cursor " << ci;
				ASSERT_EQ(btc(y.c)->recno, y.pos + 1);
			} else {
				ASSERT_EQ(ret, 0) << "cursor " << ci;
				ASSERT_EQ(v, std::to_string(y.pos + 1) + "=" +
				    m[y.pos]) << "cursor " << ci;
			}
		}
		if (step % 250 == 0) {
			ASSERT_EQ(t1.records(txn), numbered(m));
		}
	}
	ASSERT_EQ(t2.records(txn), numbered(m));
	PAGE *root = t1.page(t1.bt()->bt_root);
	EXPECT_EQ(TYPE(root), P_RECNO_INTERNAL);
	EXPECT_GE(root->level, 2);
	t1.unpin(root);
	for (MCursor &x : cs)
		EXPECT_EQ(x.c->close(x.c), 0);
	EXPECT_EQ(txn->commit(txn, 0), 0);
	EXPECT_EQ(t1.close(), 0);
	Recno again(e, "m.db", setup);
	EXPECT_EQ(again.records(), numbered(m));
}
