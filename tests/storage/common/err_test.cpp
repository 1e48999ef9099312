/*
 * Error texts, error and message routing, the message buffer, the panic
 * state and the misuse printers.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <functional>
#include <thread>

#include "test_env.h"

namespace {

// Codes fall into named engine codes, system errno values and everything else. The table probes
// the edges: -31000 and -30970 lie one step outside the lowest and highest engine codes listed
// here, so both must give the unknown text, and so must -1 and 99999.
TEST(DbStrerror, Texts)
{
	const struct {
		int code;
		// Holding a std::string copies the strerror result at once, since a later strerror call
		// may overwrite its buffer. It also makes EXPECT_EQ compare characters instead of
		// pointers.
		std::string text;
	} cases[] = {
		{ 0, "Successful return: 0" },
		{ -30999, "DB_BUFFER_SMALL: User memory too small for return value" },
		{ -30988, "DB_NOTFOUND: No matching key/data pair found" },
		{ -30978, "DB_REP_LOCKOUT: Waiting for replication recovery to complete" },
		{ -30974, "DB_RUNRECOVERY: Fatal error, run database recovery" },
		{ -30971, "DB_VERSION_MISMATCH: Database environment version mismatch" },
		{ -31000, "Unknown error: -31000" },
		{ -30970, "Unknown error: -30970" },
		{ -1, "Unknown error: -1" },
		{ 2, strerror(2) },
		{ ENOSPC, strerror(ENOSPC) },
		{ 99999, "Unknown error: 99999" },
	};
	for (const auto &c : cases)
		EXPECT_EQ(db_strerror(c.code), c.text) << c.code;
}

TEST(DbStrerror, EveryEngineCodeStartsWithItsName)
{
	const struct {
		int code;
		const char *name;
	} names[] = {
		{ DB_BUFFER_SMALL, "DB_BUFFER_SMALL: " },
		{ DB_KEYEXIST, "DB_KEYEXIST: " },
		{ DB_LOCK_NOTGRANTED, "DB_LOCK_NOTGRANTED: " },
		{ DB_PAGE_NOTFOUND, "DB_PAGE_NOTFOUND: " },
		{ DB_REP_UNAVAIL, "DB_REP_UNAVAIL: " },
		{ DB_SECONDARY_BAD, "DB_SECONDARY_BAD: " },
		{ DB_VERIFY_BAD, "DB_VERIFY_BAD: " },
	};
	// The compared prefix includes the colon and space, so a longer name that merely begins with
	// the expected one would not match.
	for (const auto &n : names)
		EXPECT_EQ(strncmp(db_strerror(n.code), n.name, strlen(n.name)),
		    0) << db_strerror(n.code);
}

TEST(DbStrerror, UnknownTextIsPerThread)
{
	// The pointer is kept, not copied, while another thread formats its own unknown code. With one
	// shared buffer it would read -50000 afterwards.
	const char *mine = db_strerror(-40000);
	std::string other;
	// The text is copied inside the thread, because storage tied to that thread may not outlive
	// it. The join must come before either text is checked.
	std::thread t([&] { other = db_strerror(-50000); });
	t.join();
	EXPECT_STREQ(mine, "Unknown error: -40000");
	EXPECT_EQ(other, "Unknown error: -50000");
}

/* Formatting of one error line on the stream and on the callback. */
enum Kind { ERR, ERRX, ERR_SYSTEM };

// Passes one string argument whatever the format. A format with no conversion, such as an empty
// one or "PANIC", ignores the surplus argument, so one table can serve all three calls. ERRX takes
// no code and drops it.
void
report(TestEnv &t, Kind kind, int code, const char *fmt, const char *arg)
{
	switch (kind) {
	case ERR:
		__db_err(&t.env, code, fmt, arg);
		break;
	case ERRX:
		__db_errx(&t.env, fmt, arg);
		break;
	case ERR_SYSTEM:
		__db_err_system(&t.env, code, fmt, arg);
		break;
	}
}

