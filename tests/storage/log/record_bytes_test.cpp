// The exact bytes the environment-level record writers put in the log:
// the transaction, file-operation, registration and in-memory database
// records, each written with fixed arguments and read back through a log
// cursor.  The expected bodies are those of the hand-written writers the
// field lists replaced, so a change of field order, kind or size shows.
#include "log_test_util.h"
#include "txn/txn_int.h"
#include "fileops/fop_int.h"
#include "dbreg/dbreg_int.h"

#include <functional>

using namespace logtest;

namespace {

using kvtest::dbt_of;

// Turns bytes into two lowercase digits each, high nibble first, so a body compares directly with
// the literals in the table and a mismatch prints readably. Byte 0xcd gives "cd".
std::string
hex(const std::string &b)
{
	static const char digits[] = "0123456789abcdef";
	std::string out;
	// The unsigned type matters: with a signed char, a byte such as 0xfb would be negative and
	// index before the digits array.
	for (unsigned char c : b) {
		out += digits[c >> 4];
		out += digits[c & 0xf];
	}
	return out;
}

// Each case pairs a writer call with the whole body expected in hex. A body starts with a 16-byte
// head of four little-endian words: record type, transaction id, then file and offset of the
// previous LSN. The writers all get a NULL transaction, so the last three words are zero. The
// fields follow, a DBT as a four-byte length and then its bytes.
TEST(RecordBytes, EnvironmentWritersKeepTheirBodies)
{
	TempDir home;
	Captured cap;
	Env dbenv(&cap);
	ASSERT_EQ(open_log_env(dbenv, home, 0, 0, DB_PRIVATE), 0);
	ENV *env = dbenv.env();

	// The explicit lengths count the terminating NUL, so "a.db" is logged as 05000000 612e646200.
	std::string s_name("a.db", 5), s_dir("d", 2), s_new("b.db", 5);
	std::string s_fid(20, '\x21'), s_tmp(20, '\x42'), s_page(8, '\x5a');
	std::string s_locks("LK", 2), s_gid(4, '\x07');
	DBT name = dbt_of(s_name), dir = dbt_of(s_dir), nname = dbt_of(s_new);
	DBT fid = dbt_of(s_fid), tmp = dbt_of(s_tmp), page = dbt_of(s_page);
	DBT locks = dbt_of(s_locks), gid = dbt_of(s_gid);
	// Offsets with two distinct nonzero bytes make byte order visible: 0x1234 is logged as
	// 34120000.
	const DB_LSN l1 = { 3, 0x1234 }, l2 = { 4, 0xabcd };

	using Writer = std::function<int(DB_LSN *)>;
	// The lambdas capture the locals above by reference, which holds because they are called only
	// within this test body.
	struct {
		const char *what;
		Writer write;
		const char *body;
	} cases[] = {
	    { "txn_regop", [&](DB_LSN *l) {
		// The negative argument checks the two's complement form: -5 becomes fbffffff.
		return __txn_regop_write(env, NULL, l, 0, TXN_COMMIT, -5, 9,
		    &locks); },
	      "0a00000000000000000000000000000001000000fbffffff09000000"
	      "020000004c4b" },
	    { "txn_regop without locks", [&](DB_LSN *l) {
		// A NULL item still takes up its length word, so this body ends in 00000000 with no bytes
		// after it.
		return __txn_regop_write(env, NULL, l, 0, TXN_ABORT, 7, 0,
		    NULL); },
	      "0a000000000000000000000000000000030000000700000000000000"
	      "00000000" },
	    { "txn_ckp", [&](DB_LSN *l) {
		return __txn_ckp_write(env, NULL, l, 0, &l1, &l2, 11, 12,
		    13); },
	      "0b000000000000000000000000000000030000003412000004000000cd"
	      "ab00000b0000000c0000000d000000" },
	    { "txn_child", [&](DB_LSN *l) {
		return __txn_child_write(env, NULL, l, 0, 0x80000003, &l1); },
	      "0c000000000000000000000000000000030000800300000034120000" },
	    { "txn_prepare", [&](DB_LSN *l) {
		return __txn_prepare_write(env, NULL, l, 0, TXN_PREPARE,
		    &gid, &l2, &locks); },
	      "0d000000000000000000000000000000020000000400000007070707"
	      "04000000cdab0000020000004c4b" },
	    { "txn_recycle", [&](DB_LSN *l) {
		return __txn_recycle_write(env, NULL, l, 0, 100, 200); },
	      "0e00000000000000000000000000000064000000c8000000" },
	    { "fop_create", [&](DB_LSN *l) {
		// The mode is octal: 0644 is 0x1a4, logged as a4010000.
		return __fop_create_write(env, NULL, l, 0, &name, &dir, 1,
		    0644); },
	      "8f00000000000000000000000000000005000000612e646200020000"
	      "00640001000000a4010000" },
	    { "fop_remove", [&](DB_LSN *l) {
		return __fop_remove_write(env, NULL, l, 0, &name, &fid, 1); },
	      "9000000000000000000000000000000005000000612e646200140000"
	      "00212121212121212121212121212121212121212101000000" },
	    { "fop_write", [&](DB_LSN *l) {
		return __fop_write_write(env, NULL, l, 0, &name, &dir, 1,
		    4096, 2, 16, &page, 1); },
	      "9100000000000000000000000000000005000000612e646200020000"
	      "00640001000000001000000200000010000000080000005a5a5a5a5a"
	      "5a5a5a01000000" },
	    { "fop_rename", [&](DB_LSN *l) {
		return __fop_rename_write(env, NULL, l, 0, &name, &nname,
		    &dir, &fid, 1); },
	      "9200000000000000000000000000000005000000612e646200050000"
	      "00622e64620002000000640014000000212121212121212121212121"
	      "212121212121212101000000" },
	    { "fop_rename_noundo", [&](DB_LSN *l) {
		// The NULL directory leaves a zero length between the new name and the file id, so the
		// fields after it can still be located.
		return __fop_rename_noundo_write(env, NULL, l, 0, &name,
		    &nname, NULL, &fid, 1); },
	      "9600000000000000000000000000000005000000612e646200050000"
	      "00622e64620000000000140000002121212121212121212121212121"
	      "21212121212101000000" },
	    { "fop_rename through the common writer", [&](DB_LSN *l) {
		// The last argument selects the record type: the head starts with 96, as in the case
		// before, while the fields match those of the plain rename, directory included.
		return __fop_rename_common_write(env, NULL, l, 0, &name,
		    &nname, &dir, &fid, 1, DB___fop_rename_noundo); },
	      "9600000000000000000000000000000005000000612e646200050000"
	      "00622e64620002000000640014000000212121212121212121212121"
	      "212121212121212101000000" },
	    { "fop_file_remove", [&](DB_LSN *l) {
		return __fop_file_remove_write(env, NULL, l, 0, &fid, &tmp,
		    &name, 1, 0x80000004); },
	      "8d000000000000000000000000000000140000002121212121212121"
	      "21212121212121212121212114000000424242424242424242424242"
	      "424242424242424205000000612e6462000100000004000080" },
	    { "dbreg_register", [&](DB_LSN *l) {
		// The file id of -1 is logged as ffffffff, between the 20-byte uid and the file type.
		return __dbreg_register_write(env, NULL, l, 0, DBREG_OP_OPEN,
		    &name, &fid, -1, DB_HASH, 7, 0x80000005); },
	      "020000000000000000000000000000000300000005000000612e6462"
	      "00140000002121212121212121212121212121212121212121ffffff"
	      "ff020000000700000005000080" },
	    { "crdel_inmem_create", [&](DB_LSN *l) {
		return __crdel_inmem_create_write(env, NULL, l, 0, 3, &name,
		    &fid, 512); },
	      "8a0000000000000000000000000000000300000005000000612e6462"
	      "00140000002121212121212121212121212121212121212121000200"
	      "00" },
	    { "crdel_inmem_rename", [&](DB_LSN *l) {
		return __crdel_inmem_rename_write(env, NULL, l, 0, &name,
		    &nname, &fid); },
	      "8b00000000000000000000000000000005000000612e646200050000"
	      "00622e64620014000000212121212121212121212121212121212121"
	      "2121" },
	    { "crdel_inmem_remove", [&](DB_LSN *l) {
		return __crdel_inmem_remove_write(env, NULL, l, 0, &name,
		    &fid); },
	      "8c00000000000000000000000000000005000000612e646200140000"
	      "002121212121212121212121212121212121212121" },
	};
	// Declared after the environment, so it is destroyed, and its log cursor closed, first.
	Cursor c(dbenv);
	// Must be fatal, since step() uses the cursor pointer without checking it.
	ASSERT_EQ(c.ret(), 0);
	for (auto &tc : cases) {
		SCOPED_TRACE(tc.what);
		DB_LSN lsn = { 0, 0 };
		// The writer stores the new record's LSN here, and DB_SET then reads back exactly that
		// record, whatever else the log holds.
		ASSERT_EQ(tc.write(&lsn), 0);
		std::string got;
		ASSERT_EQ(c.step(DB_SET, &lsn, &got), 0);
		EXPECT_EQ(hex(got), tc.body);
	}
}

}  // namespace
