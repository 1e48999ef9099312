// Internal initialisation driven message by message between a master and
// a client of one process, through the handlers themselves: REP_UPDATE_REQ
// and REP_PAGE_REQ on the master, REP_UPDATE, REP_PAGE and REP_PAGE_FAIL
// on the client, up to the log phase.  The client ends with the master's
// pages in files of its own; a file list with names that leave the data
// directories or name the environment's own files is refused before the
// client removes anything; a page whose size is not the file's is not
// written; and a client killed in the middle of the transfer is cleaned
// up by the next open with recovery, after which the transfer completes.
#include "kdb_int.h"
#include "rep/rep_int.h"

#include "../support/storage_support.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using kvtest::Captured;
using kvtest::TempDir;

struct Msg {
	int from, to;
	__rep_control_args rp;
	std::vector<uint8_t> rec;
};

struct Pair;
Pair *g_pair = nullptr;

// Site 1 is the master, site 2 the client.
struct Pair {
	TempDir mhome, chome;
	Captured mcap, ccap;
	DB_ENV *m = nullptr, *c = nullptr;
	std::deque<Msg> q;
	// May drop (false) or change a message before it is handled.
	std::function<bool(Msg &)> filter;
	std::map<uint32_t, int> handled;
	std::vector<int> results;

	static int send(DB_ENV *dbenv, const DBT *ctl, const DBT *rec,
	    const DB_LSN *, int eid, uint32_t)
	{
		Msg msg;
		msg.from = dbenv == g_pair->m ? 1 : 2;
		msg.to = eid;
		EXPECT_EQ(__rep_control_read(dbenv->env, &msg.rp,
		    (const uint8_t *)ctl->data, ctl->size), 0);
		if (rec != nullptr && rec->size != 0)
			msg.rec.assign((uint8_t *)rec->data,
			    (uint8_t *)rec->data + rec->size);
		g_pair->q.push_back(std::move(msg));
		return 0;
	}

	DB_ENV *open_env(const TempDir &home, Captured *cap, int eid,
	    uint32_t extra)
	{
		DB_ENV *dbenv = nullptr;
		EXPECT_EQ(db_env_create(&dbenv, 0), 0);
		kvtest::capture_into(dbenv, cap);
		EXPECT_EQ(dbenv->rep_set_transport(dbenv, eid, send), 0);
		EXPECT_EQ(dbenv->open(dbenv, home.path().c_str(), DB_CREATE |
		    DB_INIT_MPOOL | DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_TXN |
		    DB_INIT_REP | extra, 0), 0) << cap->all_errors();
		return dbenv;
	}

	Pair() { g_pair = this; }
	~Pair()
	{
		close_envs();
		g_pair = nullptr;
	}
	// The client's initialisation holds the API lockout until its log
	// phase ends, which these tests never reach: release it to close.
	void close_envs()
	{
		if (c != nullptr) {
			REP *cr = c->env->rep_handle->region;
			(void)__rep_region_lock(c->env, cr);
			(void)__rep_init_free(c->env, cr);
			cr->flags &= ~(uint32_t)(REP_F_READY_API |
			    REP_F_READY_OP | REP_F_READY_MSG);
			(void)__rep_region_unlock(c->env, cr);
		}
		if (m != nullptr)
			(void)m->close(m, 0);
		if (c != nullptr)
			(void)c->close(c, 0);
		m = c = nullptr;
	}