// The stream line carries the prefix and a newline; the callback line has neither, because the
// prefix reaches the callback as a separate argument. They also differ for an empty format: the
// stream drops the separator before the error text, while the callback line keeps it and starts
// with ": ".
TEST(DbErr, LineFormats)
{
	const std::string nf = "DB_NOTFOUND: No matching key/data pair found";
	const struct {
		const char *pfx;
		Kind kind;
		int code;
		const char *fmt;
		std::string stream;	/* What the error stream gets. */
		std::string callback;	/* The line the callback gets. */
	} cases[] = {
		{ "app", ERR, -30988, "open %s", "app: open x: " + nf + "\n",
		    "open x: " + nf },
		{ nullptr, ERR, -30988, "open %s", "open x: " + nf + "\n",
		    "open x: " + nf },
		{ "app", ERR, -30988, "", "app: " + nf + "\n", ": " + nf },
		{ nullptr, ERR, -30988, "", nf + "\n", ": " + nf },
		{ "app", ERRX, 0, "open %s", "app: open x\n", "open x" },
		{ "app", ERRX, 0, "", "app\n", "" },
		{ nullptr, ERRX, 0, "", "\n", "" },
		{ "app", ERR, ENOSPC, "PANIC",
		    std::string("app: PANIC: ") + strerror(ENOSPC) + "\n",
		    std::string("PANIC: ") + strerror(ENOSPC) },
		{ nullptr, ERR_SYSTEM, ENOENT, "open %s",
		    std::string("open x: ") + strerror(ENOENT) + "\n",
		    std::string("open x: ") + strerror(ENOENT) },
	};
	for (const auto &c : cases) {
		// A fresh environment per row keeps the recorded calls of one row out of the next.
		TestEnv t;
		t.set_errfile();
		t.set_errcall();
		t.dbenv.errpfx = c.pfx;
		report(t, c.kind, c.code, c.fmt, "x");
		EXPECT_EQ(t.errfile_text(), c.stream) << c.fmt;
		ASSERT_EQ(t.rec.errcalls.size(), 1u);
		// A null prefix is expected in the recording as the text "(null)".
		EXPECT_EQ(t.rec.errcalls[0].first, c.pfx ? c.pfx : "(null)");
		EXPECT_EQ(t.rec.errcalls[0].second, c.callback) << c.fmt;
	}
}

/* Which channels an internal error reaches. */
TEST(DbErr, Routing)
{
	const struct {
		bool callback, file, output_flag;
		bool to_callback, to_file, to_stderr;
	} cases[] = {
		/* Nothing configured: standard error. */
		{ false, false, true, false, false, true },
		/* A callback only: the callback alone. */
		{ true, false, false, true, false, false },
		/* A stream only. */
		{ false, true, false, false, true, false },
		/* Both. */
		{ true, true, false, true, true, false },
		/* A callback set and then cleared: nowhere. */
		{ false, false, false, false, false, false },
	};
	for (const auto &c : cases) {
		TestEnv t;
		if (c.callback)
			t.set_errcall();
		if (c.file)
			t.set_errfile();
		// Runs after the setters and decides the case with no channel: while ENV_NO_OUTPUT_SET is
		// still on, the message falls back to standard error; once it is off, the message goes
		// nowhere. The last row reaches that state by clearing the flag alone, without setting a
		// callback first.
		if (!c.output_flag)
			F_CLR(&t.env, ENV_NO_OUTPUT_SET);
		testing::internal::CaptureStderr();
		__db_errx(&t.env, "msg");
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(!t.rec.errcalls.empty(), c.to_callback);
		if (c.file) {
			EXPECT_EQ(t.errfile_text(), c.to_file ? "msg\n" : "");
		}
		EXPECT_EQ(err, c.to_stderr ? "msg\n" : "");
	}
}

// Without an environment there is no callback, stream or prefix to consult, so the formatted line
// and error text go straight to standard error.
TEST(DbErr, NullEnvWritesToStandardError)
{
	testing::internal::CaptureStderr();
	__db_err(nullptr, DB_KEYEXIST, "put %d", 7);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	    "put 7: DB_KEYEXIST: Key/data pair already exists\n");
}

