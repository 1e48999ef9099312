// Queues with extent files: the files are made as records are appended
// and removed as the head passes their last record, records read back
// after a reopen, an aborted consume rebuilds a removed extent from the
// log, truncate empties the queue, its extents and its window, and log
// archiving lists the extents that hold the live records.
#include "qam_test_util.h"

#include <filesystem>
#include <fstream>

using namespace dbtest;
using namespace qamtest;
using qamtest::QueueDb;

extern "C" int __db_dumptree(DB *dbp, DB_TXN *txn, const char *op,
    const char *name);

namespace {

// 512-byte pages of 4 records of 100 bytes; 2 pages an extent: records
// 1-8 in "__dbq.q.db.0", 9-16 in "__dbq.q.db.1", and so on.
constexpr uint32_t RE_LEN = 100, EXTENT = 2;

std::vector<std::string> extent_files(const TempDir &home)
{
	std::vector<std::string> names;
	for (const auto &ent :
	    std::filesystem::directory_iterator(home.path()))
		if (ent.path().filename().string().rfind("__dbq.", 0) == 0)
			names.push_back(ent.path().filename().string());
	std::sort(names.begin(), names.end());
	return names;
}

std::vector<std::string> names_of(std::initializer_list<int> ids)
{
	std::vector<std::string> v;
	for (int i : ids)
		v.push_back("__dbq.q.db." + std::to_string(i));
	return v;
}

TEST(QueueExtent, FilesMadeAndRemovedAsTheHeadPasses)
{
	QueueDb q(RE_LEN, 512, 0, EXTENT);
	ASSERT_EQ(q.open_ret, 0) << q.e.cap.all_errors();
	uint32_t v = 0;
	EXPECT_EQ(q.dbp->get_q_extentsize(q.dbp, &v), 0);
	EXPECT_EQ(v, EXTENT);
	EXPECT_EQ(q.meta().page_ext, EXTENT);
	EXPECT_TRUE(extent_files(q.e.home).empty());

	db_recno_t r;
	for (int i = 1; i <= 20; ++i) {
		ASSERT_EQ(q.append("r" + std::to_string(i), &r), 0)
		    << q.e.cap.all_errors();
		ASSERT_EQ(r, (db_recno_t)i);
	}
	EXPECT_EQ(extent_files(q.e.home), names_of({0, 1, 2}));

	std::string d;
	// Consuming 1-7 keeps extent 0; the 8th, its last record, removes it.
	for (int i = 1; i <= 7; ++i)
		ASSERT_EQ(q.consume(&r, &d), 0);
	EXPECT_EQ(extent_files(q.e.home), names_of({0, 1, 2}));
	ASSERT_EQ(q.consume(&r, &d), 0);
	EXPECT_EQ(r, 8U);
	EXPECT_EQ(extent_files(q.e.home), names_of({1, 2}));

	// Deleting 9-16 out of order: the head moves, and the extent goes,
	// only when the head record itself is deleted.
	for (db_recno_t k = 16; k >= 10; --k)
		ASSERT_EQ(q.del(k), 0);
	EXPECT_EQ(extent_files(q.e.home), names_of({1, 2}));
	ASSERT_EQ(q.del(9), 0);
	EXPECT_EQ(q.meta().first_recno, 17U);
	EXPECT_EQ(extent_files(q.e.home), names_of({2}));

	// The records left read back from their extent after a reopen.
	ASSERT_EQ(q.dbp->close(q.dbp, 0), 0);
	ASSERT_EQ(db_create(&q.dbp, q.e.dbenv.get(), 0), 0);
	ASSERT_EQ(q.dbp->open(q.dbp, nullptr, "q.db", nullptr, DB_QUEUE, 0,
	    0), 0) << q.e.cap.all_errors();
	for (db_recno_t k = 17; k <= 20; ++k) {
		ASSERT_EQ(q.get(k, &d), 0);
		EXPECT_EQ(d.substr(0, 3), "r" + std::to_string(k));
	}
	// A record never stored in an extent that does not exist.
	EXPECT_EQ(q.get(40, &d), DB_NOTFOUND);

	uint32_t count = 0;
	ASSERT_EQ(q.dbp->truncate(q.dbp, nullptr, &count, 0), 0)
	    << q.e.cap.all_errors();
	EXPECT_EQ(count, 4U);
	EXPECT_TRUE(extent_files(q.e.home).empty());
	QMETA m = q.meta();
	EXPECT_EQ(m.first_recno, 1U);
	EXPECT_EQ(m.cur_recno, 1U);
	ASSERT_EQ(q.append("again", &r), 0);
	EXPECT_EQ(r, 1U);
	EXPECT_EQ(extent_files(q.e.home), names_of({0}));
}

// The data files DB_ENV->log_archive lists: each name once, sorted.
std::vector<std::string>
archived(DB_ENV *env, uint32_t flags)
{
	char **list = nullptr;
	std::vector<std::string> out;
	EXPECT_EQ(env->log_archive(env, &list, DB_ARCHIVE_DATA | flags), 0);
	for (char **p = list; p != nullptr && *p != nullptr; ++p)
		out.push_back(*p);
	free(list);
	return out;
}

// DB_ARCHIVE_DATA names a queue with the extent files that hold its live
// records, from the head's to the tail's, over the wrap too; files of
// the queue outside its window, or not of the extent form, are left out.
TEST(QueueExtent, ArchiveListsTheLiveExtents)
{
	struct Case {
		db_recno_t first;	// The head before the appends.
		int appends, consumes;
		std::vector<std::string> want;
	};
	const Case cases[] = {
		{1, 40, 20, {"./__dbq.q.db.2", "./__dbq.q.db.3",
		    "./__dbq.q.db.4", "q.db"}},
		// UINT32_MAX - 3 to UINT32_MAX in extent 536870911, 1-4 in 0.
		{UINT32_MAX - 3, 8, 1, {"./__dbq.q.db.0",
		    "./__dbq.q.db.536870911", "q.db"}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.first);
		QueueDb q(RE_LEN, 512, 0, EXTENT);
		ASSERT_EQ(q.open_ret, 0) << q.e.cap.all_errors();
		if (c.first != 1)
			q.set_window(c.first, c.first);
		db_recno_t r;
		std::string d;
		for (int i = 0; i < c.appends; ++i)
			ASSERT_EQ(q.append("r", &r), 0) << q.e.cap.all_errors();
		for (int i = 0; i < c.consumes; ++i)
			ASSERT_EQ(q.consume(&r, &d), 0);
		for (const char *stray : {"__dbq.q.db.9", "__dbq.q.db.3x"})
			std::ofstream(q.e.home.file(stray)) << "x";
		DB_ENV *env = q.e.dbenv.get();
		EXPECT_EQ(archived(env, 0), c.want) << q.e.cap.all_errors();
		std::vector<std::string> abs = archived(env, DB_ARCHIVE_ABSOLUTE);
		ASSERT_EQ(abs.size(), c.want.size());
		for (size_t i = 0; i < abs.size(); ++i) {
			EXPECT_EQ(abs[i][0], '/') << abs[i];
			EXPECT_TRUE(std::filesystem::exists(abs[i])) << abs[i];
		}
	}
}

// A consume in a transaction removes the extent of its record; the abort
// brings the file, the record and the head back.
TEST(QueueExtent, AbortRebuildsARemovedExtent)
{
	QueueDb q(RE_LEN, 512, DB_AUTO_COMMIT, EXTENT);
	ASSERT_EQ(q.open_ret, 0) << q.e.cap.all_errors();
	db_recno_t r;
	for (int i = 1; i <= 9; ++i)
		ASSERT_EQ(q.append("x" + std::to_string(i), &r), 0);
	std::string d;
	for (int i = 1; i <= 7; ++i)
		ASSERT_EQ(q.consume(&r, &d), 0);

	DB_TXN *t = q.e.begin();
	ASSERT_EQ(consume_from(q.dbp, t, &r, nullptr), 0)
	    << q.e.cap.all_errors();
	EXPECT_EQ(r, 8U);
	EXPECT_EQ(extent_files(q.e.home), names_of({1}));
	ASSERT_EQ(t->abort(t), 0) << q.e.cap.all_errors();

	EXPECT_EQ(extent_files(q.e.home), names_of({0, 1}));
	EXPECT_EQ(q.meta().first_recno, 8U);
	ASSERT_EQ(q.get(8, &d), 0) << q.e.cap.all_errors();
	EXPECT_EQ(d.substr(0, 2), "x8");
	ASSERT_EQ(q.consume(&r, &d), 0);
	EXPECT_EQ(r, 8U);
}

// Truncate of a queue without extents, in a transaction that aborts:
// the records and the window come back.
TEST(QueueTruncate, CountsAndAbortRestores)
{
	QueueDb q(8, 512, DB_AUTO_COMMIT);
	ASSERT_EQ(q.open_ret, 0) << q.e.cap.all_errors();
	db_recno_t r;
	for (int i = 1; i <= 10; ++i)
		ASSERT_EQ(q.append("t" + std::to_string(i), &r), 0);
	ASSERT_EQ(q.del(4), 0);
	DB_TXN *t = q.e.begin();
	uint32_t count = 0;
	ASSERT_EQ(q.dbp->truncate(q.dbp, t, &count, 0), 0)
	    << q.e.cap.all_errors();
	EXPECT_EQ(count, 9U);
	EXPECT_EQ(q.meta().first_recno, 1U);
	EXPECT_EQ(q.meta().cur_recno, 1U);
	ASSERT_EQ(t->abort(t), 0) << q.e.cap.all_errors();
	QMETA m = q.meta();
	EXPECT_EQ(m.first_recno, 1U);
	EXPECT_EQ(m.cur_recno, 11U);
	std::string d;
	ASSERT_EQ(q.get(10, &d), 0);
	EXPECT_EQ(d, "t10.....");
	EXPECT_EQ(q.get(4, &d), DB_KEYEMPTY);

	ASSERT_EQ(q.dbp->truncate(q.dbp, nullptr, &count, 0), 0);
	EXPECT_EQ(count, 9U);
	EXPECT_EQ(q.get(1, &d), DB_NOTFOUND);
	ASSERT_EQ(q.append("new", &r), 0);
	EXPECT_EQ(r, 1U);
}

} // namespace

