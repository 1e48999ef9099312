// Recovery of the file-registration record: which ids end up mapped to
// which files after each opcode is replayed by each pass, files missing
// at open time, an id taken over by another file, discarding a file its
// creator did not commit, hostile record bodies, and ids reused after a
// close both by the registry and by recovery replaying its records.
#include "../env/env_test_util.h"
#include "dbreg/dbreg_int.h"

#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

using envtest::Captured;
using envtest::Env;
using envtest::TempDir;

namespace {

const uint32_t TXN_OPEN =
    DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN;

std::string
uid_of(char c)
{
	return std::string(DB_FILE_ID_SIZE, c);
}

struct Rec {
	uint32_t opcode;
	std::string name;	// Without its zero byte; "" for none.
	std::string uid;
	int32_t fileid;
	uint32_t ftype = DB_BTREE;
	uint32_t meta_pgno = 0;
	uint32_t create_txn = 0;
	uint32_t txnid = 0;
};

// A registration record body as the registry writes it.
std::string
body_of(const Rec &r)
{
	DBREG_REGISTER_ARGS a;
	memset(&a, 0, sizeof(a));
	std::string name = r.name.empty() ? "" : r.name + '\0';
	a.hdr.type = DB___dbreg_register;
	a.opcode = r.opcode;
	a.name.data = (void *)name.data();
	a.name.size = (uint32_t)name.size();
	a.uid.data = (void *)r.uid.data();
	a.uid.size = (uint32_t)r.uid.size();
	a.fileid = r.fileid;
	a.ftype = r.ftype;
	a.meta_pgno = r.meta_pgno;
	a.create_txn = r.create_txn;
	uint32_t size = __logrec_size(NULL, &__dbreg_register_desc, &a);
	std::string b(size, '\0');
	EXPECT_EQ(__logrec_encode(&__dbreg_register_desc, &a,
	    (uint8_t *)&b[0], size), 0);
	__logrec_put32((uint8_t *)&b[4], r.txnid);
	__logrec_put32((uint8_t *)&b[8], 7);	// previous LSN 7/77
	__logrec_put32((uint8_t *)&b[12], 77);
	return b;
}

// An environment in recovery with a recovery transaction table.
struct Fix {
	TempDir home;
	Captured cap;
	Env dbenv{&cap};
	DB_RECTXN_TABLE *tab = nullptr;

	Fix()
	{
		EXPECT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
		    TXN_OPEN, 0), 0);
		EXPECT_EQ(__db_rectxn_create(env(), NULL, 0, 0, NULL, &tab),
		    0);
		dblp()->flags |= DBLOG_RECOVER;
	}
	~Fix()
	{
		EXPECT_EQ(__dbreg_close_all_files(env(), 0), 0);
		dblp()->flags &= ~(uint32_t)DBLOG_RECOVER;
		__db_rectxn_destroy(env(), tab);
	}
	ENV *env() const { return dbenv.env(); }
	DB_LOG *dblp() const { return env()->lg_handle; }

	// A database file: a metadata page with the B-tree magic and uid.
	void make_file(const std::string &name, const std::string &uid)
	{
		std::string page(512, '\0');
		uint32_t magic = 0x053162;
		memcpy(&page[12], &magic, 4);
		uint32_t pgsize = 512, version = 9;
		memcpy(&page[16], &version, 4);
		memcpy(&page[20], &pgsize, 4);
		memcpy(&page[52], uid.data(), DB_FILE_ID_SIZE);
		envtest::write_file(home.file(name), page);
	}

	int replay(const std::string &b, db_recops op, DB_LSN *lsnp)
	{
		std::vector<char> copy(b.begin(), b.end());
		DBT dbt;
		memset(&dbt, 0, sizeof(dbt));
		dbt.data = copy.data();
		dbt.size = (uint32_t)copy.size();
		return __dbreg_register_recover(env(), &dbt, lsnp, op, tab);
	}
	int replay(const Rec &r, db_recops op)
	{
		DB_LSN lsn = {1, 100};
		int ret = replay(body_of(r), op, &lsn);
		if (ret == 0) {
			EXPECT_EQ(lsn.file, 7u);
			EXPECT_EQ(lsn.offset, 77u);
		}
		return ret;
	}

	// What id maps to: a file name, "(deleted)" or "".
	std::string mapped(int32_t id)
	{
		DB *dbp = nullptr;
		int ret = __dbreg_fileid_to_db(env(), NULL, &dbp, id, 0);
		if (ret == DB_FILE_DELETED)
			return "(deleted)";
		if (ret != 0)
			return "";
		return dbp->fname == nullptr ? "(no name)" : dbp->fname;
	}
	uint32_t status_of(uint32_t txnid)
	{
		uint32_t st = 99;
		(void)__db_rectxn_find(env(), tab, txnid, &st);
		return st;
	}
};