// The callback line holds at most 2047 characters. A 3000 character message is cut there and loses
// its error text, and 2040 characters without a code pass whole. With the code added, the line
// would be longer than 2047, so only ": DB_NO" of the suffix survives.
TEST(DbErr, CallbackLineIsCutToFit)
{
	TestEnv t;
	t.set_errcall();
	std::string big(3000, 'm');
	__db_err(&t.env, DB_NOTFOUND, "%s", big.c_str());
	// The temporary string from substr lives until the end of the full expression, so its c_str
	// stays valid for the whole call.
	__db_errx(&t.env, "%s", big.substr(0, 2040).c_str());
	__db_err(&t.env, DB_NOTFOUND, "%s", big.substr(0, 2040).c_str());
	ASSERT_EQ(t.rec.errcalls.size(), 3u);
	EXPECT_EQ(t.rec.errcalls[0].second, big.substr(0, 2047));
	EXPECT_EQ(t.rec.errcalls[1].second, big.substr(0, 2040));
	EXPECT_EQ(t.rec.errcalls[2].second,
	    (big.substr(0, 2040) + ": DB_NOTFOUND").substr(0, 2047));
}

TEST(DbMsg, Routing)
{
	const struct {
		bool callback, file;
		bool to_callback, to_file, to_stdout;
	} cases[] = {
		{ false, false, false, false, true },
		{ true, false, true, false, false },
		{ false, true, false, true, false },
		{ true, true, true, true, false },
	};
	for (const auto &c : cases) {
		TestEnv t;
		// Messages, unlike errors, carry no prefix; if this one leaked into a line, the exact
		// comparisons below would fail.
		t.dbenv.errpfx = "never";
		if (c.callback)
			t.set_msgcall();
		if (c.file)
			t.set_msgfile();
		testing::internal::CaptureStdout();
		__db_msg(&t.env, "%d items", 3);
		// Capture ends before the first expectation, since gtest prints its failures on standard
		// output and they would otherwise be swallowed.
		std::string out = testing::internal::GetCapturedStdout();
		EXPECT_EQ(t.rec.msgcalls.size(), c.to_callback ? 1u : 0u);
		if (c.to_callback) {
			EXPECT_EQ(t.rec.msgcalls[0], "3 items");
		}
		if (c.file) {
			EXPECT_EQ(t.msgfile_text(), "3 items\n");
		}
		EXPECT_EQ(out, c.to_stdout ? "3 items\n" : "");
	}
}

TEST(DbMsgBuffer, GrowsAppendsAndFlushes)
{
	TestEnv t;
	t.set_msgcall();
	DB_MSG_BUFFER mb;
	DB_MSGBUF_INIT(&mb);

	__db_msgbuf_append(&t.env, &mb, "%s", "ab");
	// The first allocation is the length of the new text plus 256.
	EXPECT_EQ(mb.capacity, 2u + 256u);
	__db_msgbuf_append(&t.env, &mb, "%s", "cd");
	EXPECT_STREQ(mb.start, "abcd");
	// The end pointer stands on the terminating null, so its distance from the start is the text
	// length. The second append fits into 258 bytes and leaves the capacity alone.
	EXPECT_EQ(mb.end - mb.start, 4);
	EXPECT_EQ(mb.capacity, 258u);

	/* Growth keeps the text and adds the new length plus 256. */
	std::string big(300, 'z');
	// 4 + 300 characters exceed 258, so the buffer grows to 258 + 300 + 256 = 814.
	__db_msgbuf_append(&t.env, &mb, "%s", big.c_str());
	EXPECT_EQ(mb.capacity, 258u + 300u + 256u);
	EXPECT_EQ(std::string(mb.start), "abcd" + big);
	EXPECT_EQ(mb.end - mb.start, 304);

	// The whole text arrives as a single message, however many appends built it. The flush also
	// resets every field, so the buffer can be appended to again without another init, as the last
	// step does.
	DB_MSGBUF_FLUSH(&t.env, &mb);
	ASSERT_EQ(t.rec.msgcalls.size(), 1u);
	EXPECT_EQ(t.rec.msgcalls[0], "abcd" + big);
	EXPECT_EQ(mb.start, nullptr);
	EXPECT_EQ(mb.end, nullptr);
	EXPECT_EQ(mb.capacity, 0u);

	/* An empty buffer flushes nothing. */
	DB_MSGBUF_FLUSH(&t.env, &mb);
	EXPECT_EQ(t.rec.msgcalls.size(), 1u);

	/* One append is cut at 2047 characters. */
	std::string huge(5000, 'q');
	__db_msgbuf_append(&t.env, &mb, "%s", huge.c_str());
	EXPECT_EQ(mb.end - mb.start, 2047);
	DB_MSGBUF_FLUSH(&t.env, &mb);
}

