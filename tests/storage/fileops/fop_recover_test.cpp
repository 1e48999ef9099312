// Recovery of the file-operation records, called directly with recorded
// bodies: each record kind in the undo and redo directions, the identity
// checks, and records whose names point outside the environment.
#include "fop_test_util.h"
#include "fileops/fop_int.h"

using namespace foptest;

namespace {

// Three ids that differ in each byte. In the tests below A is the logged file, B a temporary file,
// a dummy or a stranger, and C a later file.
const uint8_t FID_A[DB_FILE_ID_SIZE] = { 'A', 'A', 'A', 'A', 'A', 'A', 'A',
	'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A' };
const uint8_t FID_B[DB_FILE_ID_SIZE] = { 'B', 'B', 'B', 'B', 'B', 'B', 'B',
	'B', 'B', 'B', 'B', 'B', 'B', 'B', 'B', 'B', 'B', 'B', 'B', 'B' };
const uint8_t FID_C[DB_FILE_ID_SIZE] = { 'C', 'C', 'C', 'C', 'C', 'C', 'C',
	'C', 'C', 'C', 'C', 'C', 'C', 'C', 'C', 'C', 'C', 'C', 'C', 'C' };

DBT
str(const char *s)
{
	DBT d;
	memset(&d, 0, sizeof(d));
	d.data = (void *)s;
	d.size = (uint32_t)strlen(s) + 1;
	return d;
}

// Wraps a file id without copying it; the size is fixed, so the argument must point to a full id.
DBT
fid(const uint8_t *f)
{
	DBT d;
	memset(&d, 0, sizeof(d));
	d.data = (void *)f;
	d.size = DB_FILE_ID_SIZE;
	return d;
}

// A recorded body, logged inside a transaction so that its previous LSN
// is set, and the recovery function of its type.
struct Recorded {
	std::string body;
	DB_LSN prev;
};

// The base class is built first and destroyed last, so the environment is already open when the
// table is created and still there when the table is destroyed.
struct RecEnv : TxnEnv {
	DB_RECTXN_TABLE *table = nullptr;
	RecEnv()
	{
		EXPECT_EQ(__db_rectxn_create(env(), nullptr, 0, 0, nullptr,
		    &table), 0);
	}
	~RecEnv()
	{
		if (table != nullptr)
			__db_rectxn_destroy(env(), table);
	}
	// Call the recovery function registered for the body's type;
	// returns its error and checks that the previous LSN came back on
	// success.
	int run(const Recorded &r, db_recops op)
	{
		DBT rec = dbt_of(r.body);
		// 99/99 is a marker: a recovery function that returns 0 without storing the previous LSN
		// fails the comparison below.
		DB_LSN lsn = { 99, 99 };
		uint32_t type = __logrec_get32((const uint8_t *)rec.data);
		DB_RECOVERY_TABLE *rt = &env()->recover_table[0];
		EXPECT_LT(type, rt->dtab_size);
		EXPECT_NE(rt->dtab[type], nullptr);
		// Dispatch goes through the environment's own table by the type in the body, so these
		// tests also cover the registration of each function.
		int ret = rt->dtab[type](env(), &rec, &lsn, op, table);
		if (ret == 0) {
			EXPECT_EQ(lsn.file, r.prev.file);
			EXPECT_EQ(lsn.offset, r.prev.offset);
		}
		return ret;
	}
	uint32_t status(uint32_t txnid)
	{
		// Preset, so that a lookup that stores nothing still yields a defined value to compare.
		uint32_t s = 0xffff;
		(void)__db_rectxn_find(env(), table, txnid, &s);
		return s;
	}
};

// Log one record in a fresh transaction after a first record, so the
// body's previous LSN is that first record's.
template <typename W>
Recorded
record(RecEnv &e, W write)
{
	// The body is copied out of the log and the transaction committed before returning, so callers
	// run recovery with no transaction of their own open.
	DB_TXN *t = e.begin();
	DB_LSN first, lsn;
	DBT n = str("first");
	Recorded r;
	// This record matters for its LSN alone: it becomes the previous LSN of the record under test,
	// which run() expects back.
	EXPECT_EQ(__fop_remove_write(e.env(), t, &first, 0, &n, nullptr, 1),
	    0);
	EXPECT_EQ(write(e.env(), t, &lsn), 0) << e.cap.all_errors();
	r.body = rec_at(e.dbenv, lsn);
	r.prev = first;
	EXPECT_EQ(t->commit(t, 0), 0);
	return r;
}

// A null directory is passed through as it is. The mode 0640 is what the Create test looks for on
// disk.
Recorded
create_rec(RecEnv &e, const char *name, const DBT *dir = nullptr)
{
	return record(e, [&](ENV *env, DB_TXN *t, DB_LSN *l) {
		DBT n = str(name);
		return __fop_create_write(env, t, l, 0, &n, dir, 1, 0640);
	});
}

Recorded
rename_rec(RecEnv &e, const char *from, const char *to, const uint8_t *f,
    bool undo)
{
	return record(e, [&](ENV *env, DB_TXN *t, DB_LSN *l) {
		DBT o = str(from), n = str(to), d = fid(f);
		// The two writers take the same arguments and differ in the type they log, and that type
		// decides which recovery function run() calls.
		return (undo ? __fop_rename_write : __fop_rename_noundo_write)(
		    env, t, l, 0, &o, &n, nullptr, &d, 1);
	});
}

} // namespace

