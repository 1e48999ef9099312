// Statistics printing: the line formatters and DB_ENV->stat_print.
#include "env_test_util.h"
#include "env/env_int.h"

#include <functional>

using namespace envtest;

namespace {

// The handle is created but not opened here, because the formatters need only its message
// callback. cap_ is declared before dbenv_ so that it exists when the handle is given its address
// and still exists when the handle is closed on destruction.
class Lines : public ::testing::Test {
protected:
	Lines() : dbenv_(&cap_) {}
	ENV *env() { return dbenv_.env(); }
	// Needs at least one captured message, since back() on an empty vector is undefined. Call it
	// only after something has printed.
	std::string last() { return cap_.messages.back(); }

	Captured cap_;
	Env dbenv_;
};

TEST_F(Lines, Counts)
{
	// Ten million is the switch point: 9999999 prints in full, while 10000000 becomes 10M with the
	// exact count in parentheses after the label.
	struct { unsigned long v; const char *want; } cases[] = {
		{ 0, "0\tlabel" },
		{ 9999999, "9999999\tlabel" },
		{ 10000000, "10M\tlabel (10000000)" },
		{ 12345678, "12M\tlabel (12345678)" },
	};
	for (auto &c : cases) {
		__db_dl(env(), "label", c.v);
		EXPECT_EQ(last(), c.want);
	}
}

TEST_F(Lines, CountsWithPercent)
{
	// 12600000 comes out as 13M, so millions are rounded to nearest and not cut off. The
	// percentage takes the place of the exact count after the label, and a null tag leaves the
	// bare percentage.
	__db_dl_with_percent(env(), "label", 12600000, 50, nullptr);
	EXPECT_EQ(last(), "13M\tlabel (50%)");
	__db_dl_with_percent(env(), "label", 42, 7, "hit");
	EXPECT_EQ(last(), "42\tlabel (7% hit)");
}

TEST_F(Lines, Sizes)
{
	// Arguments are gigabytes, megabytes and bytes. Excess carries upward, so 1024 megabytes print
	// as 1GB, and 3149824 bytes are 3 * 1048576 + 4096, or 3MB 4KB. Units that are zero are left
	// out, but a size of zero in total still prints 0.
	struct { uint32_t g, m, b; const char *want; } cases[] = {
		{ 0, 0, 0, "0\tSize" },
		{ 1, 0, 0, "1GB\tSize" },
		{ 0, 1024, 0, "1GB\tSize" },
		{ 0, 0, 3149824, "3MB 4KB\tSize" },
		{ 0, 0, 1025, "1KB 1B\tSize" },
		{ 2, 3, 5, "2GB 3MB 5B\tSize" },
	};
	for (auto &c : cases) {
		__db_dl_size(env(), "Size", c.g, c.m, c.b);
		EXPECT_EQ(last(), c.want);
	}
}

// A statistics record printed from its row table: each kind of line, the
// member widths it reads, and the percentage of a pair.
TEST_F(Lines, RowTables)
{
	// The members differ in width and signedness on purpose: a printer that read a wrong width or
	// offset would give a wrong number. Several rows read the same member in different ways, as
	// 0x1a does in hex and, as 032, in octal.
	struct Rec {
		uint8_t u8;
		uint16_t u16;
		uint32_t u32;
		uint64_t u64;
		DB_LSN lsn;
		uint32_t mb, bytes;
		uint64_t waits, nowaits;
		uint32_t fsize, ksize, bsize;
		int32_t neg;
		int16_t neg16;
	} r = { 7, 65535, 0x1a, 12345678, { 3, 4096 }, 5, 1025, 1, 3,
	    10485760, 3072, 1000, -1, -300 };
	// Rows built with ROW2 combine two members. WAITS shows the first as a share of the sum, so 1
	// and 3 give 25%, and u8 paired with itself gives 50%. INT reads the member as signed at its
	// own width, so the 16-bit 65535 prints as -1.
	const DB_STAT_ROW rows[] = {
		DB_STAT_ROW_OF(NUM, Rec, u8, "u8"),
		DB_STAT_ROW_OF(NUM, Rec, u16, "u16"),
		DB_STAT_ROW_OF(HEX, Rec, u32, "hex"),
		DB_STAT_ROW_OF(OCT, Rec, u32, "oct"),
		DB_STAT_ROW_OF(DL, Rec, u64, "count"),
		DB_STAT_ROW_OF(LSN, Rec, lsn, "lsn"),
		DB_STAT_ROW_OF(SIZE, Rec, u64, "size"),
		DB_STAT_ROW2_OF(MB, Rec, mb, bytes, "mb"),
		DB_STAT_ROW2_OF(WAITS, Rec, waits, nowaits, "waits"),
		DB_STAT_ROW2_OF(WAITS, Rec, u8, u8, "half"),
		DB_STAT_ROW_OF(FILESIZE, Rec, fsize, "file"),
		DB_STAT_ROW_OF(FILESIZE, Rec, ksize, "file"),
		DB_STAT_ROW_OF(FILESIZE, Rec, bsize, "file"),
		DB_STAT_ROW_OF(INT, Rec, neg, "int"),
		DB_STAT_ROW_OF(INT, Rec, neg16, "int16"),
		DB_STAT_ROW_OF(INT, Rec, u16, "u16 signed"),
	};
	// One entry for each row, in the same order. The size line is 12345678 = 11 * 1048576 + 792 *
	// 1024 + 334. FILESIZE shortens 10485760 to 10Mb and 3072 to 3Kb, but prints 1000 as it is.
	const char *want[] = {
		"7\tu8", "65535\tu16", "0x1a\thex", "032\toct",
		"12M\tcount (12345678)", "3/4096\tlsn", "11MB 792KB 334B\tsize",
		"5MB 1KB 1B\tmb", "1\twaits (25%)", "7\thalf (50%)",
		"10Mb\tfile", "3Kb\tfile", "1000\tfile", "-1\tint",
		"-300\tint16", "-1\tu16 signed",
	};
	// Remembers where this test's output starts, so that earlier messages do not shift the
	// comparison.
	size_t before = cap_.messages.size();
	__db_stat_print_rows(env(), &r, rows, DB_STAT_NROWS(rows));
	// Must be an ASSERT: the loop below indexes one message per row and would run past the end if
	// fewer were printed.
	ASSERT_EQ(cap_.messages.size() - before, DB_STAT_NROWS(rows));
	for (size_t i = 0; i < DB_STAT_NROWS(rows); ++i)
		EXPECT_EQ(cap_.messages[before + i], want[i]) << i;
}

// Rows with a when mask print only when the printer's mask shares one of
// their bits; rows without one always print, and the plain printer prints
// every row.
TEST_F(Lines, RowTablesSelectRowsByWhen)
{
	struct Rec {
		uint32_t a, b, c;
	} r = { 1, 2, 3 };
	// The masks are 0x1, none, 0x2 and 0x3. With a printer mask of 0x2, the first row drops out
	// (0x1 & 0x2 is 0) and the last stays (0x3 & 0x2 is 0x2).
	const DB_STAT_ROW rows[] = {
		DB_STAT_ROW_IF(NUM, Rec, a, "first kind", 0x1),
		DB_STAT_ROW_OF(NUM, Rec, b, "always"),
		DB_STAT_ROW_IF(NUM, Rec, c, "second kind", 0x2),
		DB_STAT_ROW_IF(NUM, Rec, a, "either kind", 0x3),
	};
	// The 0x4 case shares no bit with the table, which leaves just the row without a mask. For the
	// plain printer the when value is not passed on and serves only as the failure label.
	const struct {
		bool plain;
		uint32_t when;
		std::vector<std::string> want;
	} cases[] = {
		{ false, 0x1, { "1\tfirst kind", "2\talways", "1\teither kind" } },
		{ false, 0x2, { "2\talways", "3\tsecond kind", "1\teither kind" } },
		{ false, 0x4, { "2\talways" } },
		{ true, 0, { "1\tfirst kind", "2\talways", "3\tsecond kind",
		    "1\teither kind" } },
	};
	for (const auto &c : cases) {
		// The whole message list is compared below, so output of the previous case has to go
		// first.
		cap_.messages.clear();
		if (c.plain)
			__db_stat_print_rows(env(), &r, rows,
			    DB_STAT_NROWS(rows));
		else
			__db_stat_print_rows_when(env(), &r, rows,
			    DB_STAT_NROWS(rows), c.when);
		EXPECT_EQ(cap_.messages, c.want) << c.when;
	}
}

TEST_F(Lines, FileIdsAndNames)
{
	// Filling each byte with its own index shows both order and format: bytes print in hex without
	// leading zeros, so index 16 appears as 10.
	uint8_t id[DB_FILE_ID_LEN];
	for (int i = 0; i < DB_FILE_ID_LEN; ++i)
		id[i] = (uint8_t)i;
	__db_fileid_print(env(), id, "\tID");
	EXPECT_EQ(last(), "0 1 2 3 4 5 6 7 8 9 a b c d e f 10 11 12 13\tID");
	__db_fileid_print(env(), nullptr, "\tID");
	EXPECT_EQ(last(), "!Set\tID");

	// Numbers without a name, such as region type 7 or thread state 0, give a fallback string.
	EXPECT_STREQ(__env_region_type_name(6), "Transaction");
	EXPECT_STREQ(__env_region_type_name(7), "Unknown");
	EXPECT_STREQ(__env_thread_state_name(4), "blocked and dead");
	EXPECT_STREQ(__env_thread_state_name(0), "unknown");
}

// The members are destroyed in reverse order: the handle closes first, while its capture and its
// home directory still exist.
class StatPrint : public ::testing::Test {
protected:
	// Settings that must precede the open, such as the thread count, are made by a test before it
	// calls this. It returns void because ASSERT_EQ leaves the function with a plain return.
	void open(uint32_t extra = 0)
	{
		ASSERT_EQ(dbenv_->open(dbenv_.get(), home_.path().c_str(),
		    DB_CREATE | DB_INIT_MPOOL | extra, 0), 0)
		    << cap_.all_errors();
	}
	// A message shorter than the prefix compares unequal, so no length check is needed.
	bool line_starts(const std::string &prefix)
	{
		for (auto &m : cap_.messages)
			if (m.compare(0, prefix.size(), prefix) == 0)
				return true;
		return false;
	}