	// The master's databases, built before it joins replication.
	void build_master()
	{
		DB_ENV *dbenv = nullptr;
		ASSERT_EQ(db_env_create(&dbenv, 0), 0);
		// Commits need not reach the disk one by one here.
		ASSERT_EQ(dbenv->set_flags(dbenv, DB_TXN_NOSYNC, 1), 0);
		ASSERT_EQ(dbenv->open(dbenv, mhome.path().c_str(), DB_CREATE |
		    DB_INIT_MPOOL | DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_TXN,
		    0), 0);
		put(dbenv, "a.db", DB_BTREE, 200);
		put(dbenv, "h.db", DB_HASH, 30);
		put_queue(dbenv, "q.db", 300);
		ASSERT_EQ(dbenv->txn_checkpoint(dbenv, 0, 0, DB_FORCE), 0);
		ASSERT_EQ(dbenv->close(dbenv, 0), 0);
	}
	static void put(DB_ENV *dbenv, const char *name, DBTYPE type, int n)
	{
		DB *dbp = nullptr;
		ASSERT_EQ(db_create(&dbp, dbenv, 0), 0);
		ASSERT_EQ(dbp->set_pagesize(dbp, 4096), 0);
		ASSERT_EQ(dbp->open(dbp, nullptr, name, nullptr, type,
		    DB_CREATE | DB_AUTO_COMMIT, 0), 0);
		std::string big(400, 'p');
		for (int i = 0; i < n; ++i) {
			std::string k = "key" + std::to_string(1000 + i);
			DBT key = {}, data = {};
			key.data = (void *)k.data();
			key.size = (uint32_t)k.size();
			data.data = (void *)big.data();
			data.size = (uint32_t)big.size();
			ASSERT_EQ(dbp->put(dbp, nullptr, &key, &data,
			    DB_AUTO_COMMIT), 0);
		}
		ASSERT_EQ(dbp->close(dbp, 0), 0);
	}

	// A database of the client's own, made before it joins.
	void build_client()
	{
		DB_ENV *dbenv = nullptr;
		ASSERT_EQ(db_env_create(&dbenv, 0), 0);
		ASSERT_EQ(dbenv->open(dbenv, chome.path().c_str(), DB_CREATE |
		    DB_INIT_MPOOL | DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_TXN,
		    0), 0);
		put(dbenv, "mine.db", DB_BTREE, 3);
		ASSERT_EQ(dbenv->close(dbenv, 0), 0);
	}

	// A queue of n records of 64 bytes: several pages past its metadata,
	// which the client finds from the metadata page it receives first.
	static void put_queue(DB_ENV *dbenv, const char *name, int n)
	{
		DB *dbp = nullptr;
		ASSERT_EQ(db_create(&dbp, dbenv, 0), 0);
		ASSERT_EQ(dbp->set_pagesize(dbp, 4096), 0);
		ASSERT_EQ(dbp->set_re_len(dbp, 64), 0);
		ASSERT_EQ(dbp->open(dbp, nullptr, name, nullptr, DB_QUEUE,
		    DB_CREATE | DB_AUTO_COMMIT, 0), 0);
		std::string rec(64, 'q');
		for (int i = 0; i < n; ++i) {
			db_recno_t r = 0;
			DBT key = {}, data = {};
			key.data = &r;
			key.ulen = sizeof(r);
			key.flags = DB_DBT_USERMEM;
			data.data = (void *)rec.data();
			data.size = (uint32_t)rec.size();
			ASSERT_EQ(dbp->put(dbp, nullptr, &key, &data,
			    DB_APPEND | DB_AUTO_COMMIT), 0);
		}
		ASSERT_EQ(dbp->close(dbp, 0), 0);
	}

	// Both sites joined; the client waits for the master's file list.
	void open_sites(uint32_t client_extra = 0)
	{
		m = open_env(mhome, &mcap, 1, DB_RECOVER);
		c = open_env(chome, &ccap, 2, client_extra);
		REP *mr = m->env->rep_handle->region;
		REP *cr = c->env->rep_handle->region;
		mr->flags |= REP_F_MASTER;
		mr->master_id = 1;
		cr->flags |= REP_F_CLIENT | REP_F_RECOVER_UPDATE;
		cr->master_id = 1;
	}
	REP *crep() { return c->env->rep_handle->region; }