namespace {

QUEUE_STATISTICS *collect(DB *dbp, uint32_t flags)
{
	DBC *dbc = nullptr;
	QUEUE_STATISTICS *sp = nullptr;
	EXPECT_EQ(dbp->cursor(dbp, nullptr, &dbc, 0), 0);
	EXPECT_EQ(__qam_stat(dbc, &sp, flags), 0);
	EXPECT_EQ(dbc->close(dbc), 0);
	return sp;
}

// Statistics of a queue of 4-byte records on 512-byte pages: 60 slots
// and a 4-byte tail whose flags byte is also looked at, so a page adds
// 61 x 4 bytes less 4 per record.  A full collection keeps its count,
// which the fast one returns.
TEST(QueueStat, CountsAndReport)
{
	QueueDb q(4, 512);
	ASSERT_EQ(q.open_ret, 0) << q.e.cap.all_errors();
	QUEUE_STATISTICS *sp = collect(q.dbp, DB_STAT_FAST);
	ASSERT_NE(sp, nullptr);
	EXPECT_EQ(sp->keys, 0U);
	EXPECT_EQ(sp->pages, 0U);
	free(sp);

	db_recno_t r;
	for (int i = 0; i < 70; ++i)
		ASSERT_EQ(q.append("abcd", &r), 0);
	for (db_recno_t k = 1; k <= 5; ++k)
		ASSERT_EQ(q.del(k), 0);
	ASSERT_EQ(q.del(30), 0);
	sp = collect(q.dbp, 0);
	ASSERT_NE(sp, nullptr);
	EXPECT_EQ(sp->magic, 0x42253U);
	EXPECT_EQ(sp->version, 4U);
	EXPECT_EQ(sp->records, 64U);
	EXPECT_EQ(sp->keys, 64U);
	EXPECT_EQ(sp->pages, 2U);
	EXPECT_EQ(sp->page_size, 512U);
	EXPECT_EQ(sp->extent_size, 0U);
	EXPECT_EQ(sp->record_length, 4U);
	EXPECT_EQ(sp->record_pad, (uint32_t)'.');
	EXPECT_EQ(sp->first_recno, 6U);
	EXPECT_EQ(sp->cur_recno, 71U);
	// Page 1: records 6-60 live, 30 gone, the tail; page 2: 10 live.
	EXPECT_EQ(sp->free_bytes, (2U * 61 - 64) * 4);
	free(sp);
	sp = collect(q.dbp, DB_STAT_FAST);
	EXPECT_EQ(sp->keys, 64U);
	EXPECT_EQ(sp->pages, 0U);
	free(sp);

	q.e.cap.messages.clear();
	DBC *dbc = nullptr;
	ASSERT_EQ(q.dbp->cursor(q.dbp, nullptr, &dbc, 0), 0);
	ASSERT_EQ(__qam_stat_print(dbc, DB_STAT_PRINT_ALL), 0);
	ASSERT_EQ(dbc->close(dbc), 0);
	const std::vector<std::string> want = {
	    "=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=",
	    "Default Queue database information:",
	    "42253\tQueue magic number",
	    "4\tQueue version number",
	    "4\tFixed-length record size",
	    "0x2e\tFixed-length record pad",
	    "512\tUnderlying database page size",
	    "0\tUnderlying database extent size",
	    "64\tNumber of records in the database",
	    "2\tNumber of database pages",
	    "232\tNumber of bytes free in database pages (77% ff)",
	    "6\tFirst undeleted record",
	    "71\tNext available record number",
	};
	EXPECT_EQ(q.e.cap.messages, want);
}

// The page dump of a queue prints its pages in record order, those of
// its extent files too, passing over the extents that are not there.
TEST(QueueDump, PrintsTheExtentPages)
{
	for (uint32_t extent : {EXTENT, 0U}) {
		SCOPED_TRACE(extent);
		QueueDb q(RE_LEN, 512, 0, extent);
		ASSERT_EQ(q.open_ret, 0) << q.e.cap.all_errors();
		ASSERT_EQ(q.put(3, "a"), 0);
		ASSERT_EQ(q.put(30, "b"), 0);
		if (extent != 0) {
			EXPECT_EQ(extent_files(q.e.home), names_of({0, 3}));
		}
		q.e.cap.messages.clear();
		ASSERT_EQ(__db_dumptree(q.dbp, nullptr, "a", nullptr), 0)
		    << q.e.cap.all_errors();
		std::vector<std::string> pages;
		for (const std::string &m : q.e.cap.messages)
			if (m.rfind("page ", 0) == 0)
				pages.push_back(m.substr(0, m.find(':')));
		EXPECT_EQ(pages, (std::vector<std::string>{"page 0", "page 1",
		    "page 8"}));
	}
}

// With extents the walk skips an extent that was removed; the pages of
// the extents left are counted.
TEST(QueueStat, WalkSkipsMissingExtents)
{
	QueueDb q(RE_LEN, 512, 0, EXTENT);
	ASSERT_EQ(q.open_ret, 0) << q.e.cap.all_errors();
	db_recno_t r;
	ASSERT_EQ(q.put(3, "a"), 0);
	ASSERT_EQ(q.put(30, "b"), 0);
	EXPECT_EQ(extent_files(q.e.home), names_of({0, 3}));
	QUEUE_STATISTICS *sp = collect(q.dbp, 0);
	ASSERT_NE(sp, nullptr);
	EXPECT_EQ(sp->records, 2U);
	EXPECT_EQ(sp->pages, 2U);
	EXPECT_EQ(sp->first_recno, 3U);
	EXPECT_EQ(sp->cur_recno, 31U);
	free(sp);
	(void)r;
}

} // namespace