// Each opcode replayed by each pass, with the id at first free or
// holding the record's own file: the file ends up open under the id or
// not.
TEST(DbregRecover, OpcodeByPassTable)
{
	struct {
		uint32_t opcode;
		db_recops op;
		bool before;		// id 3 holds a.db before the replay
		bool after;
	} cases[] = {
		{ DBREG_OP_CHECKPOINT, DB_TXN_BACKWARD, false, true },
		{ DBREG_OP_CHECKPOINT, DB_TXN_FORWARD, false, false },
		{ DBREG_OP_CHECKPOINT, DB_TXN_FORWARD, true, true },
		{ DBREG_OP_CHECKPOINT, DB_TXN_OPENFILES, false, true },
		{ DBREG_OP_CLOSE, DB_TXN_BACKWARD, false, true },
		{ DBREG_OP_CLOSE, DB_TXN_FORWARD, true, false },
		{ DBREG_OP_CLOSE, DB_TXN_OPENFILES, true, false },
		{ DBREG_OP_OPEN, DB_TXN_BACKWARD, true, false },
		{ DBREG_OP_OPEN, DB_TXN_FORWARD, false, true },
		{ DBREG_OP_OPEN, DB_TXN_OPENFILES, false, true },
		{ DBREG_OP_OPEN, DB_TXN_POPENFILES, false, true },
		{ DBREG_OP_RECOVERY_CLOSE, DB_TXN_BACKWARD, false, true },
		{ DBREG_OP_RECOVERY_CLOSE, DB_TXN_FORWARD, true, false },
		{ DBREG_OP_RECOVERY_CLOSE, DB_TXN_OPENFILES, true, false },
		{ DBREG_OP_RECOVERY_CLOSE, DB_TXN_POPENFILES, false, true },
		{ DBREG_OP_REOPEN, DB_TXN_BACKWARD, true, true },
		{ DBREG_OP_REOPEN, DB_TXN_BACKWARD, false, false },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(testing::Message() << "opcode " << c.opcode <<
		    " op " << c.op << " before " << c.before);
		Fix f;
		f.make_file("a.db", uid_of('a'));
		Rec r{c.opcode, "a.db", uid_of('a'), 3};
		if (c.before) {
			Rec open{DBREG_OP_OPEN, "a.db", uid_of('a'), 3};
			ASSERT_EQ(f.replay(open, DB_TXN_FORWARD), 0);
			ASSERT_EQ(f.mapped(3), "a.db");
		}
		ASSERT_EQ(f.replay(r, c.op), 0) << f.cap.all_errors();
		EXPECT_EQ(f.mapped(3), c.after ? "a.db" : "");
	}
}

// Closing by the forward pass closes recovery handles only; an abort
// closes the application's handle (reset, not freed).
TEST(DbregRecover, CloseKeepsApplicationHandles)
{
	Fix f;
	DB *dbp;
	ASSERT_EQ(__db_handle_create(&dbp, f.env(), 0), 0);
	f.make_file("app.db", uid_of('p'));
	dbp->type = DB_BTREE;
	ASSERT_EQ(__db_file_open(dbp, "app.db", 0), 0);
	ASSERT_EQ(__dbreg_handle_fname_create(dbp, "app.db", NULL, 0), 0);
	ASSERT_EQ(__dbreg_set_fileid(f.env(), dbp->log_filename, dbp, 4, 0),
	    0);
	Rec close{DBREG_OP_CLOSE, "app.db", uid_of('p'), 4};
	ASSERT_EQ(f.replay(close, DB_TXN_FORWARD), 0);
	EXPECT_EQ(f.mapped(4), "app.db");
	Rec open{DBREG_OP_OPEN, "app.db", uid_of('p'), 4};
	ASSERT_EQ(f.replay(open, DB_TXN_ABORT), 0);
	EXPECT_EQ(f.mapped(4), "");
	EXPECT_EQ(dbp->log_filename, nullptr);
	EXPECT_FALSE(dbp->flags & DB_AM_OPEN_CALLED);
	EXPECT_EQ(__db_handle_close(dbp, NULL, 0), 0);
}