	// Handle queued messages until the client asks for the log (or
	// nothing is left); at most n.  REP_UPDATE_REQ starts it.
	void run(int n = 100000)
	{
		if (q.empty())
			(void)__rep_send_message(c->env, 1, REP_UPDATE_REQ,
			    nullptr, nullptr, 0, 0);
		for (int i = 0; i < n && !q.empty(); ++i) {
			Msg msg = std::move(q.front());
			q.pop_front();
			if (filter && !filter(msg))
				continue;
			handled[msg.rp.rectype]++;
			DBT rec = {};
			rec.data = msg.rec.empty() ? nullptr : msg.rec.data();
			rec.size = (uint32_t)msg.rec.size();
			ENV *me = m->env, *ce = c->env;
			int ret = 0;
			switch (msg.rp.rectype) {
			case REP_UPDATE_REQ:
				ret = __rep_update_req(me, &msg.rp, msg.from);
				break;
			case REP_PAGE_REQ:
				ret = page_req(me, nullptr, msg.from, &msg.rp,
				    &rec);
				break;
			case REP_UPDATE:
				ret = Update_setup(ce, msg.from, &msg.rp, &rec,
				    ((REGENV *)ce->reginfo->primary)->
				    rep_timestamp);
				break;
			case REP_PAGE:
			case REP_PAGE_MORE:
				ret = __rep_page_receive(ce, nullptr, msg.from,
				    &msg.rp, &rec);
				if (ret == REP_PAGE_UNWANTED)
					ret = 0;
				break;
			case REP_BULK_PAGE:
				ret = rep_bulk_page(ce, nullptr, msg.from,
				    &msg.rp, &rec);
				break;
			case REP_PAGE_FAIL:
				ret = page_fail(ce, nullptr, msg.from, &msg.rp,
				    &rec);
				break;
			case REP_LOG_REQ:
				// The log phase belongs to log requests.
				q.clear();
				return;
			default:
				break;
			}
			results.push_back(ret);
		}
	}
};

std::vector<uint8_t>
bytes_of(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
	    std::istreambuf_iterator<char>());
}

bool
exists(const std::string &path)
{
	struct stat sb;
	return stat(path.c_str(), &sb) == 0;
}

// The master's files, written out, against the client's copies.
void
expect_copies(Pair &p)
{
	ASSERT_EQ(p.m->memp_sync(p.m, nullptr), 0);
	for (const char *f : {"a.db", "h.db", "q.db"}) {
		auto want = bytes_of(p.mhome.file(f));
		auto got = bytes_of(p.chome.file(f));
		ASSERT_FALSE(want.empty()) << f;
		// Pages match one by one; the file may be longer on neither.
		EXPECT_EQ(got.size(), want.size()) << f;
		EXPECT_TRUE(got == want) << f << " differs";
	}
}

TEST(RepInitPages, ClientCopiesEveryPageThenAsksForTheLog)
{
	Pair p;
	p.build_master();
	// The client's own database goes first.
	p.build_client();
	p.open_sites(DB_RECOVER);
	p.run();
	EXPECT_FALSE(exists(p.chome.file("mine.db")));
	EXPECT_TRUE(F_ISSET(p.crep(), REP_F_RECOVER_LOG))
	    << std::hex << p.crep()->flags << "\n" << p.ccap.all_errors()
	    << p.mcap.all_errors();
	EXPECT_FALSE(F_ISSET(p.crep(), REP_F_RECOVER_PAGE));
	for (int r : p.results)
		EXPECT_EQ(r, 0);
	EXPECT_EQ(p.handled[REP_UPDATE], 1);
	EXPECT_GT(p.handled[REP_PAGE], 10);
	EXPECT_EQ(p.crep()->nfiles, 3u);
	EXPECT_EQ(p.crep()->curfile, 3u);
	expect_copies(p);
	// The crash-safety file holds both lists until the log phase ends.
	EXPECT_TRUE(exists(p.chome.file(REP_INITNAME)));
}