TEST(FopRecover, Create)
{
	RecEnv e;
	ASSERT_EQ(e.open_ret, 0);
	Recorded r = create_rec(e, "c.db");
	std::string p = e.home.file("c.db");

	// Redo creates the file with the logged mode; again is no error.
	for (db_recops op : { DB_TXN_FORWARD, DB_TXN_APPLY }) {
		// On the second pass the file from the first is still there, which covers the repeated
		// redo.
		ASSERT_EQ(e.run(r, op), 0) << e.cap.all_errors();
		struct stat sb;
		ASSERT_EQ(stat(p.c_str(), &sb), 0);
		// The mask drops the file-type bits. 0640 was a good choice of mode for comparing, since a
		// common umask of 022 takes nothing from it.
		EXPECT_EQ(sb.st_mode & 0777, 0640u);
	}
	// Undo removes it, with or without a metadata page.
	for (db_recops op : { DB_TXN_ABORT, DB_TXN_BACKWARD }) {
		for (bool with_meta : { false, true }) {
			// "xy" is far too short for a metadata page, so undoing a create must not depend on
			// reading an id from the file.
			write_file(p, with_meta ? meta_page(FID_A) : "xy");
			ASSERT_EQ(e.run(r, op), 0) << e.cap.all_errors();
			EXPECT_FALSE(exists(p));
		}
		// A missing file is no error.
		ASSERT_EQ(e.run(r, op), 0);
	}
	// The other passes leave the file system alone.
	for (db_recops op : { DB_TXN_OPENFILES, DB_TXN_POPENFILES }) {
		// The undo loop above left no file, so one that exists now could only come from this pass.
		ASSERT_EQ(e.run(r, op), 0);
		EXPECT_FALSE(exists(p));
	}
}

TEST(FopRecover, RemoveAndWrite)
{
	RecEnv e;
	ASSERT_EQ(e.open_ret, 0);
	std::string p = e.home.file("w.db");
	Recorded rm = record(e, [](ENV *env, DB_TXN *t, DB_LSN *l) {
		DBT n = str("w.db");
		return __fop_remove_write(env, t, l, 0, &n, nullptr, 1);
	});
	write_file(p, "data");
	// Backward runs first, while the file still exists; the forward pass then takes it away.
	ASSERT_EQ(e.run(rm, DB_TXN_BACKWARD), 0);
	EXPECT_TRUE(exists(p));
	ASSERT_EQ(e.run(rm, DB_TXN_FORWARD), 0);
	EXPECT_FALSE(exists(p));

	// Static storage lets the inner lambda use the array without capturing it. There is no
	// terminator, just eight raw bytes.
	static char bytes[8] = { '0', '1', '2', '3', '4', '5', '6', '7' };
	auto wr = [&](uint32_t flag) {
		return record(e, [flag](ENV *env, DB_TXN *t, DB_LSN *l) {
			DBT n = str("w.db"), pg;
			memset(&pg, 0, sizeof(pg));
			pg.data = bytes;
			pg.size = 8;
			// Page size 512, page 1 and offset 4 place the data at 512 * 1 + 4 = 516.
			return __fop_write_write(env, t, l, 0, &n, nullptr, 1,
			    512, 1, 4, &pg, flag);
		});
	};
	Recorded w = wr(1);
	// The forward remove took the file away, so it is made again, empty: any byte found later
	// comes from the redo of the write.
	write_file(p, "");
	ASSERT_EQ(e.run(w, DB_TXN_BACKWARD), 0);
	EXPECT_EQ(read_file(p), "");
	ASSERT_EQ(e.run(w, DB_TXN_FORWARD), 0) << e.cap.all_errors();
	std::string b = read_file(p);
	// 516 bytes of lead and 8 of data make 524, so writing past the end has to extend the file.
	ASSERT_EQ(b.size(), 516u + 8);
	EXPECT_EQ(b.substr(516), "01234567");
	// Only files being built are written through the log.
	Recorded w0 = wr(0);
	EXPECT_EQ(e.run(w0, DB_TXN_FORWARD), EINVAL);
	EXPECT_EQ(e.run(w0, DB_TXN_ABORT), EINVAL);
}