// Which file each id names after a sequence of records.
TEST(DbregRecover, IdsToNames)
{
	struct Step {
		Rec rec;
		db_recops op;
	};
	struct {
		const char *what;
		std::vector<Step> steps;
		std::vector<std::string> want;	// ids 0, 1, 2
	} cases[] = {
		{ "two files, two ids",
		  { { { DBREG_OP_OPEN, "a.db", uid_of('a'), 0 },
		      DB_TXN_OPENFILES },
		    { { DBREG_OP_OPEN, "b.db", uid_of('b'), 1 },
		      DB_TXN_OPENFILES } },
		  { "a.db", "b.db", "" } },
		{ "an id taken over by another file",
		  { { { DBREG_OP_OPEN, "a.db", uid_of('a'), 0 },
		      DB_TXN_FORWARD },
		    { { DBREG_OP_OPEN, "b.db", uid_of('b'), 0 },
		      DB_TXN_FORWARD } },
		  { "b.db", "", "" } },
		{ "a file whose uid is another's is not registered",
		  { { { DBREG_OP_OPEN, "a.db", uid_of('z'), 2 },
		      DB_TXN_FORWARD } },
		  { "", "", "(deleted)" } },
		{ "a missing file marks the id deleted",
		  { { { DBREG_OP_OPEN, "gone.db", uid_of('g'), 1 },
		      DB_TXN_FORWARD } },
		  { "", "(deleted)", "" } },
		{ "no name marks the id deleted",
		  { { { DBREG_OP_OPEN, "", uid_of('g'), 0 },
		      DB_TXN_FORWARD } },
		  { "(deleted)", "", "" } },
		{ "a close clears a deleted mark",
		  { { { DBREG_OP_OPEN, "gone.db", uid_of('g'), 1 },
		      DB_TXN_FORWARD },
		    { { DBREG_OP_CLOSE, "gone.db", uid_of('g'), 1 },
		      DB_TXN_FORWARD } },
		  { "", "", "" } },
		{ "a pre-open of a whole file is not kept",
		  { { { DBREG_OP_PREOPEN, "a.db", uid_of('a'), 0 },
		      DB_TXN_FORWARD } },
		  { "(deleted)", "", "" } },
		{ "backward: close reopens, open closes",
		  { { { DBREG_OP_CLOSE, "a.db", uid_of('a'), 0 },
		      DB_TXN_BACKWARD },
		    { { DBREG_OP_OPEN, "b.db", uid_of('b'), 1 },
		      DB_TXN_BACKWARD } },
		  { "a.db", "", "" } },
		{ "the same file again keeps its handle",
		  { { { DBREG_OP_OPEN, "a.db", uid_of('a'), 0 },
		      DB_TXN_OPENFILES },
		    { { DBREG_OP_CHECKPOINT, "a.db", uid_of('a'), 0 },
		      DB_TXN_BACKWARD } },
		  { "a.db", "", "" } },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		Fix f;
		f.make_file("a.db", uid_of('a'));
		f.make_file("b.db", uid_of('b'));
		for (auto &s : c.steps)
			ASSERT_EQ(f.replay(s.rec, s.op), 0) <<
			    f.cap.all_errors();
		for (int32_t id = 0; id < 3; ++id)
			EXPECT_EQ(f.mapped(id), c.want[(size_t)id]) <<
			    "id " << id;
	}
}