namespace {

// A close writes the queue's own file (its meta page and data pages) and
// its extent files: the bytes on disk hold the window and the records.
TEST(QueueClose, WritesTheFileAndItsExtents)
{
	for (uint32_t extent : {0U, EXTENT}) {
		SCOPED_TRACE(extent);
		QueueDb q(RE_LEN, 512, 0, extent);
		ASSERT_EQ(q.open_ret, 0) << q.e.cap.all_errors();
		db_recno_t r;
		for (int i = 1; i <= 10; ++i)
			ASSERT_EQ(q.append("rec" + std::to_string(i), &r), 0);
		ASSERT_EQ(q.dbp->close(q.dbp, 0), 0);
		q.dbp = nullptr;
		std::string main = envtest::read_file(q.e.home.file("q.db"));
		ASSERT_GE(main.size(), 512U);
		uint32_t cur;
		memcpy(&cur, main.data() + 76, sizeof(cur));
		EXPECT_EQ(cur, 11U);
		// Record 10 is page 3 slot 1: page 3 of the file, or the
		// first page of extent 1.
		std::string pages = extent == 0 ? main.substr(3 * 512) :
		    envtest::read_file(q.e.home.file("__dbq.q.db.1"));
		size_t off = 28 + QAM_SLOT_SIZE(RE_LEN);
		ASSERT_GE(pages.size(), off + 6);
		EXPECT_EQ(pages.substr(off + 1, 5), "rec10");
	}
}

} // namespace