TEST(FopRecover, RenameChecksIdentity)
{
	// A null id means no file before the run, or none wanted after it. The logged id is A in each
	// case, so B or C at a path is a mismatch. The apply case moves a B file all the same, which
	// shows that this direction does not compare ids.
	struct Case {
		const char *what;
		bool undoable;
		db_recops op;
		const uint8_t *at_old;	// id of the file at "o", or none
		const uint8_t *at_new;
		const uint8_t *want_old;
		const uint8_t *want_new;
	} cases[] = {
		{ "redo renames the logged file", true, DB_TXN_FORWARD,
		    FID_A, nullptr, nullptr, FID_A },
		{ "redo: source replaced by another file", true,
		    DB_TXN_FORWARD, FID_B, nullptr, FID_B, nullptr },
		{ "redo: target held by a newer file removes the source", true,
		    DB_TXN_FORWARD, FID_A, FID_C, nullptr, FID_C },
		{ "backward roll renames back", true, DB_TXN_BACKWARD,
		    nullptr, FID_A, FID_A, nullptr },
		{ "backward roll: target not the logged file", true,
		    DB_TXN_BACKWARD, nullptr, FID_B, nullptr, FID_B },
		{ "backward roll of a no-undo rename", false,
		    DB_TXN_BACKWARD, nullptr, FID_A, nullptr, FID_A },
		{ "abort renames back unchecked", true, DB_TXN_ABORT,
		    nullptr, FID_A, FID_A, nullptr },
		{ "abort of a no-undo rename", false, DB_TXN_ABORT,
		    nullptr, FID_A, nullptr, FID_A },
		{ "apply renames unchecked", false, DB_TXN_APPLY,
		    FID_B, nullptr, nullptr, FID_B },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		// A new environment per case keeps files of one case from deciding the next.
		RecEnv e;
		ASSERT_EQ(e.open_ret, 0);
		Recorded r = rename_rec(e, "o", "n", FID_A, c.undoable);
		std::string po = e.home.file("o"), pn = e.home.file("n");
		if (c.at_old != nullptr)
			write_file(po, meta_page(c.at_old));
		if (c.at_new != nullptr)
			write_file(pn, meta_page(c.at_new));
		ASSERT_EQ(e.run(r, c.op), 0) << e.cap.all_errors();
		EXPECT_EQ(exists(po), c.want_old != nullptr);
		EXPECT_EQ(exists(pn), c.want_new != nullptr);
		if (c.want_old != nullptr) {
			// The whole page is compared, not just the id, so a rename must carry the contents
			// over unchanged.
			EXPECT_EQ(read_file(po), meta_page(c.want_old));
		}
		if (c.want_new != nullptr) {
			EXPECT_EQ(read_file(pn), meta_page(c.want_new));
		}
	}
}