// The creating transaction learns whether its file was found, and a file
// whose creator did not commit is closed without its pages.
TEST(DbregRecover, CreatingTransaction)
{
	const uint32_t creator = 0x80000005;
	{
		Fix f;
		f.make_file("a.db", uid_of('a'));
		Rec r{DBREG_OP_OPEN, "a.db", uid_of('a'), 0, DB_BTREE, 0,
		    creator, creator};
		ASSERT_EQ(f.replay(r, DB_TXN_OPENFILES), 0);
		EXPECT_EQ(f.status_of(creator), (uint32_t)TXN_EXPECTED);
	}
	{
		Fix f;
		Rec r{DBREG_OP_OPEN, "gone.db", uid_of('g'), 0, DB_BTREE, 0,
		    creator, creator};
		ASSERT_EQ(f.replay(r, DB_TXN_FORWARD), 0);
		EXPECT_EQ(f.status_of(creator), (uint32_t)TXN_UNEXPECTED);
		// A placeholder holds the id, marked deleted.
		EXPECT_EQ(f.mapped(0), "(deleted)");
		EXPECT_NE(f.dblp()->dbentry[0].dbp, nullptr);
		// The file is there at the next forward replay: the
		// placeholder gives way to it.
		f.make_file("gone.db", uid_of('g'));
		ASSERT_EQ(f.replay(r, DB_TXN_FORWARD), 0) <<
		    f.cap.all_errors();
		EXPECT_EQ(f.mapped(0), "gone.db");
		EXPECT_EQ(f.status_of(creator), (uint32_t)TXN_EXPECTED);
	}
	{
		// Without a creating transaction: only the mark, which a
		// forward replay clears once the file exists.
		Fix f;
		Rec r{DBREG_OP_OPEN, "gone.db", uid_of('g'), 2};
		ASSERT_EQ(f.replay(r, DB_TXN_FORWARD), 0);
		EXPECT_EQ(f.mapped(2), "(deleted)");
		EXPECT_EQ(f.dblp()->dbentry[2].dbp, nullptr);
		ASSERT_EQ(f.replay(r, DB_TXN_BACKWARD), 0);
		EXPECT_EQ(f.mapped(2), "");
		ASSERT_EQ(f.replay(r, DB_TXN_FORWARD), 0);
		EXPECT_EQ(f.mapped(2), "(deleted)");
		f.make_file("gone.db", uid_of('g'));
		ASSERT_EQ(f.replay(r, DB_TXN_FORWARD), 0);
		EXPECT_EQ(f.mapped(2), "gone.db");
	}
	{
		Fix f;
		f.make_file("a.db", uid_of('a'));
		Rec r{DBREG_OP_OPEN, "a.db", uid_of('a'), 0, DB_BTREE, 0,
		    creator, creator};
		ASSERT_EQ(f.replay(r, DB_TXN_FORWARD), 0);
		DB *dbp = f.dblp()->dbentry[0].dbp;
		ASSERT_NE(dbp, nullptr);
		// Not committed: the backward pass's close discards.
		ASSERT_EQ(__db_rectxn_add(f.env(), f.tab, creator, TXN_ABORT,
		    NULL), 0);
		ASSERT_EQ(f.replay(r, DB_TXN_BACKWARD), 0);
		EXPECT_EQ(f.mapped(0), "");
	}
}