// One __env_panic call sets the region's panic field, reports one error line, runs the panic
// callback and sends one event. The callbacks receive the original code, ENOSPC, while the caller
// gets DB_RUNRECOVERY.
TEST(EnvPanic, SetsTheStateAndTellsTheApplication)
{
	const struct {
		bool registry;
		uint32_t event;
	} cases[] = {
		{ false, DB_EVENT_ENV_PANIC },
		{ true, DB_EVENT_REGISTRY_PANIC },
	};
	for (const auto &c : cases) {
		TestEnv t;
		t.attach_region();
		t.set_errcall();
		t.set_paniccall();
		t.set_event_notify();
		// Must be set before the panic, because it selects which of the two events is sent.
		t.regenv.registry_panic = c.registry;

		EXPECT_FALSE(__env_panic_isset(&t.env));
		EXPECT_EQ(__env_panic(&t.env, ENOSPC), DB_RUNRECOVERY);
		EXPECT_EQ(t.regenv.panic, 1u);
		EXPECT_TRUE(__env_panic_isset(&t.env));
		ASSERT_EQ(t.rec.errcalls.size(), 1u);
		EXPECT_EQ(t.rec.errcalls[0].second,
		    std::string("PANIC: ") + strerror(ENOSPC));
		EXPECT_EQ(t.rec.paniccalls, std::vector<int>{ ENOSPC });
		ASSERT_EQ(t.rec.events.size(), 1u);
		EXPECT_EQ(t.rec.events[0].first, c.event);
		EXPECT_EQ(t.rec.events[0].second, ENOSPC);
	}
}

// The return value is DB_RUNRECOVERY even with nowhere to record the panic. With no region
// attached the state cannot stick, so the later entry check still lets the caller in.
TEST(EnvPanic, WithoutRegionOrEnvironment)
{
	EXPECT_EQ(__env_panic(nullptr, EIO), DB_RUNRECOVERY);
	EXPECT_FALSE(__env_panic_isset(nullptr));

	TestEnv t;
	t.set_errcall();
	EXPECT_EQ(__env_panic(&t.env, EIO), DB_RUNRECOVERY);
	EXPECT_FALSE(__env_panic_isset(&t.env));
	EXPECT_EQ(__env_panic_check(&t.env), 0);
}

/*
 * The entry check of a panicked environment: refused with DB_RUNRECOVERY,
 * except on a DB_NOPANIC handle; an event callback may change the code but
 * never into success.
 */
