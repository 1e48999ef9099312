// A child process killed once its work is done: the child runs its body,
// writes what the body returned on a pipe and waits; the parent reads
// that report, kills the child with SIGKILL and reaps it.  What the
// child's environment holds afterwards is what a crash left behind.  A
// body that fails ends the child with _exit (a non-zero code), so that no
// report comes and the parent says so.  Header only, included as
// "../support/killed_child.h".
#ifndef TESTS_STORAGE_SUPPORT_KILLED_CHILD_H
#define TESTS_STORAGE_SUPPORT_KILLED_CHILD_H

#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <type_traits>

namespace kvtest {

// Runs body in a child, takes its report of size bytes into *report, then
// kills and reaps the child.
inline ::testing::AssertionResult
run_then_kill_bytes(const std::function<std::string()> &body,
    std::string *report, size_t size)
{
	int fds[2];
	if (pipe(fds) != 0)
		return ::testing::AssertionFailure() << "no pipe";
	// Nothing buffered is written twice, by the parent and the child.
	fflush(nullptr);
	pid_t pid = fork();
	if (pid == -1) {
		(void)close(fds[0]);
		(void)close(fds[1]);
		return ::testing::AssertionFailure() << "no fork";
	}
	if (pid == 0) {
		(void)close(fds[0]);
		std::string r = body();
		if (r.size() != size ||
		    write(fds[1], r.data(), size) != (ssize_t)size)
			_exit(7);
		for (;;)
			pause();
	}
	(void)close(fds[1]);
	std::string got(size, '\0');
	size_t n = 0;
	while (n < size) {
		ssize_t k = read(fds[0], &got[n], size - n);
		if (k <= 0)
			break;
		n += (size_t)k;
	}
	(void)close(fds[0]);
	(void)kill(pid, SIGKILL);
	int status = 0;
	if (waitpid(pid, &status, 0) != pid)
		return ::testing::AssertionFailure() << "the child was lost";
	if (n != size) {
		::testing::AssertionResult r = ::testing::AssertionFailure();
		r << "the child failed";
		if (WIFEXITED(status))
			r << " (exit code " << WEXITSTATUS(status) << ")";
		return r;
	}
	if (report != nullptr)
		*report = got;
	return ::testing::AssertionSuccess();
}

// A body that returns nothing: the report is its having finished.
template <class Body>
::testing::AssertionResult
run_then_kill(Body body)
{
	return run_then_kill_bytes([&] {
		body();
		return std::string(1, '\1');
	}, nullptr, 1);
}

// A body that returns a value of plain bytes (a number, a structure of
// numbers), given back in *report.
template <class T, class Body>
::testing::AssertionResult
run_then_kill(Body body, T *report)
{
	static_assert(std::is_trivially_copyable<T>::value, "plain bytes");
	std::string r;
	::testing::AssertionResult res = run_then_kill_bytes([&] {
		T v = body();
		return std::string((const char *)&v, sizeof(v));
	}, &r, sizeof(T));
	if (res && report != nullptr)
		memcpy(report, r.data(), sizeof(T));
	return res;
}

} // namespace kvtest

#endif