// Bodies no registry writes are refused with an error naming the LSN;
// nothing is opened and the LSN does not move.
TEST(DbregRecover, HostileBodiesAreRefused)
{
	Rec good{DBREG_OP_OPEN, "a.db", uid_of('a'), 0};
	struct {
		const char *what;
		Rec rec;
		size_t cut;		// bytes dropped from the end
		size_t poke_off;	// 20: the name length; else byte + 1
		uint32_t poke;
	} cases[] = {
		{ "opcode 0", { 0, "a.db", uid_of('a'), 0 }, 0, 0, 0 },
		{ "opcode 7", { 7, "a.db", uid_of('a'), 0 }, 0, 0, 0 },
		{ "type 9", { DBREG_OP_OPEN, "a.db", uid_of('a'), 0, 9 },
		  0, 0, 0 },
		{ "uid of 19 bytes", { DBREG_OP_OPEN, "a.db",
		  std::string(19, 'a'), 0 }, 0, 0, 0 },
		{ "id -1", { DBREG_OP_OPEN, "a.db", uid_of('a'), -1 },
		  0, 0, 0 },
		{ "id 2^31-1", { DBREG_OP_OPEN, "a.db", uid_of('a'),
		  0x7fffffff }, 0, 0, 0 },
		{ "absolute name", { DBREG_OP_OPEN, "/etc/passwd",
		  uid_of('a'), 0 }, 0, 0, 0 },
		{ "name climbing out", { DBREG_OP_OPEN, "../a.db",
		  uid_of('a'), 0 }, 0, 0, 0 },
		{ "truncated", good, 3, 0, 0 },
		{ "name length past the end", good, 0, 20, 0xfffffff0 },
		{ "name without its zero", good, 0, 24 + 5, 'x' },
		{ "name with a zero inside", good, 0, 24 + 1, 0 },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		Fix f;
		f.make_file("a.db", uid_of('a'));
		std::string b = body_of(c.rec);
		b.resize(b.size() - c.cut);
		if (c.poke_off == 20)
			__logrec_put32((uint8_t *)&b[20], c.poke);
		else if (c.poke_off != 0)
			b[c.poke_off - 1] = (char)c.poke;
		DB_LSN lsn = {1, 100};
		EXPECT_EQ(f.replay(b, DB_TXN_FORWARD, &lsn), EINVAL);
		EXPECT_EQ(lsn.file, 1u);
		EXPECT_EQ(lsn.offset, 100u);
		EXPECT_FALSE(f.cap.errors.empty());
		for (int32_t id = 0; id < 3; ++id)
			EXPECT_EQ(f.mapped(id), "");
		EXPECT_LE(f.dblp()->dbentry_count, DBREG_ENTRY_GROW);
	}
}

// The registry reuses a closed file's id; recovery replaying the records
// maps each id to the file that held it last.
TEST(DbregRecover, IdsReusedAfterClose)
{
	TempDir home;
	Captured cap;
	Env dbenv{&cap};
	ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(), TXN_OPEN, 0),
	    0);
	ENV *env = dbenv.env();
	const char *names[] = { "a.db", "b.db", "c.db" };
	FNAME *fn[3];
	for (int i = 0; i < 2; ++i) {
		std::string uid = uid_of((char)('a' + i));
		ASSERT_EQ(__dbreg_fname_create(env, names[i], NULL, DB_BTREE,
		    0, (const uint8_t *)uid.data(), 0, DB_FNAME_DURABLE,
		    &fn[i]), 0);
		ASSERT_EQ(__dbreg_new_fileid(env, fn[i], NULL, NULL,
		    DBREG_OP_OPEN), 0);
		EXPECT_EQ(fn[i]->id, i);
	}
	ASSERT_EQ(__dbreg_close_file(env, fn[0], NULL, DBREG_OP_CLOSE), 0);
	std::string uid = uid_of('c');
	ASSERT_EQ(__dbreg_fname_create(env, names[2], NULL, DB_BTREE, 0,
	    (const uint8_t *)uid.data(), 0, DB_FNAME_DURABLE, &fn[2]), 0);
	ASSERT_EQ(__dbreg_new_fileid(env, fn[2], NULL, NULL, DBREG_OP_OPEN),
	    0);
	EXPECT_EQ(fn[2]->id, 0);		// a.db's id, reused

	// The records as the log has them, replayed by the forward pass of
	// a recovery in a second environment.
	std::vector<std::string> bodies;
	DB_LOGC *c = nullptr;
	ASSERT_EQ(dbenv->log_cursor(dbenv.get(), &c, 0), 0);
	DB_LSN lsn;
	DBT dbt;
	memset(&dbt, 0, sizeof(dbt));
	for (uint32_t fl = DB_FIRST; c->get(c, &lsn, &dbt, fl) == 0;
	    fl = DB_NEXT)
		if (__logrec_get32((uint8_t *)dbt.data) == DB___dbreg_register)
			bodies.emplace_back((char *)dbt.data, dbt.size);
	(void)c->close(c, 0);
	ASSERT_EQ(bodies.size(), 4u);	// open a, open b, close a, open c
	(void)__dbreg_close_file(env, fn[1], NULL, DBREG_OP_CLOSE);
	(void)__dbreg_close_file(env, fn[2], NULL, DBREG_OP_CLOSE);

	Fix f;
	f.make_file("a.db", uid_of('a'));
	f.make_file("b.db", uid_of('b'));
	f.make_file("c.db", uid_of('c'));
	std::vector<std::string> after_each;
	for (auto &b : bodies) {
		DB_LSN l = {1, 100};
		ASSERT_EQ(f.replay(b, DB_TXN_FORWARD, &l), 0) <<
		    f.cap.all_errors();
		after_each.push_back(f.mapped(0) + "," + f.mapped(1));
	}
	std::vector<std::string> want = { "a.db,", "a.db,b.db", ",b.db",
		"c.db,b.db" };
	EXPECT_EQ(after_each, want);

	// Backward over the same records undoes them, newest first.
	std::vector<std::string> back;
	for (size_t i = bodies.size(); i-- > 0;) {
		DB_LSN l = {1, 100};
		ASSERT_EQ(f.replay(bodies[i], DB_TXN_BACKWARD, &l), 0);
		back.push_back(f.mapped(0) + "," + f.mapped(1));
	}
	std::vector<std::string> want_back = { ",b.db", "a.db,b.db",
		"a.db,", "," };
	EXPECT_EQ(back, want_back);
}