namespace {

// Renaming a queue renames its extent files; removing it removes them,
// at the commit when in a transaction (an abort keeps them).
TEST(QueueExtent, RenameAndRemoveTakeTheExtents)
{
	QueueDb q(RE_LEN, 512, DB_AUTO_COMMIT, EXTENT);
	ASSERT_EQ(q.open_ret, 0) << q.e.cap.all_errors();
	db_recno_t r;
	for (int i = 1; i <= 20; ++i)
		ASSERT_EQ(q.append("n" + std::to_string(i), &r), 0);
	ASSERT_EQ(q.dbp->close(q.dbp, 0), 0);
	q.dbp = nullptr;
	// A file whose name is the prefix and more than digits stays.
	envtest::write_file(q.e.home.file("__dbq.q.db.1x"), "keep");
	DB_ENV *env = q.e.dbenv.get();

	ASSERT_EQ(env->dbrename(env, nullptr, "q.db", nullptr, "r.db",
	    DB_AUTO_COMMIT), 0) << q.e.cap.all_errors();
	std::vector<std::string> want = {"__dbq.q.db.1x", "__dbq.r.db.0",
	    "__dbq.r.db.1", "__dbq.r.db.2"};
	EXPECT_EQ(extent_files(q.e.home), want);
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, env, 0), 0);
	ASSERT_EQ(dbp->open(dbp, nullptr, "r.db", nullptr, DB_QUEUE,
	    DB_AUTO_COMMIT, 0), 0) << q.e.cap.all_errors();
	db_recno_t k = 20;
	DBT key = dbt_of(&k, sizeof(k)), data;
	memset(&data, 0, sizeof(data));
	ASSERT_EQ(dbp->get(dbp, nullptr, &key, &data, 0), 0);
	EXPECT_EQ(std::string((const char *)data.data, 3), "n20");
	ASSERT_EQ(dbp->close(dbp, 0), 0);

	DB_TXN *t = q.e.begin();
	ASSERT_EQ(env->dbremove(env, t, "r.db", nullptr, 0), 0)
	    << q.e.cap.all_errors();
	ASSERT_EQ(t->abort(t), 0) << q.e.cap.all_errors();
	EXPECT_EQ(extent_files(q.e.home), want);
	EXPECT_TRUE(envtest::exists(q.e.home.file("r.db")));

	t = q.e.begin();
	ASSERT_EQ(env->dbremove(env, t, "r.db", nullptr, 0), 0)
	    << q.e.cap.all_errors();
	ASSERT_EQ(t->commit(t, 0), 0) << q.e.cap.all_errors();
	EXPECT_EQ(extent_files(q.e.home),
	    std::vector<std::string>{"__dbq.q.db.1x"});
	EXPECT_FALSE(envtest::exists(q.e.home.file("r.db")));

	// Without a transaction the extents go at once.
	ASSERT_EQ(db_create(&dbp, env, 0), 0);
	ASSERT_EQ(dbp->set_re_len(dbp, RE_LEN), 0);
	ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
	ASSERT_EQ(dbp->set_q_extentsize(dbp, EXTENT), 0);
	ASSERT_EQ(dbp->open(dbp, nullptr, "s.db", nullptr, DB_QUEUE,
	    DB_CREATE, 0644), 0) << q.e.cap.all_errors();
	for (int i = 1; i <= 9; ++i) {
		ASSERT_EQ(append_to(dbp, nullptr, "s" + std::to_string(i), &r),
		    0);
	}
	ASSERT_EQ(dbp->close(dbp, 0), 0);
	EXPECT_EQ(extent_files(q.e.home), (std::vector<std::string>{
	    "__dbq.q.db.1x", "__dbq.s.db.0", "__dbq.s.db.1"}));
	ASSERT_EQ(env->dbremove(env, nullptr, "s.db", nullptr, 0), 0)
	    << q.e.cap.all_errors();
	EXPECT_EQ(extent_files(q.e.home),
	    std::vector<std::string>{"__dbq.q.db.1x"});
}