	TempDir home_;
	Captured cap_;
	Env dbenv_{ &cap_ };
};

TEST_F(StatPrint, Refusals)
{
	EXPECT_EQ(dbenv_->stat_print(dbenv_.get(), 0), EINVAL);
	EXPECT_TRUE(cap_.has_error("DB_ENV->stat_print: method not permitted "
	    "before handle's open method"));
	open();
	EXPECT_EQ(dbenv_->stat_print(dbenv_.get(), 0x8), EINVAL);
	EXPECT_TRUE(cap_.has_error(
	    "illegal flag specified to DB_ENV->stat_print"));
}

TEST_F(StatPrint, Summary)
{
	open();
	ASSERT_EQ(dbenv_->stat_print(dbenv_.get(), 0), 0) << cap_.all_errors();
	ASSERT_FALSE(cap_.messages.empty());
	// The time itself changes with each run, so only the label is looked for.
	EXPECT_NE(cap_.messages[0].find("\tLocal time"), std::string::npos);
	EXPECT_TRUE(cap_.has_message("0x120897\tMagic number"));
	EXPECT_TRUE(cap_.has_message("0\tPanic value"));
	EXPECT_TRUE(cap_.has_message("4.8.26\tEnvironment version"));
	EXPECT_TRUE(cap_.has_message("16\tLog version"));
	EXPECT_TRUE(cap_.has_message("1\tReferences"));
	EXPECT_FALSE(cap_.has_message(
	    "Default database environment information:"));
}

TEST_F(StatPrint, Everything)
{
	ASSERT_EQ(dbenv_->add_data_dir(dbenv_.get(), "d1"), 0);
	ASSERT_EQ(dbenv_->add_data_dir(dbenv_.get(), "d2"), 0);
	ASSERT_EQ(dbenv_->set_thread_count(dbenv_.get(), 8), 0);
	// Only DB_CREATE and DB_INIT_MPOOL are passed here, although the open flags line checked below
	// lists four names.
	open();
	ASSERT_EQ(dbenv_->stat_print(dbenv_.get(), DB_STAT_EVERYTHING), 0)
	    << cap_.all_errors();
	EXPECT_TRUE(cap_.has_message(
	    "=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-="));
	EXPECT_TRUE(cap_.has_message(
	    "Default database environment information:"));
	EXPECT_TRUE(cap_.has_message("d1\tData dird2\tData dir"));
	EXPECT_TRUE(cap_.has_message("!Set\tErrfile"));
	EXPECT_TRUE(cap_.has_message(" Set\tErrcall"));
	EXPECT_TRUE(cap_.has_message("-1\tShared memory key"));
	EXPECT_TRUE(cap_.has_message("0600\tMode"));
	EXPECT_TRUE(cap_.has_message("Primary REGINFO information:"));
	EXPECT_TRUE(cap_.has_message("Environment\tRegion type"));
	EXPECT_TRUE(cap_.has_message("Environment Region:"));
	EXPECT_TRUE(cap_.has_message("Mutex Region:"));
	// One bit may print several names, in table order.
	EXPECT_TRUE(cap_.has_message("DB_CREATE, DB_FORCE, DB_INIT_MPOOL, "
	    "DB_TXN_NOSYNC\tOpen flags"));
	EXPECT_TRUE(cap_.has_message("ENV_NO_OUTPUT_SET, ENV_OPEN_CALLED, "
	    "ENV_REF_COUNTED\tPrivate environment flags") ||
	    line_starts("ENV_OPEN_CALLED"));
	EXPECT_TRUE(cap_.has_message("Thread tracking information"));
	EXPECT_TRUE(cap_.has_message("37\tThread hash buckets"));
	// Builds the status line of the calling thread, which is expected to show as active because it
	// is inside stat_print while the table is printed.
	char buf[128];
	std::string me = std::string("\tprocess/thread ") +
	    dbenv_->thread_id_string(dbenv_.get(), getpid(),
	    (db_threadid_t)gettid(), buf) + ": active";
	EXPECT_TRUE(cap_.has_message(me)) << me;
}

// A thread's pinned pages are listed under its status block.
TEST_F(StatPrint, ThreadPins)
{
	DB_MPOOLFILE *mpf = nullptr;
	db_pgno_t pgno = 3;
	void *page = nullptr;

	// Without a thread count there would be no thread table to hold the pins, and it has to be set
	// before the open.
	ASSERT_EQ(dbenv_->set_thread_count(dbenv_.get(), 8), 0);
	open();
	ASSERT_EQ(dbenv_->memp_fcreate(dbenv_.get(), &mpf, 0), 0)
	    << cap_.all_errors();
	ASSERT_EQ(mpf->open(mpf, home_.file("pages").c_str(), DB_CREATE, 0600,
	    4096), 0) << cap_.all_errors();
	// The page stays pinned from this get until the put below, so the first stat_print must list
	// page 3 and the second must not.
	ASSERT_EQ(mpf->get(mpf, &pgno, nullptr, DB_MPOOL_CREATE, &page), 0)
	    << cap_.all_errors();
	ASSERT_EQ(dbenv_->stat_print(dbenv_.get(), 0), 0) << cap_.all_errors();
	EXPECT_TRUE(cap_.has_message("\t\tpins: 3"));
	ASSERT_EQ(mpf->put(mpf, page, DB_PRIORITY_UNCHANGED, 0), 0);
	// Drops the first report, whose pin line would otherwise make the check below fail.
	cap_.messages.clear();
	ASSERT_EQ(dbenv_->stat_print(dbenv_.get(), 0), 0);
	EXPECT_FALSE(cap_.has_message("\t\tpins: 3"));
	ASSERT_EQ(mpf->close(mpf, 0), 0);
}

} // namespace