TEST(EnvPanic, EntryCheck)
{
	const struct {
		bool nopanic;
		bool store;
		int stored;
		int expect;
	} cases[] = {
		{ false, false, 0, DB_RUNRECOVERY },
		{ true, false, 0, 0 },
		{ false, true, 0, DB_RUNRECOVERY },
		{ false, true, EIO, EIO },
	};
	for (const auto &c : cases) {
		TestEnv t;
		t.attach_region();
		t.set_errcall();
		t.set_paniccall();
		t.set_event_notify();
		// The state is set directly instead of through __env_panic, so the recordings hold only
		// what the entry check itself reports.
		t.regenv.panic = 1;
		if (c.nopanic)
			F_SET(&t.dbenv, DB_ENV_NOPANIC);
		// These make the event callback supply a replacement code. EIO is returned in place of
		// DB_RUNRECOVERY, but a stored 0 is not accepted and DB_RUNRECOVERY stands.
		t.rec.event_store_set = c.store;
		t.rec.event_store = c.stored;

		EXPECT_EQ(__env_panic_check(&t.env), c.expect);
		if (c.nopanic) {
			EXPECT_TRUE(t.rec.errcalls.empty());
			continue;
		}
		ASSERT_EQ(t.rec.errcalls.size(), 1u);
		EXPECT_EQ(t.rec.errcalls[0].second,
		    "PANIC: fatal region error detected; run recovery");
		EXPECT_EQ(t.rec.paniccalls,
		    std::vector<int>{ DB_RUNRECOVERY });
		ASSERT_EQ(t.rec.events.size(), 1u);
		EXPECT_EQ(t.rec.events[0].first,
		    (uint32_t)DB_EVENT_ENV_PANIC);
		// Even in the rows that replace the code, the event itself arrives with DB_RUNRECOVERY.
		EXPECT_EQ(t.rec.events[0].second, DB_RUNRECOVERY);
	}
}

// DB_RET hides a return: a nonzero result leaves this function at once, so 12345 shows that the
// check gave 0 and control went on.
int
panic_check_caller(ENV *env)
{
	DB_RET(__env_panic_check(env));
	return (12345);
}

TEST(EnvPanic, PanicCheckMacroReturnsFromTheCaller)
{
	TestEnv t;
	t.attach_region();
	t.set_errcall();
	EXPECT_EQ(panic_check_caller(&t.env), 12345);
	t.regenv.panic = 1;
	EXPECT_EQ(panic_check_caller(&t.env), DB_RUNRECOVERY);
}

/* The misuse printers: message and code of each. */
TEST(MisusePrinters, MessagesAndCodes)
{
	DB_LSN lsn = { 3, 400 }, prev = { 2, 9000 };
	const struct {
		const char *what;
		// std::function lets captureless lambdas and the one that captures lsn and prev by
		// reference share a table. Those two locals must outlive the loop that makes the calls.
		std::function<int(ENV *)> call;
		int code;
		const char *msg;	/* nullptr: nothing reported */
		bool panics;
	} cases[] = {
		{ "flags ok", [](ENV *e) {
			return __db_flags_check(e, "DB->put", 0x5, 0xf); },
		    0, nullptr, false },
		{ "flags bad", [](ENV *e) {
			// 0x15 contains bit 0x10, which is outside the allowed mask 0xf; 0x5 in the row above
			// lies wholly inside it.
			return __db_flags_check(e, "DB->put", 0x15, 0xf); },
		    EINVAL, "illegal flag specified to DB->put", false },
		{ "conflict ok", [](ENV *e) {
			return __db_flags_conflict_check(e, "DB->get", 0x1,
			    0x1, 0x2); },
		    0, nullptr, false },
		{ "conflict", [](ENV *e) {
			// A conflict needs both bits: 0x3 holds 0x1 and 0x2, while the passing row holds only
			// 0x1.
			return __db_flags_conflict_check(e, "DB->get", 0x3,
			    0x1, 0x2); },
		    EINVAL, "illegal flag combination specified to DB->get",
		    false },
		{ "locking", [](ENV *e) {
			return __db_locking_required_error(e, "DBcursor->get"); },
		    EINVAL, "DBcursor->get: DB_READ_COMMITTED, "
		    "DB_READ_UNCOMMITTED and DB_RMW require locking", false },
		{ "page format", [](ENV *e) {
			return __db_page_format_error(e, 17); },
		    DB_RUNRECOVERY, "page 17: illegal page type or format",
		    true },
		{ "no txn", [](ENV *e) { return __db_no_txn_env_error(e); },
		    EINVAL, "DB environment not configured for transactions",
		    false },
		{ "too long", [](ENV *e) {
			return __db_record_too_long_error(e, 70, 64); },
		    EINVAL, "70 larger than database's maximum record length 64",
		    false },
		{ "replace", [](ENV *e) {
			return __db_replace_length_error(e, 5, 8); },
		    EINVAL, "Record length error: replacement length 5 differs "
		    "from replaced length 8", false },
		{ "lsn", [&](ENV *e) {
			return __db_lsn_sequence_error(e, &lsn, &prev); },
		    EINVAL, "Log sequence error: page LSN 3 400; previous LSN "
		    "2 9000", false },
		{ "readonly", [](ENV *e) {
			return __db_readonly_error(e, "DB->del"); },
		    EACCES, "DB->del: attempt to modify a read-only database",
		    false },
	};
	for (const auto &c : cases) {
		TestEnv t;
		// The region gives the page format row a place to record its panic, and lets the other
		// reporting rows prove that they leave it at 0.
		t.attach_region();
		t.set_errcall();
		EXPECT_EQ(c.call(&t.env), c.code) << c.what;
		if (c.msg == nullptr) {
			EXPECT_TRUE(t.rec.errcalls.empty()) << c.what;
			continue;
		}
		// Only the first line is compared and no exact count is required, because a printer that
		// panics can add a PANIC line after its own message.
		ASSERT_FALSE(t.rec.errcalls.empty()) << c.what;
		EXPECT_EQ(t.rec.errcalls[0].second, c.msg) << c.what;
		EXPECT_EQ(t.regenv.panic, c.panics ? 1u : 0u) << c.what;
	}
}

