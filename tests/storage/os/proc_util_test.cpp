/*
 * Time, ids, sleeping, environment variables, error numbers, host lookup
 * and the small helpers (string splitting, zero pages, open-flag
 * conversion, process-id file, utility signal handling).
 */
#include "os_test.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

using namespace ostest;

namespace {
// Runs the operating-system helpers on small tables of inputs and compares the results with the C
// library's and kernel's own answers. The tests share the fixture's environment, scratch directory
// and captured messages. Several change state that belongs to the whole process, such as errno,
// the time zone, an environment variable or an injected write fault, so the order of set, call and
// restore matters. The signal test runs its body in a child process, because success there means
// dying by SIGINT.
class ProcTest : public EnvTest {};
}  // namespace

TEST_F(ProcTest, ErrorNumbers)
{
	struct {
		int in, out;
	} set_cases[] = { { -30974, EFAULT }, { -30988, EINVAL },
	    { -1, EINVAL }, { 5, 5 }, { 0, 0 } };
	for (const auto &c : set_cases) {
		SCOPED_TRACE(c.in);
		__os_set_errno(c.in);
		EXPECT_EQ(errno, c.out);
		// The raw reader returns zero as zero, unlike __os_get_errno, which turns it into EAGAIN
		// below.
		EXPECT_EQ(__os_get_errno_raw(), c.out);
	}
	for (int e : { 0, ENOENT, EBUSY, ENAMETOOLONG, EIO })
		EXPECT_EQ(__os_posix_err(e), e);

	/* A failure that left no error never reads as success. */
	errno = 0;
	EXPECT_EQ(__os_get_errno(), EAGAIN);
	errno = 0;
	EXPECT_NE(__os_get_syserr(), 0);
	errno = 0;
	EXPECT_NE(__os_get_socket_error(), 0);
	errno = ENOSPC;
	EXPECT_EQ(__os_get_errno(), ENOSPC);

	char buf[8];
	EXPECT_EQ(__os_error_text(EINVAL, buf, sizeof(buf)), buf);
	// Eight bytes hold seven characters and the terminator, so "Invalid argument" is cut to
	// "Invalid".
	EXPECT_EQ(std::string(buf), std::string(strerror(EINVAL)).substr(0, 7));
	char big[256];
	__os_error_text(ENOENT, big, sizeof(big));
	EXPECT_STREQ(big, strerror(ENOENT));
}

TEST_F(ProcTest, ClocksAndIds)
{
	db_timespec a, b, wall;
	__os_gettime(&env_, &a, 1);
	__os_yield(&env_, 0, 0);		/* at least a millisecond */
	__os_gettime(nullptr, &b, 1);
	// The nanosecond difference may be negative when a second boundary lies between the readings:
	// from 1 s 999500000 ns to 2 s 600000 ns is 1000000000 - 998900000 = 1100000 ns.
	EXPECT_GT((b.tv_sec - a.tv_sec) * 1000000000LL +
	    (b.tv_nsec - a.tv_nsec), 1000000LL);
	__os_gettime(&env_, &wall, 0);
	EXPECT_LE(std::llabs((long long)wall.tv_sec - (long long)time(nullptr)),
	    2);
	EXPECT_GE(wall.tv_nsec, 0);
	EXPECT_LT(wall.tv_nsec, 1000000000L);

	int pid;
	uint32_t tid, other = 0;
	__os_id(nullptr, &pid, &tid);
	EXPECT_EQ(pid, (int)getpid());
	EXPECT_EQ(tid, (uint32_t)syscall(SYS_gettid));
	std::thread([&] { __os_id(nullptr, nullptr, &other); }).join();
	EXPECT_NE(other, tid);
	/* The thread id is kept per thread; a forked child has its own. */
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		uint32_t mine = 0;
		__os_id(nullptr, nullptr, &mine);
		// The result travels in the exit status, and _exit keeps the child from running the
		// parent's exit handlers. A thread id cached before the fork would be the parent's and
		// give status 1.
		_exit(mine == (uint32_t)syscall(SYS_gettid) ? 0 : 1);
	}
	int status = -1;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	// With an environment the process id comes from its pid_cache, so a made-up value must come
	// back; the null environment above gave getpid().
	env_.pid_cache = 424242;
	__os_id(&dbenv_, &pid, nullptr);
	EXPECT_EQ(pid, 424242);

	uint32_t u1, u2;
	__os_unique_id(&env_, &u1);
	__os_unique_id(&env_, &u2);
	EXPECT_NE(u1, u2);
	EXPECT_GE(__os_cpu_count(&env_), 1u);
	EXPECT_TRUE(__os_register_supported());
	EXPECT_TRUE(__os_replication_supported());
	EXPECT_FALSE(__os_fs_nonzero_fill());
}

