// Log files as bytes on disk: the first file's header and record framing,
// the records around the file size limit, the checks of a file's header,
// the end of the log after a torn append, and truncation.
#include "log_test_util.h"

#include <filesystem>

using namespace logtest;

namespace {

const uint32_t PRIV = DB_PRIVATE;

uint32_t
plain_sum(const std::string &b)
{
	uint8_t out[4];
	uint32_t v;
	__db_checksum_compute(NULL, b.data(), b.size(), NULL, out);
	memcpy(&v, out, 4);
	return v;
}

TEST(LogFile, FirstFileHeaderAndRecordBytes)
{
	TempDir home;
	Captured cap;
	Env dbenv(&cap);
	ASSERT_EQ(open_log_env(dbenv, home), 0) << cap.all_errors();
	EXPECT_FALSE(envtest::exists(home.file(log_name(1))));

	std::string b = body(100);
	DB_LSN lsn;
	ASSERT_EQ(put(dbenv, b, &lsn, DB_FLUSH), 0) << cap.all_errors();
	EXPECT_TRUE(lsn_eq(lsn, 1, 28));

	std::string f = read_file(home.file(log_name(1)));
	ASSERT_EQ(f.size(), 10u * 1024 * 1024);		/* pre-extended */
	EXPECT_EQ(u32le(f, 0), 0u);			/* prev */
	EXPECT_EQ(u32le(f, 4), 28u);			/* len */
	EXPECT_EQ((uint8_t)f[12], 0x88);
	EXPECT_EQ((uint8_t)f[13], 0x09);
	EXPECT_EQ((uint8_t)f[14], 0x04);
	EXPECT_EQ((uint8_t)f[15], 0x00);
	EXPECT_EQ(u32le(f, 16), 16u);			/* version */
	EXPECT_EQ(u32le(f, 20), 10u * 1024 * 1024);	/* log_size */
	EXPECT_EQ(u32le(f, 24), 0u);
	EXPECT_EQ(u32le(f, 8), plain_sum(f.substr(12, 16)) ^ 28u ^ 0u);

	EXPECT_EQ(u32le(f, 28), 0u);			/* prev */
	EXPECT_EQ(u32le(f, 32), 12u + 100u);		/* len */
	EXPECT_EQ(u32le(f, 36), plain_sum(b) ^ 112u ^ 0u);
	EXPECT_EQ(f.substr(40, 100), b);
	EXPECT_EQ(u32le(f, 140), 0u);			/* end of log */

	Cursor c(dbenv);
	std::string got;
	ASSERT_EQ(c.step(DB_FIRST, &lsn, &got), 0);
	EXPECT_TRUE(lsn_eq(lsn, 1, 28));
	EXPECT_EQ(got, b);
}

// Records around the maximum file size: an exact fit stays, one byte more
// starts a new file whose header points back at the old last record, and
// a record that could not fit in any file is refused.
TEST(LogFile, RecordSizesAroundTheFileSizeLimit)
{
	const uint32_t L = 64 * 1024;
	const uint32_t first = 100;		/* record at (1,28) */
	const uint32_t room = L - 28 - (12 + first);
	struct {
		const char *what;
		uint32_t size;
		int ret;
		uint32_t file, offset;
	} cases[] = {
		{ "fits exactly", room - 12, 0, 1, 28 + 12 + first },
		{ "one byte more", room - 12 + 1, 0, 2, 28 },
		{ "largest record", L - 12 - 16, 0, 2, 28 },
		{ "one byte too many", L - 12 - 16 + 1, EINVAL, 0, 0 },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		TempDir home;
		Captured cap;
		Env dbenv(&cap);
		ASSERT_EQ(open_log_env(dbenv, home, L, 0, PRIV), 0);
		DB_LSN lsn;
		ASSERT_EQ(put(dbenv, body(first), &lsn), 0);
		int ret = put(dbenv, body(c.size, 2), &lsn, DB_FLUSH);
		ASSERT_EQ(ret, c.ret) << cap.all_errors();
		if (ret != 0) {
			EXPECT_TRUE(cap.has_error(
			    "DB_ENV->log_put: record larger than maximum file size"));
			continue;
		}
		EXPECT_TRUE(lsn_eq(lsn, c.file, c.offset))
		    << lsn.file << "/" << lsn.offset;
		if (c.file == 2) {
			std::string f2 = read_file(home.file(log_name(2)));
			EXPECT_EQ(u32le(f2, 0), 28u);	/* old last record */
			Cursor cur(dbenv);
			std::string got;
			DB_LSN l2;
			ASSERT_EQ(cur.step(DB_LAST, &l2, &got), 0);
			EXPECT_EQ(got, body(c.size, 2));
			ASSERT_EQ(cur.step(DB_PREV, &l2, &got), 0);
			EXPECT_TRUE(lsn_eq(l2, 1, 28));
		}
	}
}

// A log of one file with one record, closed; then the file's header is
// patched as each case says (and summed again where it says so, as a
// file written in that form would be) and the environment opened again.
TEST(LogFile, HeaderChecksOnOpen)
{
	struct {
		const char *what;
		size_t off;		/* 0: no patch */
		uint32_t value;
		bool resum;
		int open_ret;
		const char *msg;
		uint32_t next_file;	/* where the next record goes */
	} cases[] = {
		{ "sound file", 0, 0, false, 0, nullptr, 1 },
		{ "future version", 16, 17, false, EINVAL,
		    "unsupported log version 17", 0 },
		{ "version 7 is skipped", 16, 7, true, 0,
		    "historic log version 7", 2 },
		{ "version 9 has no recovery tables", 16, 9, true, 0,
		    "historic log version 9", 2 },
		{ "bad magic", 12, 0x12345, false, EINVAL, "magic number", 0 },
		{ "header length mismatch", 4, 29, false, EINVAL,
		    "log record size mismatch", 0 },
		{ "header checksum", 8, 0xdeadbeef, false, EINVAL,
		    "log record checksum mismatch", 0 },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		TempDir home;
		{
			Captured cap;
			Env dbenv(&cap);
			ASSERT_EQ(open_log_env(dbenv, home, 0, 0, PRIV), 0);
			DB_LSN lsn;
			ASSERT_EQ(put(dbenv, body(50), &lsn), 0);
			ASSERT_EQ(dbenv.close(), 0);
		}
		if (c.off != 0) {
			std::string f = read_file(home.file(log_name(1)));
			put_u32le(f, c.off, c.value);
			if (c.resum)
				put_u32le(f, 8,
				    plain_sum(f.substr(12, 16)) ^ 28u ^ 0u);
			write_file(home.file(log_name(1)), f);
		}
		Captured cap;
		Env dbenv(&cap);
		int ret = open_log_env(dbenv, home, 0, 0, PRIV);
		// A refused log makes the open fail (a half-made environment
		// is then panicked, so the code is not the check's own).
		EXPECT_EQ(ret != 0, c.open_ret != 0) << cap.all_errors();
		if (c.msg != nullptr) {
			EXPECT_TRUE(cap.has_error(c.msg)) << cap.all_errors();
		}
		if (ret != 0)
			continue;
		DB_LSN lsn;
		ASSERT_EQ(put(dbenv, body(60, 3), &lsn, DB_FLUSH), 0);
		EXPECT_EQ(lsn.file, c.next_file);
		if (c.next_file == 2) {
			EXPECT_EQ(u32le(read_file(home.file(log_name(2))), 16),
			    16u);
		}
	}
}

TEST(LogFile, NamesInTheLogDirectory)
{
	TempDir home;
	{
		Captured cap;
		Env dbenv(&cap);
		ASSERT_EQ(open_log_env(dbenv, home, 0, 0, PRIV), 0);
		DB_LSN lsn;
		ASSERT_EQ(put(dbenv, body(50), &lsn), 0);
		ASSERT_EQ(dbenv.close(), 0);
	}
	// The old five-digit name is still read, other "log." names ignored.
	std::filesystem::rename(home.file(log_name(1)), home.file("log.00001"));
	write_file(home.file("log.12a"), "not a log file");
	write_file(home.file("log."), "nor this");

	Captured cap;
	Env dbenv(&cap);
	ASSERT_EQ(open_log_env(dbenv, home, 0, 0, PRIV), 0) << cap.all_errors();
	Cursor c(dbenv);
	DB_LSN lsn;
	std::string got;
	ASSERT_EQ(c.step(DB_FIRST, &lsn, &got), 0) << cap.all_errors();
	EXPECT_TRUE(lsn_eq(lsn, 1, 28));
	EXPECT_EQ(got, body(50));

	char name[64];
	EXPECT_EQ(dbenv->log_file(dbenv.get(), &lsn, name, sizeof(name)), 0);
	EXPECT_NE(std::string(name).find("log.0000000001"), std::string::npos);
	size_t need = strlen(name) + 1;
	EXPECT_EQ(dbenv->log_file(dbenv.get(), &lsn, name, need - 1), EINVAL);
	EXPECT_STREQ(name, "");
}

// The log directory is checked at open, by the process that creates the
// environment (whose failed creation panics what it made) and by one that
// joins it: a missing one, or a file in its place, is an error naming it;
// an existing one is used.
TEST(LogFile, LogDirectoryCheckedAtOpen)
{
	struct {
		const char *what;
		const char *dir;
		bool join;
		int ret;
	} cases[] = {
		{ "create, missing", "nosuch", false, DB_RUNRECOVERY },
		{ "join, missing", "nosuch", true, ENOENT },
		{ "join, a file", "afile", true, ENOTDIR },
		{ "join, present", "logs", true, 0 },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		TempDir home;
		write_file(home.file("afile"), "x");
		ASSERT_EQ(mkdir(home.file("logs").c_str(), 0700), 0);
		Captured cap0;
		Env creator(&cap0);
		if (c.join) {
			ASSERT_EQ(creator->set_lg_dir(creator.get(), "logs"), 0);
			ASSERT_EQ(open_log_env(creator, home), 0)
			    << cap0.all_errors();
		}
		Captured cap;
		Env dbenv(&cap);
		ASSERT_EQ(dbenv->set_lg_dir(dbenv.get(), c.dir), 0);
		EXPECT_EQ(open_log_env(dbenv, home), c.ret) << cap.all_errors();
		if (c.ret != 0) {
			EXPECT_TRUE(cap.has_error("log directory " +
			    home.file(c.dir))) << cap.all_errors();
			continue;
		}
		DB_LSN lsn;
		EXPECT_EQ(put(dbenv, body(10), &lsn, DB_FLUSH), 0)
		    << cap.all_errors();
		EXPECT_TRUE(envtest::exists(home.file("logs/" + log_name(1))));
	}
}

// A crash in the middle of an append leaves a partial record after the
// last complete one: the end of the log is found before it, the stale
// bytes are cleared, and appends continue there.
TEST(LogFile, EndOfLogAfterTornAppend)
{
	struct {
		const char *what;
		uint32_t len;		/* torn header's length field */
		size_t body_bytes;	/* garbage bytes written after it */
	} cases[] = {
		{ "header only", 500, 0 },
		{ "half a body", 500, 200 },
		{ "absurd length", 0x7fffffff, 16 },
		{ "length shorter than a header", 5, 16 },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		TempDir home;
		DB_LSN a, b;
		{
			Captured cap;
			Env dbenv(&cap);
			ASSERT_EQ(open_log_env(dbenv, home, 0, 0, PRIV), 0);
			ASSERT_EQ(put(dbenv, body(40, 1), &a), 0);
			ASSERT_EQ(put(dbenv, body(70, 2), &b), 0);
			ASSERT_EQ(dbenv.close(), 0);
		}
		std::string f = read_file(home.file(log_name(1)));
		size_t end = b.offset + 12 + 70;
		put_u32le(f, end, b.offset);
		put_u32le(f, end + 4, c.len);
		put_u32le(f, end + 8, 0x5a5a5a5a);
		for (size_t i = 0; i < c.body_bytes; ++i)
			f[end + 12 + i] = (char)(0xa5 ^ i);
		write_file(home.file(log_name(1)), f);

		Captured cap;
		Env dbenv(&cap);
		ASSERT_EQ(open_log_env(dbenv, home, 0, 0, PRIV), 0)
		    << cap.all_errors();
		DB_LSN n;
		ASSERT_EQ(put(dbenv, body(10, 3), &n, DB_FLUSH), 0);
		EXPECT_TRUE(lsn_eq(n, 1, (uint32_t)end));
		Cursor cur(dbenv);
		std::vector<uint32_t> seen;
		DB_LSN l;
		std::string got;
		int ret;
		while ((ret = cur.step(DB_NEXT, &l, &got)) == 0)
			seen.push_back(l.offset);
		EXPECT_EQ(ret, DB_NOTFOUND) << cap.all_errors();
		EXPECT_EQ(seen, (std::vector<uint32_t>{ a.offset, b.offset,
		    n.offset }));
		EXPECT_FALSE(PANIC_ISSET(dbenv.env()));
	}
}

// In an encrypted log (48-byte headers, keyed checksums) a damaged record
// with sound records after it is an error and the file stays as it was;
// a damaged last record is the end of the log.
TEST(LogFile, DamageInAnEncryptedLog)
{
	struct {
		const char *what;
		size_t rec;		/* the record damaged */
		bool error;
	} cases[] = {
		{ "a middle record", 10, true },
		{ "the last record", 19, false },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		TempDir home;
		std::vector<DB_LSN> lsns;
		{
			Captured cap;
			Env dbenv(&cap);
			ASSERT_EQ(dbenv->set_encrypt(dbenv.get(), "secret",
			    DB_ENCRYPT_AES), 0);
			ASSERT_EQ(open_log_env(dbenv, home, 0, 0, PRIV), 0);
			for (uint32_t i = 0; i < 20; i++) {
				DB_LSN lsn;
				ASSERT_EQ(put(dbenv, body(100, i), &lsn), 0);
				lsns.push_back(lsn);
			}
			ASSERT_EQ(dbenv.close(), 0);
		}
		std::string f = read_file(home.file(log_name(1)));
		f[lsns[c.rec].offset + 48 + 20] ^= 1;
		write_file(home.file(log_name(1)), f);

		Captured cap;
		Env dbenv(&cap);
		ASSERT_EQ(dbenv->set_encrypt(dbenv.get(), "secret",
		    DB_ENCRYPT_AES), 0);
		int ret = open_log_env(dbenv, home, 0, 0, PRIV);
		if (c.error) {
			EXPECT_NE(ret, 0);
			EXPECT_TRUE(cap.has_error("valid records follow from LSN"))
			    << cap.all_errors();
			EXPECT_TRUE(read_file(home.file(log_name(1))) == f);
			continue;
		}
		ASSERT_EQ(ret, 0) << cap.all_errors();
		DB_LSN n;
		ASSERT_EQ(put(dbenv, body(10, 99), &n, DB_FLUSH), 0);
		EXPECT_TRUE(lsn_eq(n, 1, lsns[c.rec].offset));
	}
}

// A zero-filled last file (created but never written) is not the end.
TEST(LogFile, ZeroFilledLastFileIsSkipped)
{
	const uint32_t L = 8192;
	TempDir home;
	DB_LSN last;
	{
		Captured cap;
		Env dbenv(&cap);
		ASSERT_EQ(open_log_env(dbenv, home, L, 0, PRIV), 0);
		do
			ASSERT_EQ(put(dbenv, body(1000), &last), 0);
		while (last.file < 3);
		ASSERT_EQ(dbenv.close(), 0);
	}
	write_file(home.file(log_name(4)), std::string(L, '\0'));
	Captured cap;
	Env dbenv(&cap);
	ASSERT_EQ(open_log_env(dbenv, home, L, 0, PRIV), 0) << cap.all_errors();
	DB_LSN n;
	ASSERT_EQ(put(dbenv, body(100, 9), &n, DB_FLUSH), 0);
	EXPECT_TRUE(lsn_eq(n, 3, last.offset + 12 + 1000));
}

TEST(LogFile, TruncateAfterARecord)
{
	const uint32_t L = 8192;
	TempDir home;
	Captured cap;
	Env dbenv(&cap);
	ASSERT_EQ(open_log_env(dbenv, home, L, 0, PRIV), 0);
	std::vector<DB_LSN> lsns;
	DB_LSN l;
	do {
		ASSERT_EQ(put(dbenv, body(188), &l), 0);
		lsns.push_back(l);
	} while (l.file < 4);
	ASSERT_EQ(dbenv->log_flush(dbenv.get(), NULL), 0);

	DB_LSN target = { 0, 0 };
	for (auto &x : lsns)
		if (x.file == 2 && x.offset > 1000) {
			target = x;
			break;
		}
	ASSERT_EQ(target.file, 2u);
	uint64_t size2 = std::filesystem::file_size(home.file(log_name(2)));
	DB_LSN trunc;
	ASSERT_EQ(__log_truncate_to_lsn(dbenv.env(), &target, NULL, &trunc),
	    0) << cap.all_errors();
	EXPECT_TRUE(lsn_eq(trunc, 2, target.offset + 200));
	EXPECT_FALSE(envtest::exists(home.file(log_name(3))));
	EXPECT_FALSE(envtest::exists(home.file(log_name(4))));
	std::string f2 = read_file(home.file(log_name(2)));
	EXPECT_EQ(f2.size(), size2);
	EXPECT_EQ(f2.find_first_not_of('\0', target.offset + 200),
	    std::string::npos);

	ASSERT_EQ(put(dbenv, body(20, 5), &l, DB_FLUSH), 0);
	EXPECT_TRUE(lsn_eq(l, 2, target.offset + 200));
	Cursor c(dbenv);
	std::string got;
	ASSERT_EQ(c.step(DB_LAST, &l, &got), 0);
	EXPECT_EQ(got, body(20, 5));
	ASSERT_EQ(c.step(DB_PREV, &l, &got), 0);
	EXPECT_TRUE(lsn_eq(l, target.file, target.offset));
}

} // namespace