// The recovery table built at environment open sends type 2 here.
TEST(DbregRecover, RegisteredInTheDispatchTable)
{
	Fix f;
	DB_RECOVERY_TABLE t;
	memset(&t, 0, sizeof(t));
	ASSERT_EQ(__dbreg_register_recovery(f.env(), &t), 0);
	ASSERT_GT(t.dtab_size, (size_t)DB___dbreg_register);
	EXPECT_EQ(t.dtab[DB___dbreg_register], __dbreg_register_recover);
	__os_free(f.env(), t.dtab);

	f.make_file("a.db", uid_of('a'));
	std::string b = body_of({DBREG_OP_OPEN, "a.db", uid_of('a'), 1});
	DBT dbt;
	memset(&dbt, 0, sizeof(dbt));
	dbt.data = &b[0];
	dbt.size = (uint32_t)b.size();
	DB_LSN lsn = {1, 100};
	ASSERT_EQ(__db_dispatch(f.env(), &f.env()->recover_table[0], &dbt,
	    &lsn, DB_TXN_FORWARD, f.tab), 0) << f.cap.all_errors();
	EXPECT_EQ(f.mapped(1), "a.db");
}

} // namespace

namespace {

// A process registers a file and dies; recovery at the next open reopens
// the file under its id, names it in the checkpoint that ends recovery
// and closes it again.
TEST(DbregRecover, RecoveryAtOpenReopensRegisteredFiles)
{
	TempDir home;
	{
		std::string page(512, '\0');
		uint32_t magic = 0x053162;
		memcpy(&page[12], &magic, 4);
		uint32_t pgsize = 512;
		memcpy(&page[20], &pgsize, 4);
		memset(&page[52], 'a', DB_FILE_ID_SIZE);
		envtest::write_file(home.file("a.db"), page);
	}
	pid_t pid = fork();
	ASSERT_NE(pid, -1);
	if (pid == 0) {
		Captured cap;
		Env dbenv{&cap};
		if (dbenv->open(dbenv.get(), home.path().c_str(), TXN_OPEN,
		    0) != 0)
			_exit(1);
		std::string uid = uid_of('a');
		FNAME *fnp;
		for (int i = 0; i < 2; ++i)
			if (__dbreg_fname_create(dbenv.env(), "a.db", NULL,
			    DB_BTREE, 0, (const uint8_t *)uid.data(), 0,
			    DB_FNAME_DURABLE, &fnp) != 0 ||
			    __dbreg_new_fileid(dbenv.env(), fnp, NULL, NULL,
			    DBREG_OP_OPEN) != 0)
				_exit(2);
		if (dbenv->log_flush(dbenv.get(), NULL) != 0)
			_exit(3);
		_exit(0);			// no close: the ids stay open
	}
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	ASSERT_TRUE(WIFEXITED(status));
	ASSERT_EQ(WEXITSTATUS(status), 0);

	Captured cap;
	Env dbenv{&cap};
	ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
	    TXN_OPEN | DB_RECOVER, 0), 0) << cap.all_errors();
	// The checkpoint of recovery names both ids; no handle is left.
	std::vector<int32_t> ids;
	DB_LOGC *c = nullptr;
	ASSERT_EQ(dbenv->log_cursor(dbenv.get(), &c, 0), 0);
	DB_LSN lsn;
	DBT dbt;
	memset(&dbt, 0, sizeof(dbt));
	for (uint32_t fl = DB_FIRST; c->get(c, &lsn, &dbt, fl) == 0;
	    fl = DB_NEXT) {
		if (__logrec_get32((uint8_t *)dbt.data) != DB___dbreg_register)
			continue;
		DBREG_REGISTER_ARGS *a;
		ASSERT_EQ(__dbreg_register_read(dbenv.env(), dbt.data,
		    dbt.size, &a), 0);
		if (a->opcode != DBREG_OP_OPEN)
			ids.push_back(a->fileid);
		EXPECT_STREQ((char *)a->name.data, "a.db");
		__os_free(dbenv.env(), a);
	}
	(void)c->close(c, 0);
	std::sort(ids.begin(), ids.end());
	EXPECT_EQ(ids, (std::vector<int32_t>{0, 1}));
	DB_LOG *dblp = dbenv.env()->lg_handle;
	for (int32_t i = 0; i < dblp->dbentry_count; ++i)
		EXPECT_EQ(dblp->dbentry[i].dbp, nullptr) << "slot " << i;
	EXPECT_TRUE(cap.errors.empty()) << cap.all_errors();
}