// Writes at most DB_THREADID_STRLEN bytes, terminator included, so the caller must provide a
// buffer of that size. Pid 41 and thread 7 give "41/7", which makes the expected message
// independent of the real process.
char *
fixed_thread_id(DB_ENV *, db_pid_t pid, db_threadid_t tid, char *buf)
{
	snprintf(buf, DB_THREADID_STRLEN, "%d/%u", pid, tid);
	return buf;
}

TEST(MisusePrinters, ThreadFailed)
{
	TestEnv t;
	t.set_errcall();
	t.dbenv.thread_id_string = fixed_thread_id;
	EXPECT_EQ(__db_thread_failed_error(&t.env, "holding a latch", 41, 7),
	    DB_RUNRECOVERY);
	ASSERT_EQ(t.rec.errcalls.size(), 1u);
	EXPECT_EQ(t.rec.errcalls[0].second,
	    "Thread/process 41/7 failed: holding a latch");
}

/* Reports that end the process. */
TEST(MisusePrintersDeathTest, EndTheProcess)
{
	// In this style the child runs the test binary afresh instead of carrying on from a fork,
	// which matters because threads may have been started earlier in the process.
	testing::FLAGS_gtest_death_test_style = "threadsafe";
	// The second argument is a regular expression searched for in the child's standard error, so
	// it need not cover the whole output, and a dot matches any character.
	EXPECT_DEATH(__db_assert(nullptr, "x != 0", "file.cpp", 12),
	    "assert failure: file.cpp/12: \"x != 0\"");
	EXPECT_DEATH(__db_flag_unexpected(nullptr, "DB->open", 0x40),
	    "DB->open: Unknown flag: 0x40");
	EXPECT_DEATH(__db_type_unexpected(nullptr, "DB->stat", DB_HASH),
	    "DB->stat: Unexpected database type: hash");
	// 9 is cast in to reach the fallback name for a type value that has none.
	EXPECT_DEATH(__db_type_unexpected(nullptr, "DB->stat", (DBTYPE)9),
	    "Unexpected database type: UNKNOWN TYPE");
	EXPECT_DEATH(__db_path_unexpected(nullptr, "__bam_split"),
	    "__bam_split: Unexpected code path error");
	// A variable keeps the condition a run-time test, and the expected text shows that the macro
	// passes on the source form of the expression, not its value.
	int zero = 0;
	EXPECT_DEATH(DB_ASSERT(nullptr, zero == 1), "\"zero == 1\"");
}

} // namespace