TEST(RepInitPages, BulkPagesAndAByteLimitThatCutsAnswersShort)
{
	Pair p;
	p.build_master();
	p.open_sites();
	// Pages travel in bulk messages, and each answer stops at 16 KB with
	// REP_PAGE_MORE, after which the client asks on at once.
	ASSERT_EQ(p.m->rep_set_config(p.m, DB_REP_CONF_BULK, 1), 0);
	ASSERT_EQ(p.m->rep_set_limit(p.m, 0, 16384), 0);
	p.run();
	EXPECT_TRUE(F_ISSET(p.crep(), REP_F_RECOVER_LOG))
	    << std::hex << p.crep()->flags << "\n" << p.ccap.all_errors();
	EXPECT_GT(p.handled[REP_BULK_PAGE], 1);
	EXPECT_GT(p.handled[REP_PAGE_MORE], 0);
	for (int r : p.results)
		EXPECT_EQ(r, 0);
	expect_copies(p);
}

TEST(RepInitPages, InMemoryReplicationWritesNoInitOrPageFile)
{
	Pair p;
	p.build_master();
	p.open_sites();
	p.crep()->config_flags |= DB_REP_CONF_IN_MEMORY;
	p.run();
	for (int r : p.results)
		EXPECT_EQ(r, 0) << db_strerror(r);
	EXPECT_TRUE(F_ISSET(p.crep(), REP_F_RECOVER_LOG))
	    << std::hex << p.crep()->flags << "\n" << p.ccap.all_errors();
	expect_copies(p);
	EXPECT_FALSE(exists(p.chome.file(REP_INITNAME)));
	EXPECT_FALSE(exists(p.chome.file(REPPGNAME)));
}

TEST(RepInitPages, PageFailFromASiteOtherThanTheMasterIsIgnored)
{
	Pair p;
	p.build_master();
	p.open_sites();
	// Stop after the first page of the first file.
	int pages = 0;
	p.filter = [&](Msg &m) {
		return m.rp.rectype != REP_PAGE || ++pages <= 1;
	};
	p.run();
	p.filter = nullptr;
	p.q.clear();
	REP *rep = p.crep();
	ASSERT_TRUE(F_ISSET(rep, REP_F_RECOVER_PAGE));
	auto *cur = (__rep_fileinfo_args *)rep->curinfo;
	uint32_t max = cur->max_pgno;
	ASSERT_GT(max, 1u);

	__rep_fileinfo_args fail = *cur;
	fail.pgno = max;
	fail.info.data = nullptr;
	fail.info.size = 0;
	std::vector<uint8_t> buf(256);
	size_t len = 0;
	ASSERT_EQ(__rep_fileinfo_encode(nullptr, DB_REPVERSION, &fail,
	    buf.data(), buf.size(), &len), 0);
	DBT rec = {};
	rec.data = buf.data();
	rec.size = (uint32_t)len;
	__rep_control_args rp = {};
	rp.rep_version = DB_REPVERSION;
	rp.rectype = REP_PAGE_FAIL;
	uint64_t requested = rep->stat.page_requested;
	EXPECT_EQ(page_fail(p.c->env, nullptr, 3, &rp, &rec), 0);
	EXPECT_EQ(cur->max_pgno, max);
	EXPECT_EQ(rep->stat.page_requested, requested);
	// From the master it shrinks the range (a queue's range may end
	// there, and the next file begin).
	uint32_t curfile = rep->curfile;
	EXPECT_EQ(page_fail(p.c->env, nullptr, 1, &rp, &rec), 0);
	EXPECT_TRUE(rep->curfile != curfile ||
	    ((__rep_fileinfo_args *)rep->curinfo)->max_pgno < max);
}