// Outside recovery, a record reader's lookup of an id registered by
// another process opens the file here under a recovery handle, which
// gives the id back to nobody when it closes.
TEST(DbregRecover, LookupOpensAnotherProcesssFile)
{
	struct {
		const char *what;
		bool file_exists;
		int try_open;
		int want;
	} cases[] = {
		{ "opened on demand", true, 1, 0 },
		{ "not asked to open", true, 0, ENOENT },
		{ "file gone", false, 1, ENOENT },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		TempDir home;
		Captured cap;
		Env dbenv{&cap};
		ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
		    TXN_OPEN, 0), 0);
		ENV *env = dbenv.env();
		if (c.file_exists) {
			std::string page(512, '\0');
			uint32_t magic = 0x053162;
			memcpy(&page[12], &magic, 4);
			uint32_t pgsize = 512;
			memcpy(&page[20], &pgsize, 4);
			memset(&page[52], 'a', DB_FILE_ID_SIZE);
			envtest::write_file(home.file("a.db"), page);
		}
		// The other process's entry: listed under id 0, no handle
		// in this process's table.
		std::string uid = uid_of('a');
		FNAME *fnp;
		ASSERT_EQ(__dbreg_fname_create(env, "a.db", NULL, DB_BTREE, 0,
		    (const uint8_t *)uid.data(), 0, DB_FNAME_DURABLE, &fnp), 0);
		ASSERT_EQ(__dbreg_new_fileid(env, fnp, NULL, NULL,
		    DBREG_OP_OPEN), 0);
		ASSERT_EQ(fnp->id, 0);
		DB *dbp = nullptr;
		EXPECT_EQ(__dbreg_fileid_to_db(env, NULL, &dbp, 0,
		    c.try_open), c.want) << cap.all_errors();
		if (c.want == 0) {
			ASSERT_NE(dbp, nullptr);
			EXPECT_STREQ(dbp->fname, "a.db");
			EXPECT_TRUE(dbp->flags & DB_AM_RECOVER);
			EXPECT_EQ(fnp->id, 0);	// the other keeps it
		}
		LOG *lp = LOG_PRIMARY(env->lg_handle);
		int32_t fid_max = lp->fid_max;
		ASSERT_EQ(__dbreg_close_all_files(env, 0), 0);
		EXPECT_EQ(lp->fid_max, fid_max);
		EXPECT_EQ(lp->free_id_count, 0u);
		EXPECT_EQ(__dbreg_close_file(env, fnp, NULL, DBREG_OP_CLOSE),
		    0);
	}
}

} // namespace