/* Whole seconds move out of the microseconds; one millisecond is added. */
TEST_F(ProcTest, YieldSleepsTheRoundedTime)
{
	// 2500 microseconds become 2 ms plus 1; 1200000 become 1 s and 200 ms plus 1, 1201 ms in all.
	struct {
		unsigned long secs, usecs, ms;
	} cases[] = { { 0, 0, 1 }, { 0, 2500, 3 }, { 0, 1200000, 1201 } };
	for (const auto &c : cases) {
		SCOPED_TRACE(c.ms);
		auto t0 = std::chrono::steady_clock::now();
		__os_yield(&env_, c.secs, c.usecs);
		auto ms = std::chrono::duration_cast<
		    std::chrono::microseconds>(
		    std::chrono::steady_clock::now() - t0).count() / 1000.0;
		EXPECT_GE(ms, (double)c.ms);
		EXPECT_LT(ms, c.ms + 500.0);
	}
}

TEST_F(ProcTest, GetenvFitsOrFails)
{
	char buf[8], *p;
	// An unset variable succeeds with a null pointer, while an empty one yields an empty string.
	// Seven characters and the terminator fill the buffer; eight need a ninth byte and fail.
	struct {
		const char *value;	/* nullptr: unset */
		int ret;
		bool null;
	} cases[] = { { nullptr, 0, true }, { "", 0, false },
	    { "1234567", 0, false }, { "12345678", EINVAL, true } };
	for (const auto &c : cases) {
		SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
		if (c.value == nullptr)
			unsetenv("KDB_OS_TEST_VAR");
		else
			setenv("KDB_OS_TEST_VAR", c.value, 1);
		// Set again each round, because the unset case leaves p null.
		p = buf;
		EXPECT_EQ(__os_getenv(&env_, "KDB_OS_TEST_VAR", &p,
		    sizeof(buf)), c.ret);
		EXPECT_EQ(p == nullptr, c.null);
		if (!c.null) {
			EXPECT_STREQ(p, c.value);
		}
	}
	EXPECT_TRUE(has_line(errors(), "KDB_OS_TEST_VAR: buffer too small "
	    "to hold environment variable 12345678"));
	unsetenv("KDB_OS_TEST_VAR");
}

TEST_F(ProcTest, CtimeText)
{
	const char *old = getenv("TZ");
	// Copied before setenv, which may invalidate the text old points to; afterwards old is only
	// tested for null.
	std::string saved = old == nullptr ? "" : old;
	setenv("TZ", "UTC", 1);
	tzset();
	struct {
		time_t t;
		const char *text;
	} cases[] = { { 0, "Thu Jan  1 00:00:00 1970\n" },
	    { 1700000000, "Tue Nov 14 22:13:20 2023\n" } };
	for (const auto &c : cases) {
		char buf[26];
		// The filler proves that the terminator in the last byte was written by the call.
		memset(buf, 'x', sizeof(buf));
		EXPECT_STREQ(__os_ctime(&c.t, buf), c.text);
		EXPECT_EQ(buf[25], '\0');
	}
	/* A year of five digits is cut, not written past the buffer. */
	time_t far = (time_t)400000000000LL;
	char buf[26];
	// The year is 14645, so the full text would need 27 bytes with its terminator; 25 characters
	// are kept.
	__os_ctime(&far, buf);
	EXPECT_EQ(strlen(buf), 25u);
	if (old == nullptr)
		unsetenv("TZ");
	else
		setenv("TZ", saved.c_str(), 1);
	tzset();
}

TEST_F(ProcTest, AddressLookup)
{
	struct {
		const char *host;
		const char *addr;
	} cases[] = { { "", "0.0.0.0" }, { nullptr, "0.0.0.0" },
	    { "127.0.0.1", "127.0.0.1" }, { "10.1.2.3", "10.1.2.3" },
	    { "localhost", "127.0.0.1" } };
	for (const auto &c : cases) {
		SCOPED_TRACE(c.host == nullptr ? "(null)" : c.host);
		ADDRINFO *ai;
		ASSERT_EQ(__os_getaddrinfo(&env_, c.host, 5000, nullptr,
		    nullptr, &ai), 0);
		ASSERT_NE(ai, nullptr);
		EXPECT_EQ(ai->ai_family, AF_INET);
		EXPECT_EQ(ai->ai_socktype, SOCK_STREAM);
		EXPECT_EQ(ai->ai_protocol, IPPROTO_TCP);
		EXPECT_EQ(ai->ai_addrlen, 16u);
		EXPECT_EQ(ai->ai_next, nullptr);
		const sockaddr_in *sin = (const sockaddr_in *)ai->ai_addr;
		EXPECT_EQ(sin->sin_port, htons(5000));
		char text[INET_ADDRSTRLEN];
		inet_ntop(AF_INET, &sin->sin_addr, text, sizeof(text));
		EXPECT_STREQ(text, c.addr);
		__os_freeaddrinfo(&env_, ai);
	}
}