namespace {

// Searches anywhere in a message, because summary lines start with a value and carry their label
// after it.
bool
has_line_with(const Captured &cap, const std::string &text)
{
	for (auto &m : cap.messages)
		if (m.find(text) != std::string::npos)
			return true;
	return false;
}

} // namespace

// Each subsystem's stat_print: its summary alone for the plain flags,
// summary and state with DB_STAT_EVERYTHING, state alone for a detail
// flag; an illegal flag or a subsystem the environment lacks is refused,
// and the thread is out of the environment after each call.
TEST_F(StatPrint, SubsystemPrintersShowTheirParts)
{
	open(DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_TXN);
	DB_ENV *e = dbenv_.get();
	using Print = std::function<int(uint32_t)>;
	// The summary and state texts are markers: each appears in just one of the two parts, so
	// finding or missing it tells which part was printed.
	struct {
		const char *what;
		Print print;
		const char *summary, *state;
		uint32_t detail;	/* prints the state alone; 0: none */
	} cases[] = {
	    { "log", [&](uint32_t f) { return e->log_stat_print(e, f); },
	      "Log magic number", "DB_LOG handle information:", 0 },
	    { "txn", [&](uint32_t f) { return e->txn_stat_print(e, f); },
	      "Number of transactions begun", "DB_TXNMGR handle information:",
	      0 },
	    { "lock", [&](uint32_t f) { return e->lock_stat_print(e, f); },
	      "Last allocated locker ID", "Lock region parameters:",
	      DB_STATS_LOCK_PARAMETERS },
	    { "mutex", [&](uint32_t f) { return e->mutex_stat_print(e, f); },
	      "Mutex region size", "DB_MUTEXREGION structure:", 0 },
	    { "memp", [&](uint32_t f) { return e->memp_stat_print(e, f); },
	      "Total cache size", "DB_MPOOL handle information:", 0 },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		// Cleared before each successful call, so that a marker left by an earlier call cannot
		// decide the next check.
		cap_.messages.clear();
		ASSERT_EQ(c.print(0), 0) << cap_.all_errors();
		EXPECT_TRUE(has_line_with(cap_, c.summary));
		EXPECT_FALSE(has_line_with(cap_, c.state));

		cap_.messages.clear();
		ASSERT_EQ(c.print(DB_STAT_EVERYTHING), 0) << cap_.all_errors();
		EXPECT_TRUE(has_line_with(cap_, c.summary));
		EXPECT_TRUE(has_line_with(cap_, c.state));

		if (c.detail != 0) {
			cap_.messages.clear();
			ASSERT_EQ(c.print(c.detail), 0) << cap_.all_errors();
			EXPECT_FALSE(has_line_with(cap_, c.summary));
			EXPECT_TRUE(has_line_with(cap_, c.state));
		}
		EXPECT_EQ(c.print(0x40000000), EINVAL);
	}
	// A call that was refused left nothing behind: the next one works.
	EXPECT_EQ(e->log_stat_print(e, 0), 0);
}