TEST(RepInitPages, NamedInMemoryDatabaseIsCopiedIntoTheClientsCache)
{
	Pair p;
	p.build_master();
	p.open_sites();
	// A named in-memory database lives only in the master's cache.
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, p.m, 0), 0);
	ASSERT_EQ(dbp->open(dbp, nullptr, nullptr, "mem", DB_BTREE,
	    DB_CREATE, 0), 0) << p.mcap.all_errors();
	std::string k = "memkey", d = "memdata";
	DBT key = {}, data = {};
	key.data = (void *)k.data();
	key.size = (uint32_t)k.size();
	data.data = (void *)d.data();
	data.size = (uint32_t)d.size();
	ASSERT_EQ(dbp->put(dbp, nullptr, &key, &data, 0), 0);
	// It stays in the cache after its handle closes; an open handle
	// would hold the lock the master's list waits for.
	ASSERT_EQ(dbp->close(dbp, 0), 0);
	// The client's own in-memory database, made before it was a client,
	// goes with its other ones.
	p.crep()->flags &= ~(uint32_t)REP_F_CLIENT;
	ASSERT_EQ(db_create(&dbp, p.c, 0), 0);
	ASSERT_EQ(dbp->open(dbp, nullptr, nullptr, "cmem", DB_HASH,
	    DB_CREATE, 0), 0) << p.ccap.all_errors();
	ASSERT_EQ(dbp->put(dbp, nullptr, &key, &data, 0), 0);
	ASSERT_EQ(dbp->close(dbp, 0), 0);
	p.crep()->flags |= REP_F_CLIENT;
	// Its log records went nowhere: no client was listening.
	p.q.clear();

	p.run();
	for (int r : p.results)
		EXPECT_EQ(r, 0) << db_strerror(r);
	EXPECT_TRUE(F_ISSET(p.crep(), REP_F_RECOVER_LOG))
	    << std::hex << p.crep()->flags << "\n" << p.ccap.all_errors();
	EXPECT_EQ(p.crep()->nfiles, 4u);
	expect_copies(p);
	EXPECT_FALSE(exists(p.chome.file("mem")));

	// The client's cache holds the database under its name (read once
	// the lockout the initialisation holds is lifted).
	REP *cr = p.crep();
	(void)__rep_region_lock(p.c->env, cr);
	cr->flags &= ~(uint32_t)(REP_F_READY_API | REP_F_READY_OP);
	(void)__rep_region_unlock(p.c->env, cr);
	DB *cdbp = nullptr;
	ASSERT_EQ(db_create(&cdbp, p.c, 0), 0);
	ASSERT_EQ(cdbp->open(cdbp, nullptr, nullptr, "mem", DB_UNKNOWN, 0,
	    0), 0) << p.ccap.all_errors();
	DBT got = {};
	EXPECT_EQ(cdbp->get(cdbp, nullptr, &key, &got, 0), 0);
	EXPECT_EQ(std::string((char *)got.data, got.size), d);
	(void)cdbp->close(cdbp, 0);
	ASSERT_EQ(db_create(&cdbp, p.c, 0), 0);
	EXPECT_EQ(cdbp->open(cdbp, nullptr, nullptr, "cmem", DB_UNKNOWN, 0,
	    0), ENOENT);
	(void)cdbp->close(cdbp, 0);
}

TEST(RepInitPages, NamedInMemoryDatabasesAreRemovedForTheAbbreviatedForm)
{
	Pair p;
	p.build_master();
	p.open_sites();
	// Two in-memory databases of the client's and a file of its own.
	p.crep()->flags &= ~(uint32_t)REP_F_CLIENT;
	for (const char *name : {"m1", "m2"}) {
		DB *dbp = nullptr;
		ASSERT_EQ(db_create(&dbp, p.c, 0), 0);
		ASSERT_EQ(dbp->open(dbp, nullptr, nullptr, name, DB_BTREE,
		    DB_CREATE, 0), 0);
		ASSERT_EQ(dbp->close(dbp, 0), 0);
	}
	Pair::put(p.c, "file.db", DB_BTREE, 2);
	p.crep()->flags |= REP_F_CLIENT;

	EXPECT_EQ(__rep_remove_nimdbs(p.c->env), 0) << p.ccap.all_errors();
	for (const char *name : {"m1", "m2"}) {
		DB *dbp = nullptr;
		ASSERT_EQ(db_create(&dbp, p.c, 0), 0);
		EXPECT_EQ(dbp->open(dbp, nullptr, nullptr, name, DB_UNKNOWN, 0,
		    0), ENOENT) << name;
		(void)dbp->close(dbp, 0);
	}
	EXPECT_TRUE(exists(p.chome.file("file.db")));
}