TEST_F(ProcTest, Cstrsep)
{
	char text[] = "a,,b\tc";
	char *p = text;
	std::vector<std::string> toks;
	// Adjacent separators yield an empty token, and p becomes null with the last token, so the
	// next call ends the loop.
	for (char *t; (t = __db_Cstrsep(&p, ",\t")) != nullptr;)
		toks.push_back(t);
	EXPECT_EQ(toks, (std::vector<std::string>{ "a", "", "b", "c" }));
	EXPECT_EQ(p, nullptr);
	EXPECT_EQ(__db_Cstrsep(&p, ","), nullptr);
	char empty[] = "";
	p = empty;
	EXPECT_STREQ(__db_Cstrsep(&p, ","), "");
	EXPECT_EQ(p, nullptr);
}

TEST_F(ProcTest, ZeroPagesAndOpenFlags)
{
	std::string path = dir_.file("zero");
	make_file(path, 4 * 512);
	DB_FH *fhp;
	ASSERT_EQ(__os_open(&env_, path.c_str(), 0, 0, 0, &fhp), 0);
	// First page 5 lies after last page 4: an empty range, which succeeds and writes nothing.
	EXPECT_EQ(__db_pages_zero_write(&env_, fhp, 5, 4, 512), 0);
	EXPECT_EQ(file_size(path), 4 * 512);
	EXPECT_EQ(__db_pages_zero_write(&env_, fhp, 1, 2, 512), 0);
	// The range includes both ends. Writing page 5 of a four-page file leaves page 4 as a gap that
	// reads as zeros.
	EXPECT_EQ(__db_pages_zero_write(&env_, fhp, 5, 5, 512), 0);
	EXPECT_EQ(file_size(path), 6 * 512);
	std::vector<uint8_t> back(6 * 512);
	size_t n;
	ASSERT_EQ(__os_io(&env_, DB_IO_READ, fhp, 0, 0, 0, 6 * 512,
	    back.data(), &n), 0);
	for (size_t i = 0; i < back.size(); ++i) {
		// Pages 1, 2, 4 and 5 are zero; pages 0 and 3 keep the pattern from make_file.
		bool zero = (i >= 512 && i < 3 * 512) || i >= 4 * 512;
		ASSERT_EQ(back[i], zero ? 0 : (uint8_t)(i % 251)) << i;
	}
	__os_fault_set(DB_OS_FAULT_WRITE, 2, 1, ENOSPC);
	EXPECT_EQ(__db_pages_zero_write(&env_, fhp, 10, 20, 512), ENOSPC);
	// Page 10 was written before the fault struck, so a failed call can leave the file longer.
	EXPECT_EQ(file_size(path), 11 * 512);
	__os_fault_clear();
	EXPECT_EQ(__os_closehandle(&env_, fhp), 0);

	// The access mode is a value, not a set of bits: O_RDONLY is zero, and O_ACCMODE, neither
	// write mode, converts as read-only. O_EXCL adds no flag.
	struct {
		int oflags;
		uint32_t flags;
	} cases[] = {
		{ O_RDONLY, DB_RDONLY },
		{ O_WRONLY, 0 },
		{ O_RDWR, 0 },
		{ O_RDWR | O_CREAT | O_TRUNC, DB_CREATE | DB_TRUNCATE },
		{ O_RDONLY | O_CREAT | O_EXCL, DB_CREATE | DB_RDONLY },
		{ O_ACCMODE, DB_RDONLY },
	};
	for (const auto &c : cases)
		EXPECT_EQ(__db_posix_oflags_convert(c.oflags), c.flags)
		    << c.oflags;
}

TEST_F(ProcTest, ProcessIdFile)
{
	std::string path = dir_.file("pid");
	ASSERT_EQ(__db_util_logset("prog", path.c_str()), 0);
	FILE *fp = fopen(path.c_str(), "r");
	ASSERT_NE(fp, nullptr);
	char line[128] = {};
	ASSERT_NE(fgets(line, sizeof(line), fp), nullptr);
	fclose(fp);
	// The trailing space makes the whole number match, so 123 is not accepted for 1234.
	std::string expect = "prog: " + std::to_string(getpid()) + " ";
	EXPECT_EQ(std::string(line).compare(0, expect.size(), expect), 0)
	    << line;
	EXPECT_EQ(line[strlen(line) - 1], '\n');

	std::string bad = dir_.file("missing/pid");
	testing::internal::CaptureStderr();
	EXPECT_EQ(__db_util_logset("prog", bad.c_str()), 1);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	    "prog: " + bad + ": " + strerror(ENOENT) + "\n");
}

using ProcDeathTest = ProcTest;

/* A caught signal is recorded, then resent to end the process by it. */
TEST_F(ProcDeathTest, UtilitySignalsAreRecordedAndResent)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// Exit codes tell the failures apart: 3 for a signal reported before one was raised, 4 for one
	// not recorded, 5 for a resend that returned.
	EXPECT_EXIT({
		__db_util_siginit();
		if (__db_util_interrupted())
			exit(3);
		raise(SIGINT);
		if (!__db_util_interrupted())
			exit(4);
		raise(SIGINT);		/* the handler stays installed */
		__db_util_sigresend();
		exit(5);
	}, testing::KilledBySignal(SIGINT), "");
}
