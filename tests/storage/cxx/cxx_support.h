// What the C++ interface tests share: an environment home, the policy
// switch, and ways to make a C operation of a real handle return a chosen
// code (its function pointer is replaced for one call).
#ifndef TESTS_STORAGE_CXX_CXX_SUPPORT_H
#define TESTS_STORAGE_CXX_CXX_SUPPORT_H

#include "kestrel48d_cxx.h"

#include "../support/storage_support.h"

#include <gtest/gtest.h>

#include <string>

namespace cxxtest {

// The error text of the exception a report with this caller and code
// makes.
inline std::string
report_text(const char *caller, int code)
{
	return std::string(caller) + ": " + db_strerror(code);
}

// Makes the process-wide fallback policy the given one, by constructing a
// DbEnv of that policy (the only writer of it).
inline void
set_last_policy(int policy)
{
	DbEnv env(policy == ERROR_POLICY_RETURN ? DB_CXX_RETURN_CODES : 0);
}

// The codes a stubbed C operation returns; one at a time.
inline int stub_code = 0;
template <class... A>
int
stub_op(A...)
{
	return stub_code;
}

// An environment in a scratch home with the given subsystems.
struct Home {
	kvtest::TempDir dir;
	DbEnv env;
	explicit Home(uint32_t open_flags = DB_CREATE | DB_INIT_MPOOL |
	    DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_TXN, uint32_t env_flags = 0)
	    : env(env_flags)
	{
		EXPECT_EQ(env.open(dir.path().c_str(), open_flags, 0), 0);
	}
};

} // namespace cxxtest

#endif // TESTS_STORAGE_CXX_CXX_SUPPORT_H