TEST(RepInitPages, LogRemovalTakesTheLogFilesFoundAndNothingElse)
{
	Pair p;
	p.build_master();
	p.open_sites();
	// A file number far past the log's own, and names that only look
	// like log files.
	for (const char *n : {"log.0000000002", "log.0000999999", "log.txt",
	    "log.12"})
		std::ofstream(p.chome.file(n)) << "x";
	EXPECT_EQ(__rep_remove_logs(p.c->env), 0) << p.ccap.all_errors();
	EXPECT_FALSE(exists(p.chome.file("log.0000000002")));
	EXPECT_FALSE(exists(p.chome.file("log.0000999999")));
	EXPECT_TRUE(exists(p.chome.file("log.txt")));
	EXPECT_TRUE(exists(p.chome.file("log.12")));
}

TEST(RepInitPages, PagesOutOfOrderAndTwiceFillTheGaps)
{
	Pair p;
	p.build_master();
	p.open_sites();
	// Hold back every third page and hand each in twice after the rest.
	std::vector<Msg> held;
	p.filter = [&](Msg &m) {
		if (m.rp.rectype == REP_PAGE && held.size() < 40 &&
		    p.handled[REP_PAGE] % 3 == 1) {
			held.push_back(m);
			p.handled[REP_PAGE]++;
			return false;
		}
		return true;
	};
	p.run();
	p.filter = nullptr;
	for (auto &m : held) {
		p.q.push_back(m);
		p.q.push_back(m);
	}
	held.clear();
	p.run();
	EXPECT_TRUE(F_ISSET(p.crep(), REP_F_RECOVER_LOG))
	    << std::hex << p.crep()->flags << "\n" << p.ccap.all_errors();
	EXPECT_GT(p.crep()->stat.page_duplicates, 0u);
	expect_copies(p);
}

TEST(RepInitPages, HostileFileListIsRefusedBeforeAnythingIsRemoved)
{
	struct Case {
		const char *what;
		std::string name;
		uint32_t pgsize;
	};
	std::string outside = "/tmp/kv-rep-init-outside-" +
	    std::to_string(getpid());
	const Case cases[] = {
		{"root", "/", 4096},
		{"absolute", outside, 4096},
		{"parent", "../" + outside.substr(5), 4096},
		{"nested", "x/../../escape.db", 4096},
		{"region file", "__db.001", 4096},
		{"log file", "log.0000000001", 4096},
		{"page size", "fine.db", 1000},
	};
	for (const auto &cs : cases) {
		Pair p;
		p.build_master();
		// The client's own database, which a refused list must keep.
		p.build_client();
		p.open_sites(DB_RECOVER);
		// The master's answer with one entry renamed.
		p.filter = [&](Msg &m) {
			if (m.rp.rectype != REP_UPDATE)
				return true;
			__rep_update_args *up = nullptr;
			const uint8_t *next = nullptr;
			EXPECT_EQ(__rep_update_decode(nullptr, m.rp.rep_version,
			    &up, m.rec.data(), m.rec.size(), &next), 0);
			__rep_fileinfo_args *fi = nullptr;
			EXPECT_EQ(__rep_fileinfo_decode(nullptr,
			    m.rp.rep_version, &fi, next,
			    m.rec.size() - (size_t)(next - m.rec.data()),
			    nullptr), 0);
			fi->info.data = (void *)cs.name.c_str();
			fi->info.size = (uint32_t)cs.name.size() + 1;
			fi->pgsize = cs.pgsize;
			up->num_files = 1;
			std::vector<uint8_t> rec(4096);
			size_t l1 = 0, l2 = 0;
			EXPECT_EQ(__rep_update_encode(nullptr, m.rp.rep_version,
			    up, rec.data(), rec.size(), &l1), 0);
			EXPECT_EQ(__rep_fileinfo_encode(nullptr,
			    m.rp.rep_version, fi, rec.data() + l1,
			    rec.size() - l1, &l2), 0);
			rec.resize(l1 + l2);
			m.rec = rec;
			__os_free(nullptr, fi);
			__os_free(nullptr, up);
			return true;
		};
		p.run();
		EXPECT_EQ(p.handled[REP_UPDATE], 1) << cs.what;
		EXPECT_EQ(p.handled[REP_PAGE], 0) << cs.what;
		EXPECT_TRUE(F_ISSET(p.crep(), REP_F_RECOVER_UPDATE)) << cs.what;
		EXPECT_FALSE(F_ISSET(p.crep(), REP_F_RECOVER_PAGE |
		    REP_F_READY_API | REP_F_READY_MSG)) << cs.what;
		EXPECT_TRUE(exists(p.chome.file("mine.db"))) << cs.what;
		EXPECT_FALSE(exists(p.chome.file(REP_INITNAME))) << cs.what;
		EXPECT_FALSE(exists(outside)) << cs.what;
		EXPECT_FALSE(exists(p.chome.path() + "/../escape.db"))
		    << cs.what;
		EXPECT_TRUE(p.ccap.has_error("refusing file")) << cs.what;
	}
}