TEST(FopRecover, FileRemoveDecidesTheChild)
{
	// No transaction with this id is begun; it is just a number in the record, under which the
	// backward pass stores its verdict.
	const uint32_t child = 0x80000042;
	// The file found under the name decides the child's status. Either logged id, A on a real file
	// or B on a dummy, means it committed; an unrelated id means ignore; a missing or empty file
	// gives no evidence and leaves it expected. Redo deletes in the two committed cases alone.
	struct Case {
		const char *what;
		// An empty string has to mean an empty file, so absence needs a mark of its own.
		std::string content;	// "-" for no file
		uint32_t status;
		bool removed_by_redo;
	} cases[] = {
		{ "file gone", "-", TXN_EXPECTED, false },
		{ "empty file", "", TXN_EXPECTED, false },
		{ "the renamed file", meta_page(FID_A), TXN_COMMIT, true },
		{ "the dummy", meta_page(FID_B, FOP_RENAME_MAGIC), TXN_COMMIT,
		    true },
		{ "some later file", meta_page(FID_C), TXN_IGNORE, false },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		RecEnv e;
		ASSERT_EQ(e.open_ret, 0);
		Recorded r = record(e, [&](ENV *env, DB_TXN *t, DB_LSN *l) {
			DBT a = fid(FID_A), b = fid(FID_B), n = str("f.db");
			return __fop_file_remove_write(env, t, l, 0, &a, &b, &n,
			    1, child);
		});
		std::string p = e.home.file("f.db");
		if (c.content != "-")
			write_file(p, c.content);
		// The order counts: backward fixes the status, abort must change nothing, and forward goes
		// last because it may delete the file.
		ASSERT_EQ(e.run(r, DB_TXN_BACKWARD), 0)
		    << e.cap.all_errors();
		EXPECT_EQ(e.status(child), c.status);
		ASSERT_EQ(e.run(r, DB_TXN_ABORT), 0);
		// Checked after both undo directions, so neither of them may have removed the file.
		EXPECT_EQ(exists(p), c.content != "-");
		ASSERT_EQ(e.run(r, DB_TXN_FORWARD), 0);
		EXPECT_EQ(exists(p), c.content != "-" && !c.removed_by_redo);
	}
	// Part of a metadata page is an error.
	RecEnv e;
	ASSERT_EQ(e.open_ret, 0);
	Recorded r = record(e, [&](ENV *env, DB_TXN *t, DB_LSN *l) {
		DBT a = fid(FID_A), b = fid(FID_B), n = str("f.db");
		return __fop_file_remove_write(env, t, l, 0, &a, &b, &n, 1,
		    child);
	});
	// Five bytes are neither empty nor a full metadata page. The empty file above is accepted, but
	// this one is refused and left in place.
	write_file(e.home.file("f.db"), "short");
	EXPECT_EQ(e.run(r, DB_TXN_BACKWARD), EINVAL);
	EXPECT_TRUE(exists(e.home.file("f.db")));
}

// A record naming a path outside the data directories is refused by every
// recovery function in every direction, and nothing outside is touched.
TEST(FopRecover, PathsOutsideTheEnvironmentAreRefused)
{
	txntest::TempDir outside;
	std::string victim = outside.file("victim");
	std::string abs = victim;
	// An absolute path, a climb out, a climb hidden behind a descent (down one, up two), a bare
	// parent, a path that folds back to its start, and an empty name.
	const char *names[] = { abs.c_str(), "../victim", "a/../../victim",
		"..", "x/..", "" };
	for (const char *name : names) {
		SCOPED_TRACE(std::string("name '") + name + "'");
		RecEnv e;
		ASSERT_EQ(e.open_ret, 0);
		// The victim carries the logged id, so an identity check would match and the refusal has
		// to come from the path.
		write_file(victim, meta_page(FID_A));
		std::vector<Recorded> recs;
		recs.push_back(create_rec(e, name));
		// The bad name is tried at both ends of a rename, first as the source and then as the
		// target.
		recs.push_back(rename_rec(e, name, "in", FID_A, true));
		recs.push_back(rename_rec(e, "in", name, FID_A, true));
		recs.push_back(record(e, [&](ENV *env, DB_TXN *t, DB_LSN *l) {
			DBT n = str(name);
			return __fop_remove_write(env, t, l, 0, &n, nullptr, 1);
		}));
		recs.push_back(record(e, [&](ENV *env, DB_TXN *t, DB_LSN *l) {
			static char b[4] = { 'b', 'a', 'd', '!' };
			DBT n = str(name), pg;
			memset(&pg, 0, sizeof(pg));
			pg.data = b;
			pg.size = 4;
			// Page size, page number and offset of 0 aim at the very start of the file, so a write
			// that got through would show up in the victim's first bytes.
			return __fop_write_write(env, t, l, 0, &n, nullptr, 1,
			    0, 0, 0, &pg, 1);
		}));
		recs.push_back(record(e, [&](ENV *env, DB_TXN *t, DB_LSN *l) {
			DBT a = fid(FID_A), b = fid(FID_B), n = str(name);
			return __fop_file_remove_write(env, t, l, 0, &a, &b, &n,
			    1, 0x80000001);
		}));
		// The inside end of each rename exists with the matching id, so it gives no other ground
		// for refusal.
		write_file(e.home.file("in"), meta_page(FID_A));
		for (size_t i = 0; i < recs.size(); ++i)
			for (db_recops op : { DB_TXN_ABORT, DB_TXN_APPLY,
			    DB_TXN_BACKWARD, DB_TXN_FORWARD }) {
				// The skips go by position in recs: 3 is the remove, 4 the write, 5 the file
				// remove. Adding a record before them means changing these numbers.
				if (i == 3 && (op == DB_TXN_ABORT ||
				    op == DB_TXN_BACKWARD))
					continue;	/* remove: no undo */
				if (i == 4 && (op == DB_TXN_ABORT ||
				    op == DB_TXN_BACKWARD))
					continue;	/* write: no undo */
				// Aborting a file remove does nothing and returns 0, as the test of the child's
				// status shows, so no refusal is expected.
				if (i == 5 && op == DB_TXN_ABORT)
					continue;
				EXPECT_EQ(e.run(recs[i], op), EINVAL)
				    << "record " << i << " op " << op;
			}
		EXPECT_EQ(read_file(victim), meta_page(FID_A));
		EXPECT_TRUE(exists(e.home.file("in")));
	}
}