// DB_ENV->lsn_reset marks every page of the queue's extent files not
// logged, as it does the pages of the queue's own file.
TEST(QueueExtent, LsnResetReachesTheExtents)
{
	QueueDb q(RE_LEN, 512, DB_AUTO_COMMIT, EXTENT);
	ASSERT_EQ(q.open_ret, 0) << q.e.cap.all_errors();
	db_recno_t r;
	for (int i = 1; i <= 20; ++i)
		ASSERT_EQ(q.append("r" + std::to_string(i), &r), 0);
	ASSERT_EQ(q.dbp->close(q.dbp, 0), 0);
	q.dbp = nullptr;
	DB_ENV *env = q.e.dbenv.get();
	// The LSNs (file, offset) at the start of every page of a file.
	auto lsns = [&](const std::string &f) {
		std::ifstream in(q.e.home.file(f), std::ios::binary);
		std::vector<std::pair<uint32_t, uint32_t>> v;
		std::vector<char> pg(512);
		while (in.read(pg.data(), pg.size())) {
			uint32_t w[2];
			memcpy(w, pg.data(), sizeof(w));
			v.emplace_back(w[0], w[1]);
		}
		return v;
	};
	const std::vector<std::string> files = extent_files(q.e.home);
	ASSERT_EQ(files, names_of({0, 1, 2}));
	EXPECT_NE(lsns(files[0]).at(0).first, 0u);
	ASSERT_EQ(env->lsn_reset(env, "q.db", 0), 0) << q.e.cap.all_errors();
	for (const std::string &f : files) {
		SCOPED_TRACE(f);
		auto v = lsns(f);
		EXPECT_FALSE(v.empty());
		for (const auto &l : v)
			EXPECT_EQ(l, std::make_pair(0u, 1u));
	}
	EXPECT_EQ(lsns("q.db").at(0), std::make_pair(0u, 1u));
}

} // namespace