TEST(RepInitPages, PageOfTheWrongSizeIsNotWritten)
{
	struct Case {
		const char *what;
		int32_t cut;		// bytes taken off the image
		uint32_t pgsize;	// page size the message claims
	} cases[] = {
		{"short image", 100, 4096},
		{"long image", -512, 4096},
		{"other page size", -4096, 8192},
	};
	for (const auto &cs : cases) {
		Pair p;
		p.build_master();
		p.open_sites();
		// No re-request on a timer: on a loaded machine the gap
		// timer would fetch the good page again within the run.
		ASSERT_EQ(p.c->rep_set_request(p.c, 60000000, 60000000), 0);
		int changed = 0;
		uint32_t bad_pgno = 0;
		p.filter = [&](Msg &m) {
			if (m.rp.rectype != REP_PAGE || changed != 0)
				return true;
			__rep_fileinfo_args *fi = nullptr;
			EXPECT_EQ(__rep_fileinfo_decode(nullptr,
			    m.rp.rep_version, &fi, m.rec.data(), m.rec.size(),
			    nullptr), 0);
			if (fi->pgno != 1) {
				__os_free(nullptr, fi);
				return true;
			}
			std::vector<uint8_t> img((uint8_t *)fi->info.data,
			    (uint8_t *)fi->info.data + fi->info.size);
			img.resize((size_t)((int64_t)img.size() - cs.cut), 0xee);
			fi->info.data = img.data();
			fi->info.size = (uint32_t)img.size();
			fi->pgsize = cs.pgsize;
			bad_pgno = fi->pgno;
			std::vector<uint8_t> rec(img.size() + 128);
			size_t len = 0;
			EXPECT_EQ(__rep_fileinfo_encode(nullptr,
			    m.rp.rep_version, fi, rec.data(), rec.size(), &len),
			    0);
			rec.resize(len);
			m.rec = rec;
			__os_free(nullptr, fi);
			changed = 1;
			return true;
		};
		p.run();
		ASSERT_EQ(changed, 1) << cs.what;
		EXPECT_TRUE(p.ccap.has_error("bytes for page size")) << cs.what
		    << p.ccap.all_errors();
		// The page stays missing: the file is not complete.
		EXPECT_TRUE(F_ISSET(p.crep(), REP_F_RECOVER_PAGE)) << cs.what;
		EXPECT_EQ(p.crep()->curfile, 0u) << cs.what;
		EXPECT_EQ(p.crep()->ready_pg, bad_pgno) << cs.what;
		// Asked again, the master's own page completes the copy.
		p.filter = nullptr;
		(void)__rep_region_lock(p.c->env, p.crep());
		EXPECT_EQ(__rep_page_gap_request(p.c->env, p.crep(), nullptr,
		    REP_GAP_REREQUEST), 0);
		(void)__rep_region_unlock(p.c->env, p.crep());
		p.run();
		EXPECT_TRUE(F_ISSET(p.crep(), REP_F_RECOVER_LOG)) << cs.what
		    << p.ccap.all_errors();
		expect_copies(p);
	}
}