// The statistics of a subsystem the environment was not given.
TEST_F(StatPrint, MissingSubsystemIsRefused)
{
	// Opened with the cache alone, so the log and transaction calls must fail and leave the
	// caller's pointers null, while memp_stat succeeds.
	open();
	DB_ENV *e = dbenv_.get();
	DB_LOG_STAT *lsp = nullptr;
	DB_TXN_STAT *tsp = nullptr;
	EXPECT_NE(e->log_stat(e, &lsp, 0), 0);
	EXPECT_NE(e->log_stat_print(e, 0), 0);
	EXPECT_NE(e->txn_stat(e, &tsp, 0), 0);
	EXPECT_NE(e->txn_stat_print(e, 0), 0);
	EXPECT_EQ(lsp, nullptr);
	EXPECT_EQ(tsp, nullptr);
	DB_MPOOL_STAT *msp = nullptr;
	ASSERT_EQ(e->memp_stat(e, &msp, NULL, 0), 0) << cap_.all_errors();
	EXPECT_NE(msp, nullptr);
	// The statistics come back in allocated memory that the caller has to free.
	free(msp);
}

// The handle dumps of DB_STAT_EVERYTHING: each setting and handle on its
// line as its kind shows it (strings, set or not, counts, modes).
TEST_F(StatPrint, HandleDumpLines)
{
	// The settings and the log directory are in place before the open, which starts the log
	// subsystem. The lock limit is dumped as a setting even though locking is not opened.
	ASSERT_EQ(dbenv_->set_lg_dir(dbenv_.get(), "logs"), 0);
	ASSERT_EQ(dbenv_->set_lk_max_locks(dbenv_.get(), 1234), 0);
	ASSERT_EQ(dbenv_->set_lg_filemode(dbenv_.get(), 0640), 0);
	ASSERT_EQ(mkdir((home_.path() + "/logs").c_str(), 0700), 0);
	open(DB_INIT_LOG);
	ASSERT_EQ(dbenv_->stat_print(dbenv_.get(), DB_STAT_EVERYTHING), 0)
	    << cap_.all_errors();
	// Set values print as " Set", with a leading space that lines them up with "!Set". The
	// transaction handle is unset because only the cache and the log were asked for.
	for (const char *line : {
	    "logs\tLog dir", "!Set\tErrpfx",
	    "!Set\tMalloc", "1234\tLock max", "0640\tLog file mode",
	    "!Set\tPassword", " Set\tLog handle", " Set\tCache handle",
	    "!Set\tTxn handle", "0\tTest abort",
	    "!Set\tExternal recovery table" })
		EXPECT_TRUE(cap_.has_message(line)) << line;
}