TEST(FopRecover, DirectoriesMustBeDataDirectories)
{
	txntest::TempDir home;
	txntest::Captured cap;
	txntest::Env dbenv(&cap);
	// The environment is set up by hand here because the data directory is added before open,
	// which RecEnv has already done by the time a test gets it.
	ASSERT_EQ(dbenv->add_data_dir(dbenv.get(), "d1"), 0);
	ASSERT_EQ(mkdir((home.path() + "/d1").c_str(), 0700), 0);
	ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
	    txntest::TXN_OPEN, 0), 0) << cap.all_errors();
	ENV *env = dbenv.env();

	struct { const char *dir; int ret; } cases[] = {
		{ "d1", 0 },
		{ "d2", EINVAL },
		{ "/tmp", EINVAL },
		{ "..", EINVAL },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.dir);
		DB_LSN l;
		DBT n = str("k.db"), d = str(c.dir);
		// Logging accepts any directory name, even "/tmp"; the refusal belongs to recovery, which
		// is why this call must succeed in all four cases.
		ASSERT_EQ(__fop_create_write(env, nullptr, &l, 0, &n, &d, 1, 0),
		    0);
		std::string body = rec_at(dbenv, l);
		DBT rec = dbt_of(body);
		DB_LSN lsn;
		EXPECT_EQ(__fop_recover_create(env, &rec, &lsn,
		    DB_TXN_FORWARD, nullptr), c.ret) << cap.all_errors();
	}
	EXPECT_TRUE(exists(home.path() + "/d1/k.db"));
	EXPECT_FALSE(exists(home.path() + "/d2"));
	EXPECT_FALSE(exists("/tmp/k.db"));
	// The record for d1 must land in d1, and a refused directory must not fall back to the home
	// directory.
	EXPECT_FALSE(exists(home.path() + "/k.db"));
}

TEST(FopRecover, ReadMeta)
{
	struct Case {
		const char *what;
		// Measured against FOP_META_SIZE, which buf holds: a 600-byte file fills the buffer, a
		// 100-byte one does not.
		size_t length;
		// This silences the message but not the failure: a short read returns EINVAL either way.
		int errok;
		int ret;
		bool reported;
	} cases[] = {
		{ "a whole page", 600, 0, 0, false },
		{ "exactly a page", 512, 0, 0, false },
		{ "short, reported", 100, 0, EINVAL, true },
		{ "short, quiet", 100, 1, EINVAL, false },
		{ "empty, quiet", 0, 1, EINVAL, false },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		TxnEnv e;
		ASSERT_EQ(e.open_ret, 0);
		std::string p = e.home.file("m");
		write_file(p, std::string(c.length, 'm'));
		DB_FH *fhp = nullptr;
		ASSERT_EQ(__os_open(e.env(), p.c_str(), 0, 0, 0, &fhp), 0);
		uint8_t buf[FOP_META_SIZE];
		// An odd start value, so the count must be stored even when the call fails.
		size_t nr = 12345;
		EXPECT_EQ(fop_read_meta(e.env(), "m", buf, sizeof(buf), fhp,
		    c.errok, &nr), c.ret);
		// The count is what was really read: 600 bytes give 512, 100 give 100 and an empty file
		// gives 0.
		EXPECT_EQ(nr, std::min<size_t>(c.length, FOP_META_SIZE));
		EXPECT_EQ(e.cap.has_error(
		    "fop_read_meta: m: unexpected file type or format"),
		    c.reported);
		(void)__os_closehandle(e.env(), fhp);
	}
}