TEST(RepInitPages, AbandonedTransferIsUndoneAndStartsOver)
{
	Pair p;
	p.build_master();
	p.open_sites();
	// Part of the first file, then the initialisation is abandoned (as
	// REP_FILE_FAIL or a new master do) with force.
	int pages = 0;
	p.filter = [&](Msg &m) {
		return m.rp.rectype != REP_PAGE || ++pages <= 10;
	};
	p.run();
	p.filter = nullptr;
	p.q.clear();
	ASSERT_TRUE(F_ISSET(p.crep(), REP_F_RECOVER_PAGE));
	ASSERT_TRUE(exists(p.chome.file("a.db")));
	REP *rep = p.crep();
	ENV *env = p.c->env;
	(void)__rep_region_lock(env, rep);
	EXPECT_EQ(__rep_init_teardown(env, rep, 1), 0) << p.ccap.all_errors();
	EXPECT_EQ(rep->originfo, nullptr);
	EXPECT_EQ(rep->curinfo, nullptr);
	rep->flags &= ~(uint32_t)(REP_F_RECOVER_PAGE | REP_F_READY_API |
	    REP_F_READY_OP);
	rep->flags |= REP_F_RECOVER_UPDATE;
	(void)__rep_region_unlock(env, rep);
	// The fetched file, the crash-safety file and the old logs are gone;
	// a fresh log starts at file 1.
	EXPECT_FALSE(exists(p.chome.file("a.db")));
	EXPECT_FALSE(exists(p.chome.file(REP_INITNAME)));
	EXPECT_EQ(LOG_PRIMARY(env->lg_handle)->ready_lsn.file, 1u);

	p.run();
	EXPECT_TRUE(F_ISSET(p.crep(), REP_F_RECOVER_LOG))
	    << std::hex << p.crep()->flags << "\n" << p.ccap.all_errors();
	expect_copies(p);
}

TEST(RepInitPages, ClientKilledDuringTransferIsCleanedUpAndInitialisesAgain)
{
	Pair p;
	p.build_master();
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		// The child: the same transfer, killed after some pages.
		p.open_sites();
		int pages = 0;
		p.filter = [&](Msg &m) {
			if (m.rp.rectype == REP_PAGE && ++pages == 25)
				(void)kill(getpid(), SIGKILL);
			return true;
		};
		p.run();
		_exit(3);
	}
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
	    << "status " << status;
	// The kill left a partial copy and the crash-safety file.
	ASSERT_TRUE(exists(p.chome.file(REP_INITNAME)));
	ASSERT_TRUE(exists(p.chome.file("a.db")));

	// Opening with recovery removes what the initialisation left.
	p.open_sites(DB_RECOVER);
	EXPECT_TRUE(p.ccap.has_message("Cleaning up interrupted internal init"))
	    << p.ccap.all_errors();
	EXPECT_FALSE(exists(p.chome.file(REP_INITNAME)));
	EXPECT_FALSE(exists(p.chome.file("a.db")));
	EXPECT_FALSE(exists(p.chome.file("h.db")));
	EXPECT_FALSE(exists(p.chome.file("q.db")));
	EXPECT_FALSE(exists(p.chome.file("log.0000000001")));

	// And the next initialisation completes.
	p.run();
	EXPECT_TRUE(F_ISSET(p.crep(), REP_F_RECOVER_LOG))
	    << std::hex << p.crep()->flags << "\n" << p.ccap.all_errors();
	expect_copies(p);
}

} // namespace
